#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "gui_test.h"
#include "platform/ui_thread.h"
#include "ui/ui.h"

namespace {

// Records every notification as "type:sender".
class Recorder : public INotifyUI {
  public:
    void Notify(TNotifyUI& msg) override {
        std::wstring entry =
            msg.sType.str() + L":" + (msg.pSender ? msg.pSender->GetName().str() : L"");
        if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
            if (auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"))) {
                entry += option->GetCheck() ? L"(checked)" : L"(clear)";
            }
        }
        if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
            entry += L"(" + std::to_wstring(msg.wParam) + L"," + std::to_wstring(msg.lParam) + L")";
        }
        seen.push_back(entry);
        if (onNotify) onNotify(msg);
    }
    std::vector<std::wstring> seen;
    std::function<void(TNotifyUI&)> onNotify;
};

constexpr LPCTSTR kRow =
    LR"(
<ListContainerElement height="32" childpadding="4">
  <CheckBox name="imageCheckBox" width="20" selected="true"/>
  <Label name="fileNameLabel" text="a.heic"/>
  <HorizontalLayout width="60">
    <Button name="Image-Remove" text="删除" width="60"/>
  </HorizontalLayout>
</ListContainerElement>)";

class ControlsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { EnsureGuiApp(); }
    void SetUp() override { manager_.AddNotifier(&recorder_); }
    CControlUI* Build(LPCTSTR xml) {
        return CDialogBuilder().Create(xml, nullptr, nullptr, &manager_);
    }

    CPaintManagerUI manager_;
    Recorder recorder_;
    ModalWatchdog watchdog_;
};

TEST_F(ControlsTest, FragmentsBuildAndFindTheirControlsWithoutRegardToCase) {
    std::unique_ptr<CControlUI> row(Build(kRow));
    ASSERT_NE(row, nullptr);
    auto* element =
        static_cast<CListContainerElementUI*>(row->GetInterface(L"ListContainerElement"));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetFixedHeight(), 32);
    CControlUI* remove = element->FindSubControl(L"image-remove");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->GetName(), L"Image-Remove");
    EXPECT_EQ(remove->GetText(), L"删除");
    EXPECT_EQ(element->FindSubControl(L"IMAGECHECKBOX"), element->FindSubControl(L"imageCheckBox"));
    auto* check = static_cast<CCheckBoxUI*>(element->FindSubControl(L"imagecheckbox"));
    EXPECT_TRUE(check->GetCheck());
    EXPECT_EQ(element->FindSubControl(L"missing"), nullptr);
    // Building sends nothing.
    EXPECT_TRUE(recorder_.seen.empty());
    element->SetName(L"item-12");
    EXPECT_EQ(element->FindSubControl(L"ITEM-12"), element);
    remove->SetTag(12);
    EXPECT_EQ(remove->GetTag(), UINT_PTR(12));

    EXPECT_EQ(Build(L"<Window><Nonsense/></Window>"), nullptr);
    EXPECT_EQ(Build(L"<VerticalLayout><Label></VerticalLayout>"), nullptr);
    EXPECT_EQ(Build(L"no-such-layout.xml"), nullptr);
}

