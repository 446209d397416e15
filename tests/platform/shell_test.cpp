// The desktop pieces around the windows: the tray icon, dropped files, the window walk and the
// two pickers, driven as a user would drive them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "gui_test.h"
#include "platform/drop_files.h"
#include "platform/file_dialogs.h"
#include "platform/tray_icon.h"
#include "platform/window.h"
#include "platform/window_enum.h"
#include "platform/window_widget.h"

namespace fs = std::filesystem;

namespace {

// Messages the test window received; SetUp clears it so each test counts only what its own actions
// produced.
std::vector<MSG> g_seen;

// Keeps only WM_USER-and-above and WM_DROPFILES, so tray callbacks and drop notices can be counted
// exactly amid ordinary traffic; everything then goes to DefWindowProcW.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_USER || message == WM_DROPFILES) {
        g_seen.push_back(MSG{hwnd, message, wParam, lParam});
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class ShellTest : public ::testing::Test {
  protected:
    // Once per suite: the GUI application must exist before any window, and the class name may be
    // registered only once.
    static void SetUpTestSuite() {
        EnsureGuiApp();
        WNDCLASSEXW wc;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = L"ShellTestWindow";
        ASSERT_NE(RegisterClassExW(&wc), 0);
    }
    void SetUp() override {
        g_seen.clear();
        // Each test gets a fresh shown window of the recording class.
        hwnd = CreateWindowExW(0, L"ShellTestWindow", L"test", WS_OVERLAPPEDWINDOW, 100, 100, 300,
                               200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        // mkdtemp replaces the six X's in the buffer in place, so the pattern string itself holds
        // the new folder's name afterwards.
        std::string pattern = (fs::temp_directory_path() / "shell-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        DestroyWindow(hwnd);
        // Also deletes any files a test wrote into the folder.
        fs::remove_all(folder);
    }
    // Answers the next modal dialog that opens, on the event loop.
    void WhenDialogOpens(std::function<void(QFileDialog*)> answer) {
        // The dialog opens inside a blocking call, so only a timer on the nested event loop can
        // reach it; polling every 20 ms finds it. Parented to watchdog, the timer is deleted with
        // the fixture even if no dialog opens.
        auto* timer = new QTimer(&watchdog);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                // Stopping first makes the answer run once per dialog, so each further dialog
                // needs its own WhenDialogOpens.
                timer->stop();
                answer(dialog);
            }
        });
        timer->start();
    }

    ModalWatchdog watchdog;
    HWND hwnd = nullptr;
    fs::path folder;
};

TEST_F(ShellTest, TrayClicksReachTheWindowAsMouseMessages) {
    NOTIFYICONDATAW data;
    data.hWnd = hwnd;
    data.uID = 128;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    // The id and this callback message come back as wParam and message of each click notice, as
    // checked below.
    data.uCallbackMessage = WM_USER + 230;
    std::wcscpy(data.szTip, L"Palomarix");
    // Offscreen there is no tray: the icon is kept all the same, and the add says so.
    EXPECT_EQ(Shell_NotifyIconW(NIM_ADD, &data), QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));  // one icon per window and id

    // The add must have made a QSystemTrayIcon under the application, carrying the tip text as its
    // tool tip.
    auto* tray = qApp->findChild<QSystemTrayIcon*>();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip(), "Palomarix");
    // Trigger and Context stand for left and right clicks; MiddleClick must give no message, so
    // the count is checked again after a further 50 ms.
    emit tray->activated(QSystemTrayIcon::Trigger);
    emit tray->activated(QSystemTrayIcon::Context);
    emit tray->activated(QSystemTrayIcon::MiddleClick);
    ASSERT_TRUE(WaitUntil([] { return g_seen.size() >= 2; }));
    RunEventsFor(50);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, WM_USER + 230);
    EXPECT_EQ(g_seen[0].wParam, 128u);
    // lParam holds the mouse message each click maps to: left button down, then right button down.
    EXPECT_EQ(g_seen[0].lParam, LPARAM(WM_LBUTTONDOWN));
    EXPECT_EQ(g_seen[1].lParam, LPARAM(WM_RBUTTONDOWN));

    // A delete succeeds once; a second delete for the same window and id finds nothing.
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data));
}

