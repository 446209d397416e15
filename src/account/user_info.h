// The logged-in user: one record per process, filled by a successful login (automatic or
// interactive) and emptied in part by logout. A user is logged in while `mobilephone` is not
// empty.
//
// Threads: the UI thread only. The automatic login hands its reply to the UI thread, which
// fills the record there.
#pragma once

#include <cstdint>
#include <string>

struct UserInfo {
    std::int32_t id = 0;
    std::string mobilephone;
    std::string last_login_ip;
    std::int32_t last_login_time = 0;
    std::int32_t register_time = 0;

    // The process's record, made empty on first use.
    static UserInfo& Instance();
    bool LoggedIn() const { return !mobilephone.empty(); }
};

// Counts the user's own account actions (interactive logins and logouts). The automatic login
// notes the count when it starts and gives up when it has changed by the time its reply arrives:
// what the user did in the meantime wins. UI thread only.
std::uint64_t AccountActionCount();
void CountAccountAction();
