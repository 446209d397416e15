/*
 * Tests that a window created with WS_EX_LAYERED becomes a frameless, translucent, click-through
 * Qt widget. UpdateLayeredWindow moves, resizes and paints it from a bottom-up premultiplied ARGB
 * buffer. Empty or oversized images and non-layered windows are refused, and destroying the owner
 * also destroys the owned layered window.
 */
#include "platform/layered_window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <vector>

#include "gui_test.h"
#include "platform/window.h"
#include "platform/window_widget.h"

namespace {

LRESULT Plain(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class LayeredWindowTest : public ::testing::Test {
  protected:
    // Registered once for the whole suite; the class only forwards to DefWindowProcW.
    static void SetUpTestSuite() {
        EnsureGuiApp();
        WNDCLASSEXW wc;
        wc.lpfnWndProc = Plain;
        wc.lpszClassName = L"LayeredTest";
        RegisterClassExW(&wc);
    }
};

TEST_F(LayeredWindowTest, ShowsThePremultipliedImageWithItsAlpha) {
    EXPECT_TRUE(IsLayeredWindowSupported());  // offscreen shows alpha
    HWND owner = CreateWindowExW(0, L"LayeredTest", nullptr, WS_POPUP | WS_VISIBLE, 10, 10, 50, 40,
                                 nullptr, nullptr, nullptr, nullptr);
    // The zero size and CW_USEDEFAULT position give way to the pos and size passed to
    // UpdateLayeredWindow below.
    HWND hwnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT, L"LayeredTest", nullptr,
                                WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, 0, 0, 0, owner,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    QWidget* widget = WindowWidget(hwnd);
    EXPECT_TRUE(widget->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(widget->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(widget->windowFlags() & Qt::FramelessWindowHint);

    // 3 x 2 pixels, bottom row first in memory: the bottom row is half-transparent red, the top
    // row opaque blue, transparent and 1/255 alpha white.
    const std::vector<DWORD> pixels = {
        0x80800000, 0x80800000, 0x80800000,  // bottom row
        0xFF0000FF, 0x00000000, 0x01010101,  // top row
    };
    POINT pos{30, 20};
    SIZE size{3, 2};
    ASSERT_TRUE(UpdateLayeredWindow(hwnd, &pos, &size, pixels.data()));
    ShowWindow(hwnd, SW_SHOWNA);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.left, 30);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right - rect.left, 3);
    EXPECT_EQ(rect.bottom - rect.top, 2);

    // Converting the grab back to premultiplied ARGB32 lets each pixel compare as the same DWORD
    // that was passed in.
    QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(shown.size(), QSize(3, 2));
    auto at = [&](int x, int y) {
        return reinterpret_cast<const DWORD*>(shown.constScanLine(y))[x];
    };
    // Row 0 of the image is the top, so it holds the buffer's second row: the bottom-up input is
    // flipped when shown.
    EXPECT_EQ(at(0, 0), 0xFF0000FFu);
    EXPECT_EQ(at(1, 0), 0x00000000u);
    EXPECT_EQ(at(2, 0), 0x01010101u);
    EXPECT_EQ(at(0, 1), 0x80800000u);
    EXPECT_EQ(at(2, 1), 0x80800000u);

    // Only layered windows take images, and only of a sane size.
    SIZE none{0, 2}, huge{40000, 1};
    // A zero width and a 40000 pixel width are both rejected.
    EXPECT_FALSE(UpdateLayeredWindow(hwnd, &pos, &none, pixels.data()));
    EXPECT_FALSE(UpdateLayeredWindow(hwnd, &pos, &huge, pixels.data()));
    // owner has no WS_EX_LAYERED, so it takes no image.
    EXPECT_FALSE(UpdateLayeredWindow(owner, &pos, &size, pixels.data()));
    DestroyWindow(owner);
    // hwnd was created with owner as its owner, so it goes with it.
    EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
