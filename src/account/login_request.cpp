/*
 * Builds the login request and applies its reply. LoginRequestBody quotes both values into a
 * compact JSON object, LoginRequestUrl joins the configured service address with "/v1/login" and a
 * time stamp, and ApplyLoginReply copies the reply's "data" members into UserInfo.
 */
#include "account/login_request.h"

#include <cstdio>

#include "account/service_connection.h"
#include "account/service_reply.h"
#include "account/user_info.h"
#include "common/timestamp.h"

namespace {

std::string QuotedJsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    quoted += escaped;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

}  // namespace

std::string LoginRequestBody(const std::string& account, const std::string& password) {
    return "{\"mobilephone\":" + QuotedJsonString(account) +
           ",\"password\":" + QuotedJsonString(password) + "}";
}

std::string LoginRequestUrl() {
    return CurrentServiceConnection().Url("/v1/login") + TimestampSuffix();
}

void ApplyLoginReply(const ServiceReply& reply) {
    UserInfo& user = UserInfo::Instance();
    // Every field is overwritten, so a reply without "mobilephone" empties it; LoginDialog puts
    // the account back in that case.
    user.id = reply.DataInteger("id");
    user.mobilephone = reply.DataText("mobilephone");
    user.last_login_ip = reply.DataText("last_login_ip");
    user.last_login_time = reply.DataInteger("last_login_time");
    user.register_time = reply.DataInteger("register_time");
}
