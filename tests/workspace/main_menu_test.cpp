// The tray icon's clicks and the main menu they open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include "account/service_connection.h"
#include "common/text_convert.h"
#include "main_window_fixture.h"
#include "platform/window_widget.h"
#include "workspace/menu_placement.h"

namespace {

// The open menu's window, found by one of its items; nullptr when none is open.
HWND OpenMenu() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        HWND hwnd = WindowFromWidget(widget);
        if (hwnd && widget->isVisible() && ControlIn(hwnd, L"main_menu_item_quit")) return hwnd;
    }
    return nullptr;
}

class MainMenuTest : public MainWindowTest {
  protected:
    // A right click on the tray icon with the mouse at `cursor`.
    HWND RightClickTray(QPoint cursor) {
        QCursor::setPos(cursor);
        PostMessageW(hwnd, WM_TRAY_NOTIFY, 128, WM_RBUTTONDOWN);
        EXPECT_TRUE(WaitUntil([] { return OpenMenu() != nullptr; }));
        return OpenMenu();
    }
    void ClickItem(HWND menu, const std::wstring& item) {
        CControlUI* control = ControlIn(menu, item);
        ASSERT_NE(control, nullptr);
        RunEventsFor(20);
        ClickWidget(control->GetWidget());
    }
};

TEST_F(MainMenuTest, OpensInsideTheWorkAreaNearTheCursorAndItsItemsPost) {
    Open();
    MONITORINFO monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT work = monitor.rcWork;
    // Near the bottom-right corner: the menu opens above and to the left of the cursor.
    const QPoint cursor(work.right - 5, work.bottom - 5);
    HWND menu = RightClickTray(cursor);
    ASSERT_NE(menu, nullptr);
    RECT frame;
    GetWindowRect(menu, &frame);
    const SIZE size{frame.right - frame.left, frame.bottom - frame.top};
    const POINT expected = PlaceMenu(POINT{cursor.x(), cursor.y()}, size, work);
    EXPECT_EQ(frame.left, expected.x);
    EXPECT_EQ(frame.top, expected.y);
    EXPECT_LT(frame.left, cursor.x());
    EXPECT_LT(frame.bottom, cursor.y());

    ClickItem(menu, L"main_menu_item_help");
    ASSERT_TRUE(WaitUntil([this] { return !opened.empty() && !OpenMenu(); }));
    // The help page of the service the settings name (the fixture names one, for the upgrade
    // check at start).
    EXPECT_EQ(opened, std::vector<std::string>{CurrentServiceConnection().Url("/help")});
}

TEST_F(MainMenuTest, ClickingElsewhereClosesTheMenuWithoutPosting) {
    Open();
    ASSERT_NE(RightClickTray(QPoint(300, 300)), nullptr);
    SetForegroundWindow(hwnd);  // the user clicks the main window
    EXPECT_TRUE(WaitUntil([] { return OpenMenu() == nullptr; }));
    RunEventsFor(50);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(WindowAlive());
}

TEST_F(MainMenuTest, LeftClickAndHomeBringTheMinimisedWindowBack) {
    Open();
    ShowWindow(hwnd, SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([this] { return IsIconic(hwnd); }));
    PostMessageW(hwnd, WM_TRAY_NOTIFY, 128, WM_LBUTTONDOWN);
    EXPECT_TRUE(WaitUntil([this] { return !IsIconic(hwnd) && IsWindowVisible(hwnd); }));

    ShowWindow(hwnd, SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([this] { return IsIconic(hwnd); }));
    HWND menu = RightClickTray(QPoint(200, 200));
    ASSERT_NE(menu, nullptr);
    ClickItem(menu, L"main_menu_item_home");
    EXPECT_TRUE(WaitUntil([this] { return !IsIconic(hwnd) && IsWindowVisible(hwnd); }));
}

TEST_F(MainMenuTest, QuitAsksWhileJobsRunAndClosesWhenConfirmed) {
    Open();
    AddPhoto(StalledPhoto("stalled.heic"));
    Click(L"image-convert-start-btn");
    ASSERT_TRUE(WaitForConvertingBlocking());

    AnswerSkinDialog(L"msgCancel");
    ClickItem(RightClickTray(QPoint(200, 200)), L"main_menu_item_quit");
    ASSERT_TRUE(WaitForAnswers());
    RunEventsFor(50);
    EXPECT_TRUE(WindowAlive());
    EXPECT_EQ(dialogTexts, std::vector<QString>{"正在转换中,确定要退出吗?"});

    ReleaseStalledPhotos();
    ASSERT_TRUE(WaitForBatchEnd());
    ClickItem(RightClickTray(QPoint(200, 200)), L"main_menu_item_quit");
    EXPECT_TRUE(WaitUntil([this] { return !WindowAlive(); }));
    EXPECT_EQ(dialogTexts.size(), 1u) << "nothing runs: no question";
}

}  // namespace
