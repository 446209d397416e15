// Skin windows on a small screen (640 x 400, Qt's offscreen platform): they open within it, resize
// by their edges, maximise from their caption, draw their border and have human titles.
#include "ui/window_frame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gui_test.h"
#include "platform/window_widget.h"
#include "ui/ui.h"
#include "ui/window_fit.h"

namespace fs = std::filesystem;

namespace {

// Raw style bits of the program's main window; the tests rely on it having a sizing frame and a
// maximise box, which kDialogStyle lacks.
constexpr DWORD kMainStyle = 0x10CF0000;  // with sizing frame and maximise box
// Caption and system menu but no sizing frame or maximise box, so edge drags and caption double
// clicks leave such windows alone.
constexpr DWORD kDialogStyle =
    WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;

// Wraps the given Window attributes around a fixed layout: a white background, a 30 pixel first
// row with a caption label, then an OK button.
CDuiString Skin(const wchar_t* windowAttributes) {
    CDuiString skin;
    skin.Format(
        LR"(<Window %ls>
  <VerticalLayout bkcolor="#FFFFFFFF">
    <HorizontalLayout height="30"><Label text="caption"/></HorizontalLayout>
    <Button name="ok" text="OK" height="32"/>
  </VerticalLayout>
</Window>)",
        windowAttributes);
    return skin;
}

class FrameTestWindow : public WindowImplBase {
  public:
    explicit FrameTestWindow(const CDuiString& skin) : skin_(skin) {}
    LPCTSTR GetWindowClassName() const override { return L"FrameTestWindow"; }
    CDuiString GetSkinFile() override { return skin_; }
    // Windows are made with new and free themselves here on their last message, so tests never
    // delete them.
    void OnFinalMessage(HWND hwnd) override {
        WindowImplBase::OnFinalMessage(hwnd);
        delete this;
    }
    // Lets the icon test set the program's icon resource on a window from outside the class.
    void SetProgramIcon() { SetIcon(107); }

  private:
    CDuiString skin_;
};

// Window procedure of the layered window the border test creates; it hands every message to the
// default handler.
LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class WindowFrameTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Before the application exists: one small screen. A file of this process's own: CTest
        // runs the suite's tests side by side, and a file rewritten under a reader breaks it.
        const fs::path config = fs::temp_directory_path() /
                                ("palomarix-small-screen-" + std::to_string(getpid()) + ".json");
        // One 640 x 400 screen at 96 dpi and device pixel ratio 1, so window sizes in pixels match
        // layout sizes in every test below.
        std::ofstream(config) << R"({"screens":[{"name":"small","x":0,"y":0,"width":640,)"
                              << R"("height":400,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
        // setenv overwrites any value already set, and it runs before EnsureGuiApp because the
        // platform is chosen when the application is made.
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
        EnsureGuiApp();
    }
    void TearDown() override {
        // Windows a test already destroyed are skipped; the 10 ms event run lets pending closes
        // and final messages finish before the next test.
        for (HWND hwnd : opened_) {
            if (IsWindow(hwnd)) DestroyWindow(hwnd);
        }
        RunEventsFor(10);
    }
    // Creates a FrameTestWindow with the given attributes, style, owner and title, centres it,
    // shows it and pumps events for 10 ms so fitting and frame are done before measuring. If
    // creation fails, the expectation fails and null is returned.
    HWND Open(const wchar_t* attributes, DWORD style = kMainStyle, HWND owner = nullptr,
              const wchar_t* name = nullptr) {
        auto* window = new FrameTestWindow(Skin(attributes));
        HWND hwnd = window->Create(owner, name, style, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT);
        EXPECT_NE(hwnd, nullptr);
        if (!hwnd) return nullptr;
        window->CenterWindow();
        ::ShowWindow(hwnd, SW_SHOWNORMAL);
        opened_.push_back(hwnd);
        RunEventsFor(10);
        return hwnd;
    }
    static RECT Rect(HWND hwnd) {
        RECT rect{};
        GetWindowRect(hwnd, &rect);
        return rect;
    }
    // The frame is the direct child widget named "windowFrame"; the cast yields null if it is
    // missing or of another type.
    static WindowFrame* FrameOf(HWND hwnd) {
        return dynamic_cast<WindowFrame*>(WindowWidget(hwnd)->findChild<QWidget*>(
            QStringLiteral("windowFrame"), Qt::FindDirectChildrenOnly));
    }

    ModalWatchdog watchdog_;

  private:
    std::vector<HWND> opened_;
};

