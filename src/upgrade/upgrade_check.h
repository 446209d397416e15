// RunUpgradeCheck: asks the service for the newest version and, when it is higher than ours,
// offers it (OfferUpgrade). Diagnostic lines go to standard output.
//
// Threads: the check at start runs on a thread of its own (StartUpgradeCheckThread) and waits
// there for the dialogs it opens on the UI thread; the check from the menu runs on the UI thread.
#pragma once

#include <chrono>

#include "ui/ui.h"
#include "upgrade/download_settings.h"
#include "upgrade/modal_on_ui_thread.h"

inline constexpr char kUpgradeCheckBody[] = R"({"app_name":"Palomarix"})";
inline constexpr char kUpgradeCheckPath[] = "/v1/upgrade_check";
inline constexpr wchar_t kNoNewVersionText[] = L"没有发现新版本!";

// -1 when the request failed; 0 otherwise (nothing new, a reply that is not usable, or an offer
// made). With `announceNoUpdate` the user is told when there is nothing new. The dialogs belong
// to `owner`; a check on another thread is given the owner as DialogOwner::Of took it.
int RunUpgradeCheck(const DialogOwner& owner, bool announceNoUpdate,
                    const DownloadSettings& settings = {});
// On the UI thread, where the owner surely exists: the check from the menu.
inline int RunUpgradeCheck(CWindowWnd* owner, bool announceNoUpdate,
                           const DownloadSettings& settings = {}) {
    return RunUpgradeCheck(DialogOwner::Of(owner), announceNoUpdate, settings);
}

// The check at start, from the owner's initialisation on the UI thread: RunUpgradeCheck without
// announcement, on a thread of its own that nobody waits for.
void StartUpgradeCheckThread(CWindowWnd* owner);

// Waits until every check started by StartUpgradeCheckThread has ended, at most `timeout`; true
// when none runs. For a process that is about to end its libraries under a running check.
bool WaitForUpgradeCheckThreads(std::chrono::milliseconds timeout);
