// OfferUpgrade: tells the user that a new version exists and runs its download.
//
// Threads: any; the dialogs run on the UI thread while the caller waits. One offer at a time: an
// offer made while another is open (the check at start's, say, when the user asks from the menu)
// brings the open one forward instead of opening a second download of the same installer.
#pragma once

#include <string>

#include "ui/ui.h"
#include "upgrade/download_settings.h"
#include "upgrade/modal_on_ui_thread.h"

inline constexpr wchar_t kNewVersionText[] = L"发现新版本啦!";

// A forced offer (`force` non-zero) shows a prompt and then downloads whatever the answer; an
// unforced one asks, and downloads only when confirmed. Returns once the download dialog has
// closed without an installer having started (the program ends otherwise), or at once when the
// user declined.
void OfferUpgrade(const DialogOwner& owner, std::string downloadUrl, int force,
                  const InstallerCheck& check, const DownloadSettings& settings = {});