TEST(WindowFitTest, ShrinksToTheAreaButNotBelowTheMinimum) {
    struct Case {
        SIZE wanted, minimum, area, fitted;
    };
    // Each case lists wanted, minimum, area and expected size. The wanted size is cut to the area,
    // then raised to the minimum but never above the wanted size, and an empty area leaves it
    // unchanged. For example, 900 x 600 with minimum 760 x 480 in 640 x 400 gives 760 x 480, while
    // 300 x 160 with minimum 400 x 200 stays 300 x 160.
    const Case cases[] = {
        {{900, 600}, {760, 480}, {1600, 1000}, {900, 600}},  // fits
        {{900, 600}, {760, 480}, {800, 500}, {800, 500}},    // scale 2 on 1600 x 1000
        {{900, 600}, {760, 480}, {640, 400}, {760, 480}},    // the minimum holds
        {{900, 600}, {0, 0}, {640, 400}, {640, 400}},        // no minimum given
        {{300, 160}, {400, 200}, {640, 400}, {300, 160}},    // never grown by it
        {{900, 600}, {760, 480}, {0, 0}, {900, 600}},        // no screen known
    };
    for (const Case& c : cases) {
        const SIZE fitted = FitWindowSize(c.wanted, c.minimum, c.area);
        EXPECT_EQ(fitted.cx, c.fitted.cx)
            << c.wanted.cx << "x" << c.wanted.cy << " in " << c.area.cx << "x" << c.area.cy;
        EXPECT_EQ(fitted.cy, c.fitted.cy)
            << c.wanted.cx << "x" << c.wanted.cy << " in " << c.area.cx << "x" << c.area.cy;
    }
}

TEST_F(WindowFrameTest, WindowsOpenCentredWithinTheScreen) {
    // 900 x 600 is larger than the 640 x 400 screen and the 500 x 300 minimum fits, so the window
    // is cut to exactly the screen at its origin.
    HWND big = Open(LR"(size="900,600" mininfo="500,300" caption="30")");
    RECT rect = Rect(big);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 400);

    // A 700 pixel minimum is wider than the screen; centring would put the left edge at (640 -
    // 700) / 2 = -30, but the test expects 0, while the height still fits to 400.
    HWND wide = Open(LR"(size="900,600" mininfo="700,300" caption="30")");
    rect = Rect(wide);
    EXPECT_EQ(rect.right - rect.left, 700) << "the layout's minimum holds";
    EXPECT_EQ(rect.bottom - rect.top, 400);
    EXPECT_EQ(rect.left, 0) << "its left edge and caption stay on the screen";

    // 300 x 160 fits and is centred: left (640 - 300) / 2 = 170, top (400 - 160) / 2 = 120.
    HWND small = Open(LR"(size="300,160" caption="30")", kDialogStyle);
    rect = Rect(small);
    EXPECT_EQ(rect.right - rect.left, 300);
    EXPECT_EQ(rect.left, 170);
    EXPECT_EQ(rect.top, 120);
}

TEST_F(WindowFrameTest, ASizingFrameResizesByItsEdgesDownToTheMinimum) {
    HWND hwnd = Open(LR"(size="300,200" mininfo="200,120" caption="30" sizebox="4,4,4,4")");
    WindowFrame* frame = FrameOf(hwnd);
    ASSERT_NE(frame, nullptr);
    // With a 4 pixel sizebox on a 300 x 200 window, a point within 4 pixels of an edge reports it:
    // x 299 is the right edge, y 197 falls in 196..199 at the bottom, a corner gives two edges and
    // the middle none.
    EXPECT_EQ(frame->ResizeEdgesAt({0, 0}), Qt::LeftEdge | Qt::TopEdge);
    EXPECT_EQ(frame->ResizeEdgesAt({299, 100}), Qt::RightEdge);
    EXPECT_EQ(frame->ResizeEdgesAt({150, 197}), Qt::BottomEdge);
    EXPECT_EQ(frame->ResizeEdgesAt({150, 100}), Qt::Edges());

    // Offscreen there is no window manager: the frame resizes by hand.
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(298, 198));
    // The press at the bottom-right corner (298, 198) plus a move of (+40, +30) grows 300 x 200 to
    // 340 x 230.
    QTest::mouseMove(frame, QPoint(338, 228));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(338, 228));
    RECT rect = Rect(hwnd);
    EXPECT_EQ(rect.right - rect.left, 340);
    EXPECT_EQ(rect.bottom - rect.top, 230);
    QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(338, 228));
    // This drag moves by (-328, -218), which would leave 12 x 12; the size stops at the 200 x 120
    // minimum instead.
    QTest::mouseMove(frame, QPoint(10, 10));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(10, 10));
    rect = Rect(hwnd);
    EXPECT_EQ(rect.right - rect.left, 200);
    EXPECT_EQ(rect.bottom - rect.top, 120);

    // A dialog has no sizing frame: its edges resize nothing.
    HWND dialog = Open(LR"(size="300,160" caption="30" sizebox="4,4,4,4")", kDialogStyle);
    // The sizebox is the same as above, but the dialog style has no sizing frame, so even the
    // corner reports no edge.
    EXPECT_EQ(FrameOf(dialog)->ResizeEdgesAt({0, 0}), Qt::Edges());
}