TEST_F(ControlsTest, ListAddRemoveItemAtAndRowClicks) {
    std::unique_ptr<CControlUI> root(
        Build(LR"(<VerticalLayout><List name="image-list"/></VerticalLayout>)"));
    auto* list = static_cast<CListUI*>(
        static_cast<CContainerUI*>(root.get())->FindSubControl(L"image-list"));
    ASSERT_NE(list, nullptr);
    std::vector<CControlUI*> rows;
    for (int i = 0; i < 3; ++i) {
        CControlUI* row = Build(kRow);
        row->SetName((L"item-" + std::to_wstring(i)).c_str());
        row->SetTag(static_cast<UINT_PTR>(i));
        ASSERT_TRUE(list->Add(row));
        rows.push_back(row);
    }
    EXPECT_FALSE(list->Add(rows[0]));  // already there
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetItemAt(1), rows[1]);
    EXPECT_EQ(list->GetItemAt(3), nullptr);
    EXPECT_EQ(list->GetItemAt(-1), nullptr);
    EXPECT_EQ(list->FindSubControl(L"item-2"), rows[2]);

    // A press on the row (not on its button) clicks it, then selects it.
    QWidget* window = root->GetWidget();
    window->resize(300, 200);
    window->show();
    ASSERT_TRUE(WaitUntil(
        [&] { return rows[1]->GetWidget()->isVisible() && rows[1]->GetWidget()->height() == 32; }));
    recorder_.seen.clear();
    CControlUI* label = static_cast<CContainerUI*>(rows[1])->FindSubControl(L"fileNameLabel");
    ClickWidget(label->GetWidget());
    ASSERT_EQ(recorder_.seen.size(), 2u);
    EXPECT_EQ(recorder_.seen[0], L"itemclick:item-1");
    EXPECT_EQ(recorder_.seen[1], L"itemselect:image-list(1,-1)");
    EXPECT_EQ(list->GetCurSel(), 1);

    // Removing the row its own button sits in, from inside that button's click.
    recorder_.onNotify = [&](TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender->GetName() == L"Image-Remove") {
            list->Remove(list->FindSubControl(
                (L"item-" + std::to_wstring(msg.pSender->GetParent()->GetParent()->GetTag()))
                    .c_str()));
        }
    };
    ClickWidget(static_cast<CContainerUI*>(rows[1])->FindSubControl(L"image-remove")->GetWidget());
    recorder_.onNotify = nullptr;
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetItemAt(1), rows[2]);
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_TRUE(list->Remove(rows[0]));
    EXPECT_FALSE(list->Remove(rows[0]));
    list->RemoveAll();
    EXPECT_EQ(list->GetCount(), 0);
    WaitUntil([] { return false; }, 30);  // let the removed widgets go
}

// Many rows, changed at both ends and in the middle: the list's order, indices and selection
// agree; the rows near the view are placed (inset, then one row height plus the padding each),
// rows far from it have no widgets, wherever the list has scrolled to.
TEST_F(ControlsTest, ListKeepsOrderAndPlacesOfManyRowsThroughInsertsAndRemovals) {
    std::unique_ptr<CControlUI> root(Build(
        LR"(<VerticalLayout><List name="image-list" inset="0,3,0,0" childpadding="2"/></VerticalLayout>)"));
    auto* list = static_cast<CListUI*>(
        static_cast<CContainerUI*>(root.get())->FindSubControl(L"image-list"));
    ASSERT_NE(list, nullptr);
    std::vector<CControlUI*> expected;
    auto newRow = [&] { return Build(LR"(<ListContainerElement height="10"/>)"); };
    for (int i = 0; i < 200; ++i) {
        expected.push_back(newRow());
        ASSERT_TRUE(list->Add(expected.back()));
    }
    QWidget* window = root->GetWidget();
    window->resize(300, 200);
    window->show();

    auto insertAt = [&](int index) {
        CControlUI* row = newRow();
        ASSERT_TRUE(list->AddAt(row, index));
        expected.insert(expected.begin() + index, row);
    };
    auto removeAt = [&](int index) {
        ASSERT_TRUE(list->RemoveAt(index));
        expected.erase(expected.begin() + index);
    };
    list->SelectItem(150, false, false);
    CControlUI* selected = expected[150];
    insertAt(100);
    insertAt(0);
    insertAt(64);
    insertAt(static_cast<int>(expected.size()));
    removeAt(0);
    removeAt(120);
    removeAt(static_cast<int>(expected.size()) - 1);
    for (int i = 0; i < 70; ++i) removeAt(10);
    // A row taken out but kept gives its widget up and can join a list again.
    CControlUI* kept = expected[5];
    for (int i = 0; i < 5; ++i) removeAt(0);
    ASSERT_TRUE(list->Remove(kept, true));
    expected.erase(expected.begin());
    EXPECT_EQ(kept->GetRealizedWidget(), nullptr);
    EXPECT_EQ(kept->GetParent(), nullptr);
    ASSERT_TRUE(list->AddAt(kept, 0));
    expected.insert(expected.begin(), kept);
    for (int i = 0; i < 70; ++i) insertAt(static_cast<int>(expected.size()));

    ASSERT_EQ(list->GetCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < list->GetCount(); ++i) {
        ASSERT_EQ(list->GetItemAt(i), expected[i]) << i;
        ASSERT_EQ(list->GetItemIndex(expected[i]), i);
    }
    const auto selectedAt =
        std::find(expected.begin(), expected.end(), selected) - expected.begin();
    EXPECT_EQ(list->GetCurSel(), selectedAt);

    // Measured in the scrolled content, so that where the list has scrolled to does not matter.
    QWidget* content = qobject_cast<QScrollArea*>(list->GetWidget())->widget();
    auto yOf = [&](int i) {
        return expected[i]->GetRealizedWidget()->mapTo(content, QPoint(0, 0)).y();
    };
    auto rowsInViewPlaced = [&](int firstInView) {
        for (int i = firstInView; i < firstInView + 16; ++i) {
            QWidget* widget = expected[i]->GetRealizedWidget();
            if (!widget || !widget->isVisible() || widget->height() != 10 || yOf(i) != 3 + 12 * i)
                return false;
        }
        return true;
    };
    const int last = list->GetCount() - 1;
    for (int target : {0, last, last / 2}) {
        list->EnsureVisible(target);
        const int firstInView = std::min(std::max(target - 8, 0), last - 15);
        EXPECT_TRUE(WaitUntil([&] { return rowsInViewPlaced(firstInView); }))
            << "around row " << target;
        // A few screenfuls away (a screen holds about 16 rows), no row has a widget.
        for (int i = 0; i < list->GetCount(); ++i) {
            if (std::abs(i - target) > 60) {
                ASSERT_EQ(expected[i]->GetRealizedWidget(), nullptr) << i;
            }
        }
    }
    EXPECT_EQ(content->height(), 3 + 12 * list->GetCount() - 2);

    list->RemoveAll();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetCurSel(), -1);
    WaitUntil([] { return false; }, 30);
}

