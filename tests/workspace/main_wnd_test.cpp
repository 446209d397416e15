// The main window driven as a user drives it: rows, the batch, prompts, settings, folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "common/settings_store.h"
#include "common/text_convert.h"
#include "main_window_fixture.h"
#include "platform/window_widget.h"

namespace fs = std::filesystem;

namespace {

// Task ids are handed out in order from 0, so adding these in list order gives ids 0 to 4 that
// match the digit in each name. The tests rely on this to find each row's output, e.g. id 3 writes
// p3.jpg, or p3.png after a format change.
const std::vector<std::pair<std::string, std::string>> kFivePhotos = {
    {"camera/nikon_300x200_nclx.heic", "p0.heic"},
    {"transform/rainbow_451x461_clap.heic", "p1.heic"},
    {"alpha/with-alpha-512x512.heic", "p2.heic"},
    {"multi/overlay_1000x680_iovl.heic", "p3.heic"},
    {"chroma/blue_444.heic", "p4.heic"},
};

// rfind starting at position 0 can only match at position 0. So "idleTask..." against the prefix
// "idleTask" gives 0, and any line where the prefix sits later gives npos.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Answers the folder browser with `folder`, typed into its name field.
std::function<void(QWidget*)> ChooseFolder(const fs::path& folder) {
    // The folder is captured by value because the answer runs later, when the dialog opens, long
    // after ChooseFolder has returned.
    return [folder](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        // ASSERT_NE inside a void lambda records the failure and returns from the lambda only. A
        // modal that is not a file dialog is then left unanswered, and the test's own wait fails.
        ASSERT_NE(dialog, nullptr);
        // The path is typed into the dialog's name field and then accepted, so the dialog's own
        // accept handling turns it into the chosen folder, as a user's typing and Enter would.
        dialog->findChild<QLineEdit*>("fileNameEdit")
            ->setText(QString::fromStdString(folder.string()));
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

// Click returns once start has been handled. The start button is already swapped for a disabled
// processing button before any job can end.
TEST_F(MainWindowTest, FiveCheckedRowsRunThreeAtATimeUntilTheStartButtonReturns) {
    Open();
    for (const fs::path& photo : Photos(kFivePhotos)) AddPhoto(photo);
    Click(L"image-convert-start-btn");
    EXPECT_FALSE(Control(L"image-convert-start-btn")->IsVisible());
    EXPECT_TRUE(Control(L"image-convert-processing-btn")->IsVisible());
    EXPECT_FALSE(Control(L"image-convert-processing-btn")->IsMouseEnabled());
    ASSERT_TRUE(WaitForBatchEnd());

    // A job starts with "idleTaskImageList" and is retired with "busyTaskImageList".
    int running = 0, most = 0, startsBeforeFirstEnd = -1, started = 0;
    std::string lastSize;
    for (const std::string& line : Lines()) {
        if (StartsWith(line, "idleTaskImageList task_id: ")) {
            ++started;
            most = std::max(most, ++running);
        } else if (StartsWith(line, "busyTaskImageList task_id: ")) {
            // Only the first retirement fills this in. With three places the lines run start,
            // start, start, retire, so the value is 3.
            if (startsBeforeFirstEnd < 0) startsBeforeFirstEnd = started;
            --running;
        } else if (StartsWith(line, "ImageConvert,size: ")) {
            lastSize = line;
        }
    }
    EXPECT_EQ(started, 5);
    EXPECT_EQ(startsBeforeFirstEnd, 3) << "three start at once; the fourth waits for an end";
    EXPECT_EQ(most, 3);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(lastSize, "ImageConvert,size: 0,0\n");

    EXPECT_FALSE(Control(L"image-convert-processing-btn")->IsVisible());
    // Once hidden again, the processing button keeps its last progress text, which counts all five
    // jobs.
    EXPECT_EQ(Control(L"image-convert-processing-btn")->GetText(), CDuiString(L"正在转换 5/5"));
    for (int id = 0; id < 5; ++id) {
        EXPECT_TRUE(VisibleInRow(id, L"status-sucess")) << id;
        EXPECT_FALSE(VisibleInRow(id, L"status-processing")) << id;
        // Each output keeps the source's stem, takes the default jpg extension, and lands in the
        // default output folder below the temporary home.
        EXPECT_TRUE(fs::is_regular_file(outputFolder / ("p" + std::to_string(id) + ".jpg"))) << id;
    }
}

TEST_F(MainWindowTest, StartPromptsWhenTheListIsEmptyOrNothingIsChecked) {
    Open();
    // Answers are queued before the click because the click opens a modal dialog that must be
    // answered before the click can return.
    AnswerSkinDialog(L"msgConfirm");
    Click(L"image-convert-start-btn");
    ASSERT_TRUE(WaitForAnswers());

    const auto photos = Photos({kFivePhotos[0], kFivePhotos[1]});
    for (const fs::path& photo : photos) AddPhoto(photo);
    // Rows are added already checked, so clicking both boxes leaves nothing checked. That gives
    // the second prompt rather than a start.
    ClickInRow(0, L"imageCheckBox");
    ClickInRow(1, L"imageCheckBox");
    AnswerSkinDialog(L"msgConfirm");
    Click(L"image-convert-start-btn");
    ASSERT_TRUE(WaitForAnswers());

    EXPECT_EQ(dialogTexts, (std::vector<QString>{"请先添加heic文件!", "请先勾选要转换的文件!"}));
    RunEventsFor(50);
    // An empty trace shows no job reached the queue after either prompt.
    EXPECT_TRUE(Lines().empty()) << "nothing was started";
    EXPECT_TRUE(Control(L"image-convert-start-btn")->IsVisible());
}

// Ids are never reused. Once rows 0 to 2 are removed, the next photo gets id 3, its row is named
// item-3 with tag 3, and it starts checked like every new row.
TEST_F(MainWindowTest, TaskIdsKeepCountingAfterRemovals) {
    Open();
    const auto photos = Photos({kFivePhotos[0], kFivePhotos[1], kFivePhotos[2]});
    EXPECT_EQ(AddPhoto(photos[0]), 0);
    EXPECT_EQ(AddPhoto(photos[1]), 1);
    EXPECT_EQ(AddPhoto(photos[2]), 2);
    Click(L"image-remove-all");
    RunEventsFor(20);
    EXPECT_EQ(RowCount(), 0);
    EXPECT_EQ(AddPhoto(photos[0]), 3);
    ASSERT_EQ(RowCount(), 1);
    EXPECT_NE(Control(L"item-3"), nullptr);
    EXPECT_EQ(Control(L"item-3")->GetTag(), 3u);
    EXPECT_TRUE(RowChecked(3));
}

// Jobs 0 to 2 must come out as jpg and jobs 3 and 4 as png. The fourth job can start only after a
// retirement that the UI thread handles, and the blocking wait keeps that thread from running
// events until SelectItem has run.
TEST_F(MainWindowTest, FormatChangedDuringABatchAppliesToTasksNotYetStarted) {
    Open();
    for (const fs::path& photo : Photos(kFivePhotos)) AddPhoto(photo);
    Click(L"image-convert-start-btn");
    // The first three start without the UI thread; the fourth needs a retired job, which needs
    // the UI thread, which is held here until the format is changed.
    ASSERT_TRUE(WaitForLinesBlocking("idleTaskImageList", 3));
    auto* format = dynamic_cast<CComboUI*>(Control(L"image-format"));
    ASSERT_NE(format, nullptr);
    format->SelectItem(1);  // "png", as the user picks it
    ASSERT_TRUE(WaitForBatchEnd());

    for (int id = 0; id < 5; ++id) {
        const std::string base = "p" + std::to_string(id);
        const bool startedBefore = id < 3;
        EXPECT_EQ(fs::exists(outputFolder / (base + ".jpg")), startedBefore) << id;
        EXPECT_EQ(fs::exists(outputFolder / (base + ".png")), !startedBefore) << id;
    }
    // Picking a format also saves it to the settings store.
    EXPECT_EQ(ReadSetting(kImageFormatKey), L"png");
}

// A file made from an empty corpus entry fails. Only the succeeded row shows a preview control,
// and nothing shows one before the batch.
TEST_F(MainWindowTest, PreviewOpensOnlyASucceededRowsOutput) {
    Open();
    const auto photos = Photos({kFivePhotos[0], {"invalid/empty.heic", "broken.heic"}});
    AddPhoto(photos[0]);
    AddPhoto(photos[1]);
    EXPECT_FALSE(VisibleInRow(0, L"preview"));
    Click(L"image-convert-start-btn");
    ASSERT_TRUE(WaitForBatchEnd());

    EXPECT_TRUE(VisibleInRow(0, L"status-sucess"));
    EXPECT_TRUE(VisibleInRow(0, L"preview"));
    EXPECT_TRUE(VisibleInRow(1, L"status-failed"));
    EXPECT_FALSE(VisibleInRow(1, L"status-sucess"));
    EXPECT_FALSE(VisibleInRow(1, L"preview"));

    ClickInRow(0, L"preview");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "file://" + (outputFolder / "p0.jpg").string());

    // The written file is gone by now: the desktop is not asked, the user is told.
    fs::remove(outputFolder / "p0.jpg");
    AnswerSkinDialog(L"msgConfirm");
    ClickInRow(0, L"preview");
    ASSERT_TRUE(WaitForAnswers());
    EXPECT_EQ(dialogTexts, std::vector<QString>{"图片预览失败!"});
    EXPECT_EQ(opened.size(), 1u);
}

// The stalled photo keeps its job running, so the window stays converting while removals are
// tried.
TEST_F(MainWindowTest, RowsCannotBeRemovedWhileConvertingButCanBeAdded) {
    Open();
    AddPhoto(StalledPhoto("stalled.heic"));
    AddPhoto(Photos({kFivePhotos[1]})[0]);
    Click(L"image-convert-start-btn");
    // The blocking wait returns only after the stalled job is in the busy list. This ensures the
    // removals below really meet a running batch.
    ASSERT_TRUE(WaitForConvertingBlocking());

    AnswerSkinDialog(L"msgConfirm");
    ClickInRow(0, L"image-remove");
    ASSERT_TRUE(WaitForAnswers());
    AnswerSkinDialog(L"msgConfirm");
    Click(L"image-remove-all");
    ASSERT_TRUE(WaitForAnswers());
    EXPECT_EQ(dialogTexts, (std::vector<QString>{"当前任务正在转换中!", "当前任务正在转换中!"}));
    EXPECT_EQ(RowCount(), 2);

    // A row added mid-batch takes the next id, 2, and is not part of the running batch.
    EXPECT_EQ(AddPhoto(Photos({{kFivePhotos[1].first, "later.heic"}})[0]), 2);
    EXPECT_EQ(RowCount(), 3);
    ReleaseStalledPhotos();
    ASSERT_TRUE(WaitForBatchEnd());
    // After release, the stalled file still does not decode, so its row ends failed. Row 1
    // converts normally.
    EXPECT_TRUE(VisibleInRow(0, L"status-failed"));
    EXPECT_TRUE(VisibleInRow(1, L"status-sucess"));
    EXPECT_FALSE(VisibleInRow(2, L"status-sucess")) << "a row added during a batch waits";

    // Once the batch is over, removal works again.
    ClickInRow(2, L"image-remove");
    // Events are run briefly so the removal takes effect before the rows are counted.
    RunEventsFor(20);
    EXPECT_EQ(RowCount(), 2);
    EXPECT_EQ(Control(L"item-2"), nullptr);
}

// The header box mirrors the rows: every row checked gives Checked, some checked gives
// PartiallyChecked, and none or an empty list gives Unchecked.
TEST_F(MainWindowTest, HeaderCheckBoxFollowsTheRowsAndChecksOrClearsThemAll) {
    Open();
    auto* header = dynamic_cast<CCheckBoxUI*>(Control(L"imageCheckBoxAll"));
    ASSERT_NE(header, nullptr);
    // checked, partial, clear
    auto shows = [header] {
        // The tri-state is read from the Qt check box behind the skin control. If the widget is
        // not a QCheckBox, -1 is returned, and it fails every comparison.
        const auto* box = qobject_cast<const QCheckBox*>(header->GetWidget());
        return box ? box->checkState() : Qt::CheckState(-1);
    };
    EXPECT_EQ(shows(), Qt::Unchecked) << "an empty list has nothing checked";

    for (const fs::path& photo : Photos({kFivePhotos[0], kFivePhotos[1], kFivePhotos[2]})) {
        AddPhoto(photo);
    }
    EXPECT_EQ(shows(), Qt::Checked);
    EXPECT_TRUE(header->GetCheck());
    ClickInRow(1, L"imageCheckBox");
    ASSERT_FALSE(RowChecked(1));
    EXPECT_EQ(shows(), Qt::PartiallyChecked);
    // GetCheck reads true only when fully checked. The partial state reads false, which is why the
    // next header click checks every row.
    EXPECT_FALSE(header->GetCheck());

    Click(L"imageCheckBoxAll");  // partial reads clear: every row gets checked
    for (int id = 0; id < 3; ++id) EXPECT_TRUE(RowChecked(id)) << id;
    EXPECT_EQ(shows(), Qt::Checked);
    Click(L"imageCheckBoxAll");  // checked -> clear: every row follows
    for (int id = 0; id < 3; ++id) EXPECT_FALSE(RowChecked(id)) << id;
    EXPECT_EQ(shows(), Qt::Unchecked);
    ClickInRow(2, L"imageCheckBox");
    EXPECT_EQ(shows(), Qt::PartiallyChecked);
    Click(L"imageCheckBoxAll");
    for (int id = 0; id < 3; ++id) EXPECT_TRUE(RowChecked(id)) << id;

    // A checked row added to a list with clear rows makes it partial.
    ClickInRow(0, L"imageCheckBox");
    ClickInRow(1, L"imageCheckBox");
    ClickInRow(2, L"imageCheckBox");
    EXPECT_EQ(shows(), Qt::Unchecked);
    // New rows arrive checked, so one checked row among four clear ones makes the header partial.
    AddPhoto(Photos({kFivePhotos[3]})[0]);
    EXPECT_EQ(shows(), Qt::PartiallyChecked);
}

// Remove-all removes only the checked rows. With row 1 unchecked, only item-1 remains. With no row
// checked, or an empty list, it prompts and removes nothing.
TEST_F(MainWindowTest, RemoveAllTakesTheCheckedRowsAndAsksForAChoiceWhenNoneIs) {
    Open();
    AnswerSkinDialog(L"msgConfirm");
    Click(L"image-remove-all");
    ASSERT_TRUE(WaitForAnswers());

    for (const fs::path& photo : Photos({kFivePhotos[0], kFivePhotos[1], kFivePhotos[2]})) {
        AddPhoto(photo);
    }
    ClickInRow(1, L"imageCheckBox");
    Click(L"image-remove-all");
    RunEventsFor(20);
    ASSERT_EQ(RowCount(), 1);
    EXPECT_NE(Control(L"item-1"), nullptr);

    AnswerSkinDialog(L"msgConfirm");
    Click(L"image-remove-all");
    ASSERT_TRUE(WaitForAnswers());
    EXPECT_EQ(RowCount(), 1);
    EXPECT_EQ(dialogTexts,
              (std::vector<QString>{"请先勾选要删除的文件!", "请先勾选要删除的文件!"}));
}

TEST_F(MainWindowTest, SettingsAreRestoredFromTheStore) {
    struct Case {
        std::vector<std::pair<const wchar_t*, const wchar_t*>> stored;
        const wchar_t* format;
        const wchar_t* quality;
        bool exif;
    };
    const Case cases[] = {
        {{}, L"jpg", L"90", true},
        {{{kImageFormatKey, L"png"}, {kImageQualityKey, L"70"}, {kImageExifKey, L"0"}},
         L"png",
         L"70",
         false},
        {{{kImageFormatKey, L"bmp"}, {kImageQualityKey, L"100"}}, L"bmp", L"100", true},
        // Values that are no item leave the layout's choice; only "1" keeps Exif.
        {{{kImageFormatKey, L"gif"}, {kImageQualityKey, L"95"}, {kImageExifKey, L"yes"}},
         L"jpg",
         L"90",
         false},
    };
    // Each case deletes the ini file, writes only its own keys, opens a fresh window, checks the
    // three controls and closes it. Stored values are therefore never carried from one case to the
    // next.
    for (const Case& c : cases) {
        fs::remove(WideToAnsi(GetConfigureIniPath()));
        for (const auto& [key, value] : c.stored) WriteSetting(key, value);
        Open();
        EXPECT_EQ(Control(L"image-format")->GetText(), CDuiString(c.format));
        EXPECT_EQ(Control(L"image-quality")->GetText(), CDuiString(c.quality));
        EXPECT_EQ(dynamic_cast<CCheckBoxUI*>(Control(L"image-exif"))->GetCheck(), c.exif);
        // Only the empty store shows that restoring writes no file and that the default output
        // folder is made at start-up.
        if (c.stored.empty()) {
            EXPECT_FALSE(fs::exists(WideToAnsi(GetConfigureIniPath())))
                << "restoring writes nothing";
            EXPECT_EQ(Control(L"output-dir-path")->GetText(), CDuiString(outputFolder.wstring()));
            EXPECT_TRUE(fs::is_directory(outputFolder));
        }
        CloseWindow();
    }
    // The next choice overwrites a stored value that was no item.
    EXPECT_EQ(ReadSetting(kImageQualityKey), L"95");
    Open();
    dynamic_cast<CComboUI*>(Control(L"image-quality"))->SelectItem(4);
    dynamic_cast<CCheckBoxUI*>(Control(L"image-exif"))->SetCheck(true);
    EXPECT_EQ(ReadSetting(kImageQualityKey), L"50");
    EXPECT_EQ(ReadSetting(kImageExifKey), L"1");
}

TEST_F(MainWindowTest, OutputFolderIsTakenOnlyWhenFilesCanBeWrittenThere) {
    Open();
    const CDuiString before = Control(L"output-dir-path")->GetText();
    // Nobody, root included, can create files in /proc.
    Answer(ChooseFolder("/proc"));
    AnswerSkinDialog(L"msgConfirm");
    Click(L"choose-dir-btn");
    ASSERT_TRUE(WaitForAnswers());
    // Two dialogs open in turn, first the folder browser and then the skin prompt. The prompt's
    // text is at index 1, and the output setting stays unset.
    ASSERT_EQ(dialogTexts.size(), 2u);
    EXPECT_EQ(dialogTexts[1], "该目录没有写入权限!");
    EXPECT_EQ(Control(L"output-dir-path")->GetText(), before);
    EXPECT_EQ(ReadSetting(kOutputDirKey), L"");

    const fs::path chosen = home / "converted";
    fs::create_directories(chosen);
    Answer(ChooseFolder(chosen));
    Click(L"choose-dir-btn");
    ASSERT_TRUE(WaitForAnswers());
    EXPECT_EQ(Control(L"output-dir-path")->GetText(), CDuiString(chosen.wstring()));
    EXPECT_EQ(ReadSetting(kOutputDirKey), chosen.wstring());
    // The chosen folder must still be empty after the write check, because the probe removes what
    // it wrote.
    EXPECT_TRUE(fs::is_empty(chosen)) << "the write test leaves nothing behind";

    // The next batch writes there, and "open" opens it.
    AddPhoto(Photos({kFivePhotos[0]})[0]);
    Click(L"image-convert-start-btn");
    ASSERT_TRUE(WaitForBatchEnd());
    EXPECT_TRUE(fs::exists(chosen / "p0.jpg"));
    Click(L"open-dir-btn");
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), "file://" + chosen.string());

