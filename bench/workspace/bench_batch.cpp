// The main window's batch against the command line: converts one folder of real photos through
// the window (rows, states, repaints, offscreen) and through `palomarix-convert -j 3`, several
// rounds in turn, and prints both times and their ratio. Goal: the window within 1.05 x.
//
// palomarix-bench-batch [ROUNDS] [FOLDER]   (default: 3 rounds over the corpus's phone photos)
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/settings_store.h"
#include "common/text_convert.h"
#include "ui/ui.h"
#include "workspace/folder_scan.h"
#include "workspace/main_wnd.h"

namespace fs = std::filesystem;

namespace {

void EmptyFolder(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

// Reads every photo once, so that no round pays for the disk alone.
void WarmUp(const std::vector<ImageItem>& photos) {
    for (const ImageItem& photo : photos) {
        std::ifstream in(WideToAnsi(photo.sourcePath), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    }
}

bool RowDone(HWND hwnd, int taskId) {
    auto* row = dynamic_cast<CContainerUI*>(
        FindControlInWindow(hwnd, (L"item-" + std::to_wstring(taskId)).c_str()));
    if (!row) return false;
    for (LPCTSTR mark : {L"status-sucess", L"status-failed"}) {
        CControlUI* control = row->FindSubControl(mark);
        if (control && control->IsVisible()) return true;
    }
    return false;
}

// One batch in the window, from the start button to the last row's final state.
double WindowBatch(CMainWnd* window, HWND hwnd, const std::vector<int>& ids) {
    QElapsedTimer timer;
    timer.start();
    window->StartBatch();
    auto done = [&] {
        if (window->IsConverting()) return false;
        return std::all_of(ids.begin(), ids.end(), [&](int id) { return RowDone(hwnd, id); });
    };
    // Sleep until something happens: the timed processEvents overload never waits, and a loop
    // around it would take a core from the conversions. The timer bounds each wait.
    QTimer tick;
    tick.start(20);
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

double CommandLineBatch(const fs::path& folder, const fs::path& output) {
    QProcess convert;
    convert.setStandardOutputFile(QProcess::nullDevice());
    convert.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    convert.start(
        QStringLiteral(PALOMARIX_CONVERT_PROGRAM),
        {"-j", "3", "-f", "jpg", "-q", "90", "-o", QString::fromStdString(output.string()),
         QString::fromStdString(folder.string())});
    if (!convert.waitForFinished(-1) || convert.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "palomarix-convert did not run\n");
        std::exit(1);
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::path(PALOMARIX_CORPUS_DIR) / "phone";
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char home[] = "/tmp/palomarix-bench-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("HOME", home, 1);
    setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home, 1);
    const fs::path windowOutput = fs::path(home) / "window-out";
    const fs::path cliOutput = fs::path(home) / "cli-out";

    InitWindowSystem();
    CPaintManagerUI::SetResourcePath(L"" PALOMARIX_SOURCE_DIR "/skin/");
    CResourceManager::GetInstance().LoadResource(L"res.xml");
    // The same choices for both: JPEG, quality 90, Exif kept (the defaults), one output folder.
    WriteSetting(kOutputDirKey, windowOutput.wstring());
    auto* window = new CMainWnd;
    HWND hwnd = window->Create(nullptr, L"Palomarix", 0x10CF0000, 0, 0, 0, 0, 0);
    if (!hwnd) return 1;
    window->CenterWindow();
    window->ShowWindow(true);

    const std::vector<ImageItem> photos = ScanFolderForImages(folder.wstring());
    if (photos.empty()) {
        std::fprintf(stderr, "no photos in %s\n", folder.c_str());
        return 1;
    }
    std::vector<int> ids;
    for (const ImageItem& photo : photos) {
        ids.push_back(window->AddImage(photo.fileName, photo.sourcePath, photo.fileSize));
    }
    WarmUp(photos);
    std::printf("photos        %zu from %s, jpg quality 90, %d rounds\n", photos.size(),
                folder.c_str(), rounds);

    std::vector<double> windowTimes, cliTimes;
    for (int round = 1; round <= rounds; ++round) {
        EmptyFolder(windowOutput);
        EmptyFolder(cliOutput);
        // Turn about, so that neither always runs on a machine the other has just warmed.
        double windowSeconds = 0, cliSeconds = 0;
        if (round % 2) {
            windowSeconds = WindowBatch(window, hwnd, ids);
            cliSeconds = CommandLineBatch(folder, cliOutput);
        } else {
            cliSeconds = CommandLineBatch(folder, cliOutput);
            windowSeconds = WindowBatch(window, hwnd, ids);
        }
        windowTimes.push_back(windowSeconds);
        cliTimes.push_back(cliSeconds);
        std::printf("round %d       window %.2f s, palomarix-convert -j 3 %.2f s\n", round,
                    windowSeconds, cliSeconds);
    }
    const double windowMedian = Median(windowTimes), cliMedian = Median(cliTimes);
    std::printf("median        window %.2f s, palomarix-convert -j 3 %.2f s\n", windowMedian,
                cliMedian);
    std::printf("ratio         %.3f (window / command line; goal <= 1.05)\n",
                windowMedian / cliMedian);
    DestroyWindow(hwnd);
    fs::remove_all(home);
    return 0;
}