// A row that scrolled away and back shows what the program set while it had no widgets, and
// its controls still send their notifications.
TEST_F(ControlsTest, RowKeepsItsStateWhileAwayFromTheView) {
    std::unique_ptr<CControlUI> root(
        Build(LR"(<VerticalLayout><List name="image-list"/></VerticalLayout>)"));
    auto* list = static_cast<CListUI*>(
        static_cast<CContainerUI*>(root.get())->FindSubControl(L"image-list"));
    for (int i = 0; i < 100; ++i) {
        CControlUI* row = Build(kRow);
        row->SetName((L"item-" + std::to_wstring(i)).c_str());
        ASSERT_TRUE(list->Add(row));
    }
    QWidget* window = root->GetWidget();
    window->resize(300, 200);
    window->show();
    auto* row = static_cast<CContainerUI*>(list->GetItemAt(0));
    ASSERT_TRUE(WaitUntil(
        [&] { return row->GetRealizedWidget() && row->GetRealizedWidget()->isVisible(); }));
    list->SelectItem(0, false, false);

    list->EnsureVisible(99);
    ASSERT_TRUE(WaitUntil([&] { return row->GetRealizedWidget() == nullptr; }));
    auto* check = static_cast<CCheckBoxUI*>(row->FindSubControl(L"imageCheckBox"));
    CControlUI* name = row->FindSubControl(L"fileNameLabel");
    CControlUI* remove = row->FindSubControl(L"image-remove");
    recorder_.seen.clear();
    check->SetCheck(false);
    name->SetText(L"b.heic");
    remove->SetVisible(false);
    remove->SetEnabled(false);
    EXPECT_EQ(recorder_.seen, std::vector<std::wstring>{L"selectchanged:imageCheckBox"});
    EXPECT_EQ(check->GetRealizedWidget(), nullptr);

    list->EnsureVisible(0);
    ASSERT_TRUE(WaitUntil(
        [&] { return row->GetRealizedWidget() && row->GetRealizedWidget()->isVisible(); }));
    auto* box = qobject_cast<QCheckBox*>(check->GetRealizedWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(qobject_cast<QLabel*>(name->GetRealizedWidget())->text(), QStringLiteral("b.heic"));
    EXPECT_TRUE(remove->GetRealizedWidget()->isHidden());
    EXPECT_FALSE(remove->GetRealizedWidget()->isEnabled());
    EXPECT_TRUE(row->GetRealizedWidget()->property("selected").toBool());
    EXPECT_EQ(list->GetCurSel(), 0);

    recorder_.seen.clear();
    ClickWidget(box, QPoint(7, box->height() / 2));
    EXPECT_TRUE(check->GetCheck());
    EXPECT_EQ(recorder_.seen, (std::vector<std::wstring>{L"click:imageCheckBox(clear)",
                                                         L"selectchanged:imageCheckBox"}));
    list->RemoveAll();
    WaitUntil([] { return false; }, 30);
}

TEST_F(ControlsTest, CheckBoxClickReadsTheOldStateThenChanges) {
    std::unique_ptr<CControlUI> root(
        Build(LR"(
        <HorizontalLayout>
          <CheckBox name="imageCheckBoxAll" width="120" text="全选"/>
          <Combo name="image-format" width="80"><ListLabelElement text="jpg"/><ListLabelElement text="png"/><ListLabelElement text="bmp"/></Combo>
          <Edit name="account"/>
        </HorizontalLayout>)"));
    auto* container = static_cast<CContainerUI*>(root.get());
    auto* check = static_cast<CCheckBoxUI*>(container->FindSubControl(L"imageCheckBoxAll"));
    auto* combo = static_cast<CComboUI*>(container->FindSubControl(L"image-format"));
    auto* edit = static_cast<CEditUI*>(container->FindSubControl(L"account"));
    root->GetWidget()->resize(400, 40);
    root->GetWidget()->show();
    ASSERT_TRUE(WaitUntil([&] { return check->GetWidget()->width() == 120; }));

    // Near the box, not in the middle of a stretched widget.
    ClickWidget(check->GetWidget(), QPoint(8, check->GetWidget()->height() / 2));
    EXPECT_EQ(recorder_.seen, (std::vector<std::wstring>{L"click:imageCheckBoxAll(clear)",
                                                         L"selectchanged:imageCheckBoxAll"}));
    EXPECT_TRUE(check->GetCheck());
    recorder_.seen.clear();
    check->SetCheck(true);  // no change, no notification
    check->SetCheck(false);
    check->SetCheck(true, false);
    EXPECT_EQ(recorder_.seen, (std::vector<std::wstring>{L"selectchanged:imageCheckBoxAll"}));

    EXPECT_EQ(combo->GetCount(), 3);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(combo->GetText(), L"jpg");
    edit->SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return edit->IsFocused(); }) ||
                !root->GetWidget()->isActiveWindow());
    recorder_.seen.clear();
    EXPECT_TRUE(combo->SelectItem(2));
    EXPECT_FALSE(combo->SelectItem(3));
    EXPECT_EQ(combo->GetText(), L"bmp");
    EXPECT_EQ(recorder_.seen, (std::vector<std::wstring>{L"itemselect:image-format(2,0)"}));
    EXPECT_FALSE(combo->GetWidget()->hasFocus());

    edit->SetText(L"13800000000");
    EXPECT_EQ(edit->GetText(), L"13800000000");
}

