// Reading a reply of the web service: a JSON object whose member "ret" is the result code (0 for
// success) and whose member "data", when present, holds the reply's values.
//
// Every caller reads replies through this one class, so that no reply, however malformed, can
// end the program: text that is not a JSON object does not parse, a "ret" that cannot be a 32-bit
// integer has no value, and a "data" member that is missing or of the wrong kind reads as empty
// text or 0.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ServiceReply {
  public:
    // Parses `text` (comments allowed). False when it is not JSON or not a JSON object; the
    // caller then takes its network-failure path.
    bool Parse(const std::string& text);

    // "ret" as an integer: 0 when absent, booleans as 0 and 1, reals truncated. No value when it
    // is a string, an array or an object, or lies outside the signed 32-bit range; callers treat
    // that as a failure without further distinction.
    std::optional<std::int32_t> Ret() const;

    // "data"."name" as text: strings as they are, whole numbers in decimal, "" when missing.
    std::string DataText(std::string_view name) const;
    // "data"."name" converted from its text in base 10; 0 when missing or not a decimal number
    // that fits in 32 bits.
    std::int32_t DataInteger(std::string_view name) const;

  private:
    Json::Value root_;
};

// Base-10 text to a signed 32-bit integer: an optional sign and digits, nothing else; 0 otherwise.
std::int32_t DecimalTextToInt(std::string_view text);