    // The folder is opened from the setting too, made again when it went missing meanwhile.
    fs::remove_all(chosen);
    opened.clear();
    // The posted message opens the folder named by the stored setting. It re-creates the folder
    // first, since it was removed just above.
    PostMessageW(hwnd, WM_OPEN_OUTPUT_DIR, 0, 0);
    ASSERT_TRUE(WaitUntil([this] { return !opened.empty(); }));
    EXPECT_EQ(opened.back(), "file://" + chosen.string());
    EXPECT_TRUE(fs::is_directory(chosen));
}

TEST_F(MainWindowTest, ClosingWhileConvertingAsksFirst) {
    Open();
    AddPhoto(StalledPhoto("stalled.heic"));
    for (const fs::path& photo : Photos({kFivePhotos[0], kFivePhotos[1]})) AddPhoto(photo);
    Click(L"image-convert-start-btn");
    ASSERT_TRUE(WaitForConvertingBlocking());

    // Cancelling the prompt keeps both the window and its running conversion.
    AnswerSkinDialog(L"msgCancel");
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitForAnswers());
    RunEventsFor(50);
    EXPECT_TRUE(WindowAlive());
    EXPECT_TRUE(window->IsConverting());

    // The menu's quit asks the same. Confirmed, the window goes while the stalled job still
    // runs; its reports to the window that is gone are dropped.
    AnswerSkinDialog(L"msgConfirm");
    PostMessageW(hwnd, WM_MENU_QUIT, 0, 0);
    ASSERT_TRUE(WaitForAnswers());
    EXPECT_TRUE(WaitUntil([this] { return !WindowAlive(); }));
    EXPECT_EQ(dialogTexts,
              (std::vector<QString>{"正在转换中,确定要退出吗?", "正在转换中,确定要退出吗?"}));
    // The stalled job is released while the test still runs events, so its late reports arrive
    // after the window is gone and are dropped.
    ReleaseStalledPhotos();
    RunEventsFor(300);
}