TEST_F(ShellTest, IconsLoadFromImageFilesOnly) {
    // A file named .png that holds text loads no icon, like a missing file; only a real 16x16
    // image written by QImage does.
    std::ofstream(folder / "not-an-image.png") << "text";
    EXPECT_EQ(LoadIconFromFileW((folder / "not-an-image.png").wstring().c_str()), nullptr);
    EXPECT_EQ(LoadIconFromFileW((folder / "missing.png").wstring().c_str()), nullptr);
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString((folder / "icon.png").string())));
    EXPECT_NE(LoadIconFromFileW((folder / "icon.png").wstring().c_str()), nullptr);
}

TEST_F(ShellTest, DroppedLocalFilesArePostedAndReadBack) {
    QWidget* widget = WindowWidget(hwnd);
    QMimeData data;
    // Two local paths and a web address; the checks below show the web address is left out, so the
    // list holds the two local paths in order.
    data.setUrls({QUrl::fromLocalFile("/photos/a.heic"), QUrl("https://example.org/b.heic"),
                  QUrl::fromLocalFile("/photos/新建文件夹")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);

    // Not accepting: the drag is refused and nothing arrives.
    QApplication::sendEvent(widget, &enter);
    EXPECT_FALSE(enter.isAccepted());

    DragAcceptFiles(hwnd, TRUE);
    // Reset because the same event object is sent again; a leftover acceptance could otherwise
    // pass the next check.
    enter.setAccepted(false);
    QApplication::sendEvent(widget, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QApplication::sendEvent(widget, &drop);
    ASSERT_TRUE(WaitUntil([] { return !g_seen.empty(); }));
    ASSERT_EQ(g_seen[0].message, WM_DROPFILES);
    // The drop handle travels in wParam; it is read with DragQueryFileW and released with
    // DragFinish afterwards.
    auto list = reinterpret_cast<HDROP>(g_seen[0].wParam);
    // Index 0xFFFFFFFF asks for the count, 2 once the web address is left out.
    ASSERT_EQ(DragQueryFileW(list, 0xFFFFFFFF, nullptr, 0), 2u);
    // A null buffer gives the length without the terminator: "/photos/a.heic" has 14 characters.
    EXPECT_EQ(DragQueryFileW(list, 0, nullptr, 0), 14u);
    wchar_t small[6];
    // A 6-character buffer gets 5 characters and a terminator, "/phot", yet the call still returns
    // the full 14, so callers can tell the name was cut.
    EXPECT_EQ(DragQueryFileW(list, 0, small, 6), 14u);
    EXPECT_STREQ(small, L"/phot");
    std::wstring second(DragQueryFileW(list, 1, nullptr, 0), L'\0');
    // The string is sized from the length query and size + 1 is passed so the terminator fits; the
    // non-ASCII name must come back unchanged.
    DragQueryFileW(list, 1, second.data(), static_cast<UINT>(second.size() + 1));
    EXPECT_EQ(second, L"/photos/新建文件夹");
    // An index past the end gives 0.
    EXPECT_EQ(DragQueryFileW(list, 2, nullptr, 0), 0u);
    DragFinish(list);

    // Only web addresses: refused.
    QMimeData web;
    web.setUrls({QUrl("https://example.org/b.heic")});
    QDragEnterEvent webEnter(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &webEnter);
    // Remote addresses alone are refused even though the window now accepts files.
    EXPECT_FALSE(webEnter.isAccepted());
}

TEST_F(ShellTest, WindowWalkFindsTheMarkedWindowAndStops) {
    // Same class but unmarked, so the walk passes over windows until it reaches the marked one.
    HWND other = CreateWindowExW(0, L"ShellTestWindow", L"other", WS_POPUP, 0, 0, 50, 50, nullptr,
                                 nullptr, nullptr, nullptr);
    // Any non-null value makes GetPropW find the mark; 1 serves.
    SetPropW(hwnd, L"Palomarix", reinterpret_cast<HANDLE>(1));
    struct Walk {
        std::vector<HWND> visited;
        HWND found = nullptr;
    } walk;
    BOOL finished = EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* w = reinterpret_cast<Walk*>(param);
            w->visited.push_back(window);
            if (GetPropW(window, L"Palomarix")) {
                w->found = window;
                // Returning FALSE ends the walk early, which makes EnumWindows return FALSE, as
                // checked below.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&walk));
    EXPECT_FALSE(finished);
    EXPECT_EQ(walk.found, hwnd);
    DestroyWindow(other);
}

TEST_F(ShellTest, OpenFileDialogGivesTheFolderAndTheChosenNames) {
    // Two files match the filter and c.jpg does not; only the two typed names are expected back.
    for (const char* name : {"b.heic", "a.heif", "c.jpg"}) std::ofstream(folder / name) << "x";
    WhenDialogOpens([this](QFileDialog* dialog) {
        // The display text and pattern passed below make one name filter.
        EXPECT_EQ(dialog->nameFilters().size(), 1);
        dialog->setDirectory(QString::fromStdString(folder.string()));
        // Typed as a user types them (selectFile leaves a focused name field alone).
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("\"b.heic\" \"a.heif\"");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    OpenFileNames picked;
    // On acceptance the result is split into the folder and bare names; the names are sorted
    // before comparing, so their order is left unchecked.
    ASSERT_TRUE(GetOpenFileNamesW(hwnd, L"图片格式(*.heic;*.heif)", L"*.heic;*.heif", &picked));
    EXPECT_EQ(picked.folder, folder.wstring());
    std::sort(picked.names.begin(), picked.names.end());
    EXPECT_EQ(picked.names, (std::vector<std::wstring>{L"a.heif", L"b.heic"}));

    // A rejected dialog makes the call return false.
    WhenDialogOpens([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(GetOpenFileNamesW(hwnd, L"图片格式(*.heic;*.heif)", L"*.heic;*.heif", &picked));
}

TEST_F(ShellTest, FolderBrowserGivesTheChosenFolder) {
    fs::create_directory(folder / "out");
    WhenDialogOpens([this](QFileDialog* dialog) {
        // The title given to BrowseForFolderW becomes the dialog's window title.
        EXPECT_EQ(dialog->windowTitle(), "选择存放目录");
        // Typing the folder's full path into the name field and accepting chooses that folder.
        dialog->findChild<QLineEdit*>("fileNameEdit")
            ->setText(QString::fromStdString((folder / "out").string()));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    std::wstring chosen;
    ASSERT_TRUE(BrowseForFolderW(hwnd, L"选择存放目录", &chosen));
    EXPECT_EQ(chosen, (folder / "out").wstring());

    WhenDialogOpens([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(BrowseForFolderW(hwnd, L"选择存放目录", &chosen));
}

TEST_F(ShellTest, PickersStartWhereTheyAreToldAndOnlyTheFolderBrowserMayMakeFolders) {
    fs::create_directory(folder / "start");
    const QString start = QString::fromStdString((folder / "start").string());
    // makingReadOnly starts true so that the last check can pass only if the dialog really turned
    // read-only off.
    bool fileDialogReadOnly = false, chooseOnlyReadOnly = false, makingReadOnly = true;
    QString fileDialogFolder, browserFolder;
    WhenDialogOpens([&](QFileDialog* dialog) {
        fileDialogFolder = dialog->directory().absolutePath();
        fileDialogReadOnly = dialog->testOption(QFileDialog::ReadOnly);
        dialog->reject();
    });
    OpenFileNames picked;
    // The optional fifth argument is the folder the dialog starts in.
    GetOpenFileNamesW(hwnd, L"图片格式(*.heic;*.heif)", L"*.heic;*.heif", &picked,
                      (folder / "start").wstring().c_str());
    EXPECT_EQ(fileDialogFolder, start);
    // The file picker is read-only, so it offers no way to make folders.
    EXPECT_TRUE(fileDialogReadOnly);

    std::wstring chosen;
    WhenDialogOpens([&](QFileDialog* dialog) {
        browserFolder = dialog->directory().absolutePath();
        chooseOnlyReadOnly = dialog->testOption(QFileDialog::ReadOnly);
        dialog->reject();
    });
    BrowseForFolderW(hwnd, L"选择图片存放目录", &chosen, (folder / "start").wstring().c_str());
    EXPECT_EQ(browserFolder, start);
    // Without kMayMakeFolders the folder browser is read-only as well.
    EXPECT_TRUE(chooseOnlyReadOnly);

    // A folder that is gone leaves the dialog's own choice; the output picker may make folders.
    WhenDialogOpens([&](QFileDialog* dialog) {
        browserFolder = dialog->directory().absolutePath();
        makingReadOnly = dialog->testOption(QFileDialog::ReadOnly);
        dialog->reject();
    });
    BrowseForFolderW(hwnd, L"选择存放目录", &chosen, (folder / "gone").wstring().c_str(),
                     FolderBrowsing::kMayMakeFolders);
    // Only checks that the dialog did not open in the missing folder; where it opens instead is
    // left to the dialog.
    EXPECT_NE(browserFolder, QString::fromStdString((folder / "gone").string()));
    EXPECT_FALSE(makingReadOnly);
}

}  // namespace