TEST_F(ControlsTest, AWorkerChangesControlsThroughTheUiThread) {
    std::unique_ptr<CControlUI> root(
        Build(LR"(
        <VerticalLayout><Label name="download-text" text="0%"/><Slider name="download-slider"/></VerticalLayout>)"));
    auto* container = static_cast<CContainerUI*>(root.get());
    auto* slider = static_cast<CSliderUI*>(container->FindSubControl(L"download-slider"));
    CControlUI* text = container->FindSubControl(L"download-text");
    std::atomic<bool> done{false};
    // A download's way: progress is posted, the last step waits until it has been shown.
    std::thread worker([&] {
        for (int percent = 1; percent <= 100; ++percent) {
            RunOnUiThread([=] {
                CDuiString shown;
                shown.Format(L"%d%%", percent);
                text->SetText(shown);
                slider->SetValue(percent);
            });
        }
        EXPECT_TRUE(RunOnUiThreadAndWait([&] { text->SetVisible(false); }));
        done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(text->GetText(), L"100%");
    EXPECT_EQ(slider->GetValue(), 100);
    EXPECT_FALSE(text->IsVisible());
    slider->SetValue(500);  // clamped to the range
    EXPECT_EQ(slider->GetValue(), 100);
#if !defined(NDEBUG) || defined(PALOMARIX_CHECK_UI_THREAD)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([&] { text->SetTag(1); }).join(), "off the UI thread");
#endif
}

TEST(DuiStringTest, FormatsCompareAndConcatenate) {
    CDuiString s;
    s.Format(L"item-%d", 12);
    EXPECT_EQ(s, L"item-12");
    // %s takes wide text, as the program's formats are written.
    s.Format(L"%s/%s: %d%%", L"文件夹", L"a.heic", 42);
    EXPECT_EQ(s, L"文件夹/a.heic: 42%");
    s.Format(L"%hs", "narrow");
    EXPECT_EQ(s, L"narrow");
    std::wstring longText(5000, L'x');
    s.Format(L"%s!", longText.c_str());
    EXPECT_EQ(s.GetLength(), 5001);

    CDuiString a(L"Jpg");
    EXPECT_EQ(a.CompareNoCase(L"JPG"), 0);
    EXPECT_NE(a, L"jpg");
    EXPECT_TRUE(CDuiString(L"").IsEmpty());
    EXPECT_EQ(a + L"/" + CDuiString(L"b"), L"Jpg/b");
    EXPECT_EQ(CDuiString(L"a.b.heic").Mid(CDuiString(L"a.b.heic").ReverseFind(L'.') + 1), L"heic");
    CDuiString path(L"C:\\x\\y");
    EXPECT_EQ(path.Replace(L"\\", L"/"), 2);
    EXPECT_EQ(path, L"C:/x/y");
}

}  // namespace

// Random changes of every kind the program makes (rows added, removed, kept and put back,
// hidden, checked, selected, scrolled to), with the event loop running now and then: afterwards
// every row shown on screen sits exactly where the rows before it put it, and the list is as tall
// as all of them.
TEST_F(ControlsTest, ListPlacesRowsRightAfterRandomChanges) {
    std::unique_ptr<CControlUI> root(Build(
        LR"(<VerticalLayout><List name="image-list" inset="2,3,4,5" childpadding="1"/></VerticalLayout>)"));
    auto* list = static_cast<CListUI*>(
        static_cast<CContainerUI*>(root.get())->FindSubControl(L"image-list"));
    QWidget* window = root->GetWidget();
    window->resize(300, 200);
    window->show();
    // This seed once left a row in view without its widget (focus leaving a released row
    // scrolled the view while the rows were being placed).
    std::mt19937 random(3);
    auto pick = [&](int count) {
        return static_cast<int>(random() % static_cast<unsigned>(count));
    };
    std::vector<std::unique_ptr<CControlUI>> kept;
    for (int step = 0; step < 600; ++step) {
        const int count = list->GetCount();
        const int action = pick(8);
        if (action <= 1 || count == 0) {
            for (int k = 0; k < 4; ++k) list->AddAt(Build(kRow), pick(list->GetCount() + 1));
            continue;
        }
        auto* row = static_cast<CContainerUI*>(list->GetItemAt(pick(count)));
        switch (action) {
            case 2:
                list->Remove(row);
                break;
            case 3:
                list->EnsureVisible(list->GetItemIndex(row));
                break;
            case 4:
                list->SelectItem(list->GetItemIndex(row), pick(2) == 0);
                break;
            case 5:
                row->SetVisible(pick(3) != 0);
                break;
            case 6:
                static_cast<CCheckBoxUI*>(row->FindSubControl(L"imageCheckBox"))
                    ->SetCheck(pick(2) == 0);
                break;
            default:
                if (kept.size() < 3) {
                    ASSERT_TRUE(list->Remove(row, true));
                    kept.emplace_back(row);
                } else {
                    ASSERT_TRUE(list->AddAt(kept.back().release(), pick(count + 1)));
                    kept.pop_back();
                }
        }
        if (step % 25 == 0) WaitUntil([] { return false; }, 1);
    }
    WaitUntil([] { return false; }, 30);

    auto* area = qobject_cast<QScrollArea*>(list->GetWidget());
    QWidget* content = area->widget();
    const int viewTop = area->verticalScrollBar()->value();
    const int viewBottom = viewTop + area->viewport()->height();
    int y = 3, shown = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        CControlUI* row = list->GetItemAt(i);
        if (!row->IsVisible()) continue;
        if (shown++) y += 1;
        QWidget* widget = row->GetRealizedWidget();
        if (y < viewBottom && y + 32 > viewTop) {
            ASSERT_TRUE(widget && widget->isVisible())
                << "row " << i << " is in view but not shown";
        }
        if (widget && widget->isVisible()) {
            ASSERT_EQ(widget->parentWidget(), content) << i;
            ASSERT_EQ(widget->geometry(), QRect(2, y, content->width() - 6, 32)) << i;
        }
        y += 32;
    }
    EXPECT_EQ(content->minimumHeight(), y + 5);
    list->RemoveAll();
    WaitUntil([] { return false; }, 30);
}
