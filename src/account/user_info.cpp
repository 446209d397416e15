#include "account/user_info.h"

#include <mutex>

namespace {

std::uint64_t g_accountActions = 0;

}  // namespace

UserInfo& UserInfo::Instance() {
    static std::mutex creation;
    static UserInfo* record = nullptr;
    std::lock_guard<std::mutex> guard(creation);
    // Never destroyed: the record lives as long as the process.
    if (record == nullptr) record = new UserInfo;
    return *record;
}

std::uint64_t AccountActionCount() {
    return g_accountActions;
}

void CountAccountAction() {
    ++g_accountActions;
}
