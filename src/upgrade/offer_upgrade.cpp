#include "upgrade/offer_upgrade.h"

#include <atomic>
#include <cstdio>

#include "dialogs/message_box_dialog.h"
#include "dialogs/prompt_box_dialog.h"
#include "platform/ui_thread.h"
#include "upgrade/download_dialog.h"
#include "upgrade/http_downloader.h"
#include "upgrade/modal_on_ui_thread.h"

namespace {

// Whether an offer is in progress, and its dialog on screen (used on the UI thread only).
std::atomic<bool> offerInProgress{false};
HWND offerWindow = nullptr;

// Holds the one offer of the process for as long as it lives, when it could take it.
class OneOffer {
  public:
    OneOffer() : taken_(!offerInProgress.exchange(true)) {}
    ~OneOffer() {
        if (taken_) offerInProgress = false;
    }
    OneOffer(const OneOffer&) = delete;
    OneOffer& operator=(const OneOffer&) = delete;
    bool Taken() const { return taken_; }

  private:
    bool taken_;
};

}  // namespace

void OfferUpgrade(const DialogOwner& owner, std::string downloadUrl, int force,
                  const InstallerCheck& check, const DownloadSettings& settings) {
    OneOffer offer;
    if (!offer.Taken()) {
        std::printf("upgrade: the new version is being offered already\n");
        std::fflush(stdout);
        RunOnUiThread([] {
            if (offerWindow && IsWindow(offerWindow)) SetForegroundWindow(offerWindow);
        });
        return;
    }
    if (force) {
        // A forced upgrade goes on whatever the prompt answers.
        RunModalOnUiThread(
            owner, true,
            [](CWindowWnd* window) { return new PromptBoxDialog(window, kNewVersionText); },
            &offerWindow);
    } else if (RunModalOnUiThread(
                   owner, true,
                   [](CWindowWnd* window) { return new MessageBoxDialog(window, kNewVersionText); },
                   &offerWindow) == 0) {
        return;
    }
    RunModalOnUiThread(
        owner, true,
        [&](CWindowWnd* window) {
            return new DownloadDialog(
                window, force, [downloadUrl, check, settings](const DownloadDialogLink& dialog) {
                    HttpDownloader(settings).DownloadAndLaunch(downloadUrl, check, dialog);
                });
        },
        &offerWindow);
}
