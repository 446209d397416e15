// How the main window's image list copes with many rows: adds 10,000 rows (as a folder of that
// many photos would), then checks them all, shows a status on the last row and removes them all.
// Prints the time of each step and the memory the rows take.
//
// palomarix-bench-image-list [ROWS]   (runs offscreen; the user's folders go to a temporary home)
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/window_widget.h"
#include "ui/ui.h"
#include "workspace/main_wnd.h"

namespace fs = std::filesystem;

namespace {

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

double HeapKiB() {
    return static_cast<double>(mallinfo2().uordblks) / 1024.0;
}

// Runs the event loop until nothing is pending; returns the milliseconds it took.
double Settle() {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The list needs painting once to be on screen; grabbing the window does that offscreen.
double Paint(HWND hwnd) {
    QElapsedTimer timer;
    timer.start();
    WindowWidget(hwnd)->grab();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char home[] = "/tmp/palomarix-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("HOME", home, 1);
    setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home, 1);

    InitWindowSystem();
    CPaintManagerUI::SetResourcePath(L"" PALOMARIX_SOURCE_DIR "/skin/");
    CResourceManager::GetInstance().LoadResource(L"res.xml");
    auto* window = new CMainWnd;
    HWND hwnd = window->Create(nullptr, L"Palomarix", 0x10CF0000, 0, 0, 0, 0, 0);
    if (!hwnd) return 1;
    window->ShowWindow(true);
    Settle();
    Paint(hwnd);

    const long rssBefore = ResidentKiB();
    const double heapBefore = HeapKiB();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rows; ++i) {
        const std::wstring name = L"IMG_" + std::to_wstring(10000 + i) + L".HEIC";
        window->AddImage(name, L"/home/user/Pictures/2024/" + name, 2'500'000 + i);
    }
    const double addMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const double settleMs = Settle();
    const double paintMs = Paint(hwnd);
    const long rssAfter = ResidentKiB();
    const long long widgets = WindowWidget(hwnd)->findChildren<QWidget*>().size();
    const double heapAfter = HeapKiB();

    // Dragging the scroll bar's thumb: each jump lands among rows that have no widgets yet.
    auto* rowsList = dynamic_cast<CListUI*>(FindControlInWindow(hwnd, L"image-list"));
    constexpr int kJumps = 20;
    timer.restart();
    for (int jump = 1; jump <= kJumps; ++jump) {
        rowsList->EnsureVisible(static_cast<int>(static_cast<long long>(rows - 1) * jump / kJumps));
        Settle();
        Paint(hwnd);
    }
    const double jumpMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / kJumps;

    timer.restart();
    for (int i = 0; i < 2; ++i) {
        const int count = rowsList->GetCount();
        for (int r = 0; r < count; ++r) {
            auto* row = dynamic_cast<CContainerUI*>(rowsList->GetItemAt(r));
            if (auto* box = dynamic_cast<CCheckBoxUI*>(row->FindSubControl(L"imageCheckBox"))) {
                box->SetCheck(i == 1, false);
            }
        }
    }
    const double checkAllMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    // A job's report finds its row by name among all the others: the last row is the worst case.
    auto* list = dynamic_cast<CListUI*>(FindControlInWindow(hwnd, L"image-list"));
    const std::wstring lastName = L"item-" + std::to_wstring(rows - 1);
    timer.restart();
    CControlUI* lastRow = list->FindSubControl(lastName.c_str());
    const double lookupMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (!lastRow) return 1;

    timer.restart();
    list->RemoveAll();
    Settle();
    const double removeMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    std::printf("rows                         %d\n", rows);
    std::printf("add rows                     %.0f ms (%.1f us per row)\n", addMs,
                addMs * 1000 / rows);
    std::printf("first layout after adding    %.0f ms\n", settleMs);
    std::printf("first paint after adding     %.0f ms\n", paintMs);
    std::printf("widgets in the window        %lld\n", widgets);
    std::printf("memory per row               %.1f KiB resident, %.1f KiB heap\n",
                static_cast<double>(rssAfter - rssBefore) / rows, (heapAfter - heapBefore) / rows);
    std::printf("jump to a far row and paint  %.1f ms\n", jumpMs);
    std::printf("check and clear every row    %.0f ms\n", checkAllMs);
    std::printf("find the last row by name    %.2f ms\n", lookupMs);
    std::printf("remove every row             %.0f ms\n", removeMs);

    DestroyWindow(hwnd);
    fs::remove_all(home);
    std::fflush(nullptr);
    std::quick_exit(0);
}
