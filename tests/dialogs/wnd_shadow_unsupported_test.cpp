// A desktop that cannot show translucent windows: no shadow, and the parent is left alone.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dialogs/wnd_shadow.h"
#include "gui_test.h"
#include "platform/layered_window.h"
#include "platform/window.h"

namespace {

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(WndShadowUnsupportedTest, NoLayeredWindowsMeansNoShadow) {
    // Qt's "minimal" platform has no translucency, like X11 without a compositing manager.
    setenv("QT_QPA_PLATFORM", "minimal", 1);
    EnsureGuiApp();
    ASSERT_FALSE(IsLayeredWindowSupported());
    EXPECT_FALSE(CWndShadow::InitShadowClass(nullptr));

    WNDCLASSEXW wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = L"ShadowTestParent";
    RegisterClassExW(&wc);
    HWND parent = CreateWindowExW(0, L"ShadowTestParent", nullptr, WS_POPUP | WS_VISIBLE, 10, 10,
                                  100, 80, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    CWndShadow shadow;
    shadow.Attach(parent);
    EXPECT_EQ(shadow.ShadowWindow(), reinterpret_cast<HWND>(~static_cast<std::uintptr_t>(0)));
    EXPECT_EQ(GetWindowLongPtrW(parent, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(ParentProc));
    EXPECT_TRUE(shadow.SetSize(4));  // settings still take, without anything to draw
    DestroyWindow(parent);
}

}  // namespace