TEST_F(MainWindowTest, ClosingWhenIdleAsksNothing) {
    Open();
    AddPhoto(Photos({kFivePhotos[0]})[0]);
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    // Closing an idle window asks nothing, even with rows in the list.
    EXPECT_TRUE(WaitUntil([this] { return !WindowAlive(); }));
    EXPECT_TRUE(dialogTexts.empty());
}

TEST_F(MainWindowTest, AddingFromTheDialogsAndByDropping) {
    Open();
    const fs::path folder = home / "mixed";
    // The folder holds a subfolder named like a photo and five 5-byte files. The size of "12345"
    // is what fileSize must report.
    fs::create_directories(folder / "sub.heic");
    for (const char* name : {"a.heic", "b.HEIF", "c.Heic", "d.jpg", "e"}) {
        std::ofstream(folder / name) << "12345";
    }
    // Files: the dialog's order, the real sizes.
    Answer([folder](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(QString::fromStdString(folder.string()));
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("a.heic");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    Click(L"add-image-file");
    ASSERT_TRUE(WaitForAnswers());
    ASSERT_EQ(RowCount(), 1);
    EXPECT_NE(ControlIn(hwnd, L"item-0"), nullptr);
    auto item = window->Queue()->Item(0);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->sourcePath, (folder / "a.heic").wstring());
    EXPECT_EQ(item->fileSize, 5);

    // A folder: the exact four extensions, the folder named like a photo too; a.heic is in the
    // list already.
    Answer(ChooseFolder(folder));
    Click(L"add-image-dir-info");
    ASSERT_TRUE(WaitForAnswers());
    ASSERT_EQ(RowCount(), 3);
    std::vector<std::wstring> names;
    for (int id = 1; id <= 2; ++id) names.push_back(window->Queue()->Item(id)->fileName);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"b.HEIF", L"sub.heic"}));

    // Dropped: a file of any-case extension, a file of another kind (left out) and the folder.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((folder / "c.Heic").string())),
                  QUrl::fromLocalFile(QString::fromStdString((folder / "d.jpg").string())),
                  QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    // The enter event is sent first and must be accepted, as in a real drag, before the drop is
    // delivered to the window's widget.
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(WindowWidget(hwnd), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QApplication::sendEvent(WindowWidget(hwnd), &drop);
    // The drop is waited for because its rows may arrive after the event returns. Only c.Heic is
    // new, and d.jpg is rejected by kind.
    ASSERT_TRUE(WaitUntil([this] { return RowCount() == 4; }));
    EXPECT_EQ(window->Queue()->Item(3)->fileName, L"c.Heic");
    RunEventsFor(50);
    EXPECT_EQ(RowCount(), 4) << "the folder's photos are in the list already";
}

