// The login request, shared by the automatic login and the login dialog.
#pragma once

#include <string>

class ServiceReply;

// The compact body {"mobilephone":"...","password":"..."}: no white space, members in this
// order, values as JSON strings (quotation mark, backslash and control characters escaped).
std::string LoginRequestBody(const std::string& account, const std::string& password);
// The service's base URL, "/v1/login" and the time-stamp query.
std::string LoginRequestUrl();
// Fills UserInfo from the "data" member of a successful login reply: "id", "mobilephone",
// "last_login_ip", "last_login_time", "register_time", each replacing the field's value (missing
// or malformed numbers read as 0).
void ApplyLoginReply(const ServiceReply& reply);