TEST_F(WindowFrameTest, ADoubleClickOnTheCaptionMaximisesAndRestores) {
    HWND hwnd = Open(LR"(size="300,200" caption="30" sizebox="4,4,4,4")");
    QWidget* window = WindowWidget(hwnd);
    // y = 10 lies in the 30 pixel caption; maximising completes asynchronously, hence WaitUntil.
    QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(150, 10));
    ASSERT_TRUE(WaitUntil([&] { return IsZoomed(hwnd); }));
    EXPECT_FALSE(FrameOf(hwnd)->isVisible()) << "no border or resize margin while maximised";
    QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(150, 10));
    ASSERT_TRUE(WaitUntil([&] { return !IsZoomed(hwnd); }));
    EXPECT_TRUE(FrameOf(hwnd)->isVisible());
    // Below the caption a double click is nothing of the window's.
    QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(150, 100));
    // Events run for 50 ms before the check, so a maximise wrongly started by the click would have
    // time to show.
    RunEventsFor(50);
    EXPECT_FALSE(IsZoomed(hwnd));

    HWND dialog = Open(LR"(size="300,160" caption="30")", kDialogStyle);
    // The same caption double click leaves a dialog, which has no maximise box, at its size.
    QTest::mouseDClick(WindowWidget(dialog), Qt::LeftButton, {}, QPoint(150, 10));
    RunEventsFor(50);
    EXPECT_FALSE(IsZoomed(dialog)) << "no maximise box";
}

TEST_F(WindowFrameTest, TheBorderShowsUnlessAShadowOutlinesTheWindow) {
    HWND hwnd = Open(LR"(size="300,160" caption="30")", kDialogStyle);
    WindowFrame* frame = FrameOf(hwnd);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->ShowsBorder());
    const QImage picture = WindowWidget(hwnd)->grab().toImage();
    // The left, right and bottom edge pixels take the border colour, while the middle keeps the
    // layout's white background.
    EXPECT_EQ(picture.pixelColor(0, 80), QColor(0xB8, 0xBD, 0xC6));
    EXPECT_EQ(picture.pixelColor(299, 80), QColor(0xB8, 0xBD, 0xC6));
    EXPECT_EQ(picture.pixelColor(150, 159), QColor(0xB8, 0xBD, 0xC6));
    EXPECT_EQ(picture.pixelColor(150, 80), QColor(Qt::white)) << "only the edge";

    WNDCLASSEXW wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = L"FrameTestShadow";
    RegisterClassExW(&wc);
    // A visible layered popup owned by the window makes the frame stop drawing its border; hiding
    // it makes the border show again.
    HWND shadow =
        CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT, L"FrameTestShadow", nullptr,
                        WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, hwnd, nullptr, nullptr, nullptr);
    ASSERT_NE(shadow, nullptr);
    EXPECT_FALSE(frame->ShowsBorder());
    ::ShowWindow(shadow, SW_HIDE);
    EXPECT_TRUE(frame->ShowsBorder());
}

TEST_F(WindowFrameTest, WindowsHaveHumanTitlesAndTheProgramsIcon) {
    HWND owner = Open(LR"(size="300,200" caption="30" title="Palomarix")", kMainStyle);
    // The layout's title attribute becomes the widget's title.
    EXPECT_EQ(WindowWidget(owner)->windowTitle(), "Palomarix");
    HWND titled = Open(LR"(size="200,100" title="提示")", kDialogStyle, owner);
    EXPECT_EQ(WindowWidget(titled)->windowTitle(), "提示");
    // With neither a title attribute nor a name, a dialog takes its owner's title.
    HWND untitled = Open(LR"(size="200,100")", kDialogStyle, owner);
    EXPECT_EQ(WindowWidget(untitled)->windowTitle(), "Palomarix") << "its owner's name";
    // The name passed to Create is used as the title instead of the owner's.
    HWND named = Open(LR"(size="200,100")", kDialogStyle, owner, L"升级下载");
    EXPECT_EQ(WindowWidget(named)->windowTitle(), "升级下载");
    HWND alone = Open(LR"(size="200,100")", kDialogStyle);
    // With no title source at all, the window class name must not appear as the title.
    EXPECT_NE(WindowWidget(alone)->windowTitle(), "FrameTestWindow") << "no class name";

    CPaintManagerUI::SetResourcePath(L"" PALOMARIX_SOURCE_DIR "/skin/");
    // The application icon is empty before SetProgramIcon, so any icon seen afterwards comes from
    // that call; it is read from the skin folder set just above.
    ASSERT_TRUE(QApplication::windowIcon().isNull());
    auto* window = new FrameTestWindow(Skin(LR"(size="200,100")"));
    // Created directly rather than through Open, so it is not in opened_ and is destroyed
    // explicitly at the end.
    HWND withIcon = window->Create(nullptr, nullptr, kMainStyle, 0);
    ASSERT_NE(withIcon, nullptr);
    window->SetProgramIcon();
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    // A dialog opened before the icon was set also picks it up.
    EXPECT_FALSE(WindowWidget(titled)->windowIcon().isNull()) << "dialogs show it too";
    // Offered at the sizes window managers draw, none larger than one X request carries.
    const QList<QSize> sizes = WindowWidget(withIcon)->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(48, 48)));
    // Every offered version is at most 128 pixels wide, and the 16 and 48 pixel versions must both
    // be there.
    for (const QSize& size : sizes) EXPECT_LE(size.width(), 128);
    DestroyWindow(withIcon);
}

}  // namespace
