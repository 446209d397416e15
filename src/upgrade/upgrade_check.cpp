/*
 * Asks the service whether a newer version exists. It posts a fixed JSON body to the upgrade path
 * and parses the reply, then compares the offered version with the program's own. When the offered
 * one is newer and the reply carries a download address, a decimal force value and a checksum, it
 * hands them to OfferUpgrade. Each reason for offering nothing is printed as a diagnostic line.
 * Checks started on their own thread are counted under a mutex, and the condition variable wakes
 * WaitForUpgradeCheckThreads as each one ends.
 */
#include "upgrade/upgrade_check.h"

#include <json/json.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "account/http_client.h"
#include "account/service_connection.h"
#include "account/service_reply.h"
#include "common/timestamp.h"
#include "dialogs/prompt_box_dialog.h"
#include "upgrade/modal_on_ui_thread.h"
#include "upgrade/offer_upgrade.h"
#include "upgrade/own_version.h"
#include "upgrade/version_compare.h"

namespace {

// Checks started at start that have not ended yet.
std::mutex checksLock;
std::condition_variable checksChanged;
// Raised on the starting thread and lowered by the check thread itself, both under checksLock.
int runningChecks = 0;

void Line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void NoOffer(const std::string& why) {
    Line("upgrade: no upgrade offered: " + why);
}

// An optional sign and decimal digits, as the base-10 reading of a reply's number takes them.
bool IsDecimalText(const std::string& text) {
    // A lone sign leaves zero digits, so "-" and "+" are refused while "+7" and "-0" pass; any
    // other character fails, so " 7" is refused.
    std::size_t digits = text.size();
    std::size_t start = 0;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        start = 1;
        --digits;
    }
    if (digits == 0) return false;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

void PrintVersions(const VersionTriple& route, const VersionTriple& local) {
    std::printf("routeMajorVersion: %d routeMinorVersion: %d routeRevisionVersion: %d\n",
                route.major, route.minor, route.revision);
    std::printf("localMajorVersion: %d localMinorVersion: %d localRevisionVersion: %d\n",
                local.major, local.minor, local.revision);
    std::fflush(stdout);
}

}  // namespace

int RunUpgradeCheck(const DialogOwner& owner, bool announceNoUpdate,
                    const DownloadSettings& settings) {
    const std::string body = kUpgradeCheckBody;
    Line("message: " + body);
    const std::string url = CurrentServiceConnection().Url(kUpgradeCheckPath) + TimestampSuffix();
    std::string response;
    // A failed post is the only way to get -1; every later stop returns 0.
    if (HttpClient::Instance().PostJson(body, url, response) != 0) return -1;
    Line("response: " + response);

    ServiceReply reply;
    if (!reply.Parse(response)) return 0;
    const std::optional<std::int32_t> ret = reply.Ret();
    // A missing ret or any non-zero ret ends the check quietly, with no diagnostic line.
    if (!ret || *ret != 0) return 0;

    std::string why;
    const std::string offeredText = reply.DataText("app_version");
    const std::optional<VersionTriple> offered = ParseVersion(offeredText, &why);
    const std::optional<VersionTriple> own = ParseVersion(kOwnVersion);
    if (!offered) {
        NoOffer("the version \"" + offeredText + "\" is not usable: " + why);
        return 0;
    }
    PrintVersions(*offered, *own);

    // Equal versions are not newer, so 1.2.3 against 1.2.3 lands here; this dialog has no parent
    // window.
    if (!IsNewerVersion(*offered, *own)) {
        if (announceNoUpdate) {
            RunModalOnUiThread(owner, false, [](CWindowWnd* window) {
                return new PromptBoxDialog(window, kNoNewVersionText);
            });
        }
        return 0;
    }

    // Newer: the offer needs an address, a force value and what verifies the installer.
    const std::string downloadUrl = reply.DataText("download_url");
    if (downloadUrl.empty()) {
        NoOffer("the reply names no download_url");
        return 0;
    }
    // The text is checked before DataInteger reads it, so a missing or non-numeric force_upgrade
    // stops the offer instead of being taken as a number.
    if (!IsDecimalText(reply.DataText("force_upgrade"))) {
        NoOffer("force_upgrade is missing or not a number");
        return 0;
    }
    // Any non-zero value, 2 or -1 say, counts as forced and is passed on as 1.
    const int force = reply.DataInteger("force_upgrade") != 0 ? 1 : 0;
    InstallerCheck check;
    check.sha256 = reply.DataText("sha256");
    if (check.sha256.empty()) {
        NoOffer("the reply gives no sha256 to verify the installer with");
        return 0;
    }
    // The size is optional: when it is absent, check.size keeps its default; when present, it must
    // be decimal and above zero, so "0" and "-5" stop the offer.
    const std::string sizeText = reply.DataText("size");
    if (!sizeText.empty()) {
        if (!IsDecimalText(sizeText) || reply.DataInteger("size") <= 0) {
            NoOffer("the installer's size \"" + sizeText + "\" is not a number of bytes");
            return 0;
        }
        check.size = reply.DataInteger("size");
    }
    OfferUpgrade(owner, downloadUrl, force, check, settings);
    return 0;
}

void StartUpgradeCheckThread(CWindowWnd* owner) {
    {
        std::lock_guard<std::mutex> guard(checksLock);
        // Counted on the calling thread before the thread exists, so a wait begun right afterwards
        // cannot miss this check.
        ++runningChecks;
    }
    // The owner's handle is taken here on the UI thread, where the window exists; the detached
    // thread only learns from it whether the window is gone.
    std::thread([owner = DialogOwner::Of(owner)] {
        RunUpgradeCheck(owner, false);
        std::lock_guard<std::mutex> guard(checksLock);
        --runningChecks;
        checksChanged.notify_all();
    }).detach();
}

bool WaitForUpgradeCheckThreads(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(checksLock);
    // The predicate is checked again on every wake-up; false means a check was still running when
    // the timeout ran out.
    return checksChanged.wait_for(lock, timeout, [] { return runningChecks == 0; });
}