// The file picker first starts in the home's Pictures folder. After a folder is added, both add
// pickers start in that folder, and the output picker starts in the output folder and may create
// folders.
TEST_F(MainWindowTest, PickersStartInTheFolderLastAddedFromAndTheOutputFolder) {
    Open();
    std::vector<QString> startedIn;
    bool outputPickerMayMakeFolders = false;
    auto lookAndCancel = [&startedIn](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        startedIn.push_back(dialog->directory().absolutePath());
        dialog->reject();
    };
    Answer(lookAndCancel);
    Click(L"add-image-file");
    ASSERT_TRUE(WaitForAnswers());

    const fs::path photos = Photos({kFivePhotos[0]})[0].parent_path();
    Answer(ChooseFolder(photos));
    Click(L"add-image-dir");
    ASSERT_TRUE(WaitForAnswers());
    Answer(lookAndCancel);
    // Two answers are queued for two clicks. Each click opens one dialog, which takes the next
    // answer in line before a single wait checks that both were used.
    Click(L"add-image-file-info");
    Answer(lookAndCancel);
    Click(L"add-image-dir-info");
    ASSERT_TRUE(WaitForAnswers());

    Answer([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        startedIn.push_back(dialog->directory().absolutePath());
        outputPickerMayMakeFolders = !dialog->testOption(QFileDialog::ReadOnly);
        dialog->reject();
    });
    Click(L"choose-dir-btn");
    ASSERT_TRUE(WaitForAnswers());

    const auto q = [](const fs::path& path) { return QString::fromStdString(path.string()); };
    EXPECT_EQ(startedIn,
              (std::vector<QString>{q(home / "Pictures"), q(photos), q(photos), q(outputFolder)}));
    EXPECT_TRUE(outputPickerMayMakeFolders);
}

}  // namespace
