// What the main window tells about a batch: rows that wait, why a row failed, the summary at
// the end, and one row per file.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/text_convert.h"
#include "main_window_fixture.h"

namespace fs = std::filesystem;

namespace {

std::wstring ToolTipInRow(HWND hwnd, int taskId, const std::wstring& name) {
    auto* row = dynamic_cast<CContainerUI*>(ControlIn(hwnd, L"item-" + std::to_wstring(taskId)));
    CControlUI* control = row ? row->FindSubControl(name.c_str()) : nullptr;
    return control ? control->GetToolTip().str() : L"(no control)";
}

TEST_F(MainWindowTest, FailedRowsSayWhyAndTheSummaryCountsTheBatch) {
    Open();
    const auto photos = Photos({{"camera/nikon_300x200_nclx.heic", "good.heic"},
                                {"invalid/jpeg_named_heic.heic", "a-jpeg.heic"},
                                {"invalid/iphone7_truncated_at_50000.heic", "cut.heic"}});
    for (const fs::path& photo : photos) AddPhoto(photo);
    EXPECT_FALSE(Control(L"batch-summary")->IsVisible());
    Click(L"image-convert-start-btn");
    ASSERT_TRUE(WaitForBatchEnd());

    EXPECT_TRUE(VisibleInRow(0, L"status-sucess"));
    ASSERT_TRUE(VisibleInRow(1, L"status-failed"));
    ASSERT_TRUE(VisibleInRow(2, L"status-failed"));
    const std::wstring notHeif = ToolTipInRow(hwnd, 1, L"status-failed");
    EXPECT_EQ(notHeif.rfind(L"不是 HEIF 文件\n", 0), 0u)
        << QString::fromStdWString(notHeif).toStdString();
    EXPECT_GT(notHeif.size(), std::wstring(L"不是 HEIF 文件\n").size())
        << "the job's own message follows";
    const std::wstring cut = ToolTipInRow(hwnd, 2, L"status-failed");
    EXPECT_EQ(cut.rfind(L"文件已损坏\n", 0), 0u) << QString::fromStdWString(cut).toStdString();

    // The summary stays until the list changes, and its link opens the output folder.
    ASSERT_TRUE(Control(L"batch-summary")->IsVisible());
    EXPECT_EQ(Control(L"batch-summary")->GetText(), CDuiString(L"完成 1 张, 失败 2 张"));
    Click(L"batch-summary-open");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "file://" + outputFolder.string());
    AddPhoto(Photos({{"chroma/blue_444.heic", "blue.heic"}})[0]);
    EXPECT_FALSE(Control(L"batch-summary")->IsVisible());
    EXPECT_FALSE(Control(L"batch-summary-open")->IsVisible());
}

TEST_F(MainWindowTest, QueuedRowsShowThatTheyWaitUntilTheirJobStarts) {
    Open();
    // Three jobs that cannot end yet hold every place; the fourth row waits behind them.
    for (const char* name : {"s0.heic", "s1.heic", "s2.heic"}) AddPhoto(StalledPhoto(name));
    AddPhoto(Photos({{"camera/nikon_300x200_nclx.heic", "good.heic"}})[0]);
    Click(L"image-convert-start-btn");
    EXPECT_TRUE(VisibleInRow(3, L"status-waiting"));
    ASSERT_TRUE(WaitUntil([this] { return VisibleInRow(2, L"status-processing"); }));
    RunEventsFor(100);
    EXPECT_FALSE(VisibleInRow(0, L"status-waiting"));
    EXPECT_TRUE(VisibleInRow(3, L"status-waiting"));
    EXPECT_FALSE(VisibleInRow(3, L"status-processing"));

    // (The row's own end is waited for: the batch may be reported over a moment before the
    // last job starts, when the others end together.)
    ReleaseStalledPhotos();
    ASSERT_TRUE(WaitUntil([this] { return VisibleInRow(3, L"status-sucess"); }, 10000));
    ASSERT_TRUE(WaitForBatchEnd());
    EXPECT_FALSE(VisibleInRow(3, L"status-waiting"));

    // The next batch shows the rows waiting again, not the earlier results.
    for (const char* name : {"s0.heic", "s1.heic", "s2.heic"}) StalledPhoto(name);
    Click(L"image-convert-start-btn");
    EXPECT_TRUE(VisibleInRow(3, L"status-waiting"));
    EXPECT_FALSE(VisibleInRow(3, L"status-sucess"));
    EXPECT_FALSE(VisibleInRow(3, L"preview"));
    EXPECT_FALSE(Control(L"batch-summary")->IsVisible());
    ReleaseStalledPhotos();
    ASSERT_TRUE(WaitUntil([this] { return VisibleInRow(3, L"status-sucess"); }, 10000));
    ASSERT_TRUE(WaitForBatchEnd());
    EXPECT_TRUE(Control(L"batch-summary")->IsVisible());
}

TEST_F(MainWindowTest, AFileAlreadyInTheListGetsNoSecondRow) {
    Open();
    const fs::path photo = Photos({{"camera/nikon_300x200_nclx.heic", "假期 p.heic"}})[0];
    const int id = AddPhoto(photo);
    EXPECT_EQ(AddPhoto(photo), id);
    EXPECT_EQ(window->AddImage(L"假期 p.heic",
                               AnsiToWide((photo.parent_path() / "." / "假期 p.heic").string()), 1),
              id);
    EXPECT_EQ(RowCount(), 1);
    // A file of the same name elsewhere is another file.
    fs::create_directories(home / "other");
    fs::copy_file(photo, home / "other" / "假期 p.heic", fs::copy_options::overwrite_existing);
    EXPECT_NE(AddPhoto(home / "other" / "假期 p.heic"), id);
    EXPECT_EQ(RowCount(), 2);

    // Once its row is gone, the file can be added again, as a new row.
    ClickInRow(id, L"image-remove");
    RunEventsFor(20);
    const int again = AddPhoto(photo);
    EXPECT_GT(again, id);
    EXPECT_EQ(RowCount(), 2);
}

}  // namespace
