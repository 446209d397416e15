// The result codes ("ret") of the service's replies that the account dialogs tell apart. Any
// other non-zero value is a failure without further distinction.
#pragma once

#include <cstdint>

inline constexpr std::int32_t kRetSuccess = 0;
inline constexpr std::int32_t kRetPhoneRegistered = 400001;  // registration
inline constexpr std::int32_t kRetNoSuchUser = 400002;       // password reset
inline constexpr std::int32_t kRetWrongCode = 600001;
inline constexpr std::int32_t kRetCodeExpired = 600002;  // the code is no longer valid
inline constexpr std::int32_t kRetCodeUsedUp = 600003;   // the code is no longer valid
// Stands for a "ret" that is no 32-bit integer: a failure like any unknown code.
inline constexpr std::int32_t kRetUnreadable = -1;
