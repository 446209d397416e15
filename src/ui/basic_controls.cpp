/*
 * Backs the skin's label, text, button, option, check box, edit, rich edit, progress and slider
 * controls with Qt widgets. Each class answers GetClass and GetInterface with its own name before
 * deferring to its base. SetAttribute handles the class's own attribute names and passes the rest
 * up the chain. A control keeps its state in its own fields and pushes it to the widget when one
 * exists; SetUpWidget pushes it again once the widget is made, so setters called earlier still
 * show. Setters run through OnUiThreadOnly, and widget signals come back as SendNotify messages.
 */
#include "ui/basic_controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

#include "platform/ui_thread.h"
#include "ui/notify.h"
#include "ui/resource_manager.h"

namespace {

// A null text becomes an empty QString.
QString Q(LPCTSTR text) {
    return QString::fromWCharArray(text ? text : L"");
}
CDuiString W(const QString& text) {
    return CDuiString(text.toStdWString());
}
// Null is false; only "true" and "1", compared by NamesEqual, count as true.
bool IsTrue(LPCTSTR value) {
    return value && (NamesEqual(value, L"true") || NamesEqual(value, L"1"));
}

// The horizontal and vertical parts are chosen separately, with left and vertical centre as
// defaults. "right" gives AlignRight|AlignVCenter, and "vcenter" gives AlignLeft|AlignVCenter
// because the "center" test skips it. "center top" gives AlignHCenter|AlignTop, and "" gives
// AlignLeft|AlignVCenter.
Qt::Alignment ParseAlign(LPCTSTR align) {
    const QString text = Q(align).toLower();
    Qt::Alignment result;
    if (text.contains("right"))
        result |= Qt::AlignRight;
    else if (text.contains("center") && !text.contains("vcenter"))
        result |= Qt::AlignHCenter;
    else
        result |= Qt::AlignLeft;
    if (text.contains("top"))
        result |= Qt::AlignTop;
    else if (text.contains("bottom"))
        result |= Qt::AlignBottom;
    else
        result |= Qt::AlignVCenter;
    // "center" alone centres both ways.
    if (text == "center") result = Qt::AlignCenter;
    return result;
}

}  // namespace

template <typename Base>
CheckableOwner* SkinCheckable<Base>::Owner() {
    // Null when the control behind this widget is not a CheckableOwner.
    return dynamic_cast<CheckableOwner*>(ControlOfWidget(this));
}

// ---- CLabelUI

CLabelUI::CLabelUI() : CLabelUI(&NewSkinWidget<QLabel>) {}

CLabelUI::CLabelUI(WidgetFactory factory) : CControlUI(factory) {}

LPCTSTR CLabelUI::GetClass() const {
    return L"LabelUI";
}

void* CLabelUI::GetInterface(LPCTSTR name) {
    return NamesEqual(name, L"Label") ? this : CControlUI::GetInterface(name);
}

// Plain text format keeps a label from treating markup in its text as rich text. Alignment and
// wrapping set before the widget existed are held only in the fields, so they are applied here.
void CLabelUI::SetUpWidget(QWidget* widget) {
    CControlUI::SetUpWidget(widget);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(align_);
        label->setWordWrap(wordWrap_);
    }
    ApplyText();
}

void CLabelUI::ApplyText() {
    // Before the widget is realized this does nothing; SetUpWidget calls it once the widget
    // exists.
    if (auto* label = qobject_cast<QLabel*>(GetRealizedWidget()))
        label->setText(Q(text_.GetData()));
}

void CLabelUI::SetTextAlign(LPCTSTR align) {
    OnUiThreadOnly([&] {
        align_ = ParseAlign(align);
        if (alignsByStyle_) {
            // Style-aligned controls keep only the horizontal side as text-align. Anything neither
            // left nor right, such as "center" or "center top", becomes "center".
            LPCTSTR side = align_ & Qt::AlignLeft    ? L"left"
                           : align_ & Qt::AlignRight ? L"right"
                                                     : L"center";
            SetStyleValue(L"", L"text-align", side);
            ApplyStyle();
        } else if (auto* label = qobject_cast<QLabel*>(GetRealizedWidget())) {
            label->setAlignment(align_);
        }
    });
}

void CLabelUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (NamesEqual(name, L"align")) {
        SetTextAlign(value);
    } else if (NamesEqual(name, L"textpadding")) {
        // CSS padding runs top, right, bottom, left: a rect with left 2, top 4, right 6 and bottom
        // 8 gives "4px 6px 8px 2px".
        RECT pad = ParseSkinRect(Q(value));
        OnUiThreadOnly([&] {
            SetStyleValue(L"", L"padding",
                          QStringLiteral("%1px %2px %3px %4px")
                              .arg(pad.top)
                              .arg(pad.right)
                              .arg(pad.bottom)
                              .arg(pad.left)
                              .toStdWString());
            ApplyStyle();
        });
    } else if (NamesEqual(name, L"wordbreak") || NamesEqual(name, L"multiline")) {
        // Both attribute names set the same wrapping flag.
        OnUiThreadOnly([&] {
            wordWrap_ = IsTrue(value);
            if (auto* label = qobject_cast<QLabel*>(GetRealizedWidget()))
                label->setWordWrap(wordWrap_);
        });
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

// ---- CTextUI

CTextUI::CTextUI() {
    // Unlike a label, a text control wraps and sits at the top left by default.
    wordWrap_ = true;
    align_ = Qt::AlignLeft | Qt::AlignTop;
}

LPCTSTR CTextUI::GetClass() const {
    return L"TextUI";
}

void* CTextUI::GetInterface(LPCTSTR name) {
    return NamesEqual(name, L"Text") ? this : CLabelUI::GetInterface(name);
}

// ---- CButtonUI

CButtonUI::CButtonUI() : CButtonUI(&NewSkinWidget<SkinButton>) {}

CButtonUI::CButtonUI(WidgetFactory factory) : CLabelUI(factory) {
    // Makes SetTextAlign set text-align in the style instead of calling QLabel::setAlignment.
    alignsByStyle_ = true;
}

LPCTSTR CButtonUI::GetClass() const {
    return L"ButtonUI";
}

void* CButtonUI::GetInterface(LPCTSTR name) {
    return NamesEqual(name, L"Button") ? this : CLabelUI::GetInterface(name);
}

void CButtonUI::SetUpWidget(QWidget* widget) {
    CLabelUI::SetUpWidget(widget);
    // The widget must be a QAbstractButton. The connection uses the widget as its context, so it
    // ends when the widget is destroyed.
    QObject::connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::clicked, widget,
                     [this] { SendNotify(DUI_MSGTYPE_CLICK); });
}

void CButtonUI::ApplyText() {
    // A button shows its text through QAbstractButton::setText, since its widget is not a QLabel.
    if (auto* button = qobject_cast<QAbstractButton*>(GetRealizedWidget()))
        button->setText(Q(text_.GetData()));
}

// ---- COptionUI

COptionUI::COptionUI() : COptionUI(&NewSkinWidget<SkinCheckable<QPushButton>>) {}

COptionUI::COptionUI(WidgetFactory factory) : CButtonUI(factory) {}

LPCTSTR COptionUI::GetClass() const {
    return L"OptionUI";
}

void* COptionUI::GetInterface(LPCTSTR name) {
    return NamesEqual(name, L"Option") ? this : CButtonUI::GetInterface(name);
}

QAbstractButton* COptionUI::Button() const {
    return qobject_cast<QAbstractButton*>(GetRealizedWidget());
}

void COptionUI::SetUpWidget(QWidget* widget) {
    // Its clicks come through BeforeToggle and AfterClick, not as a plain button's.
    CLabelUI::SetUpWidget(widget);
    auto* button = static_cast<QAbstractButton*>(widget);
    // The stored state is set before toggled is connected, so realizing the widget raises no
    // selection notification.
    button->setChecked(checked_);
    QObject::connect(button, &QAbstractButton::toggled, button,
                     [this](bool checked) { Toggled(checked); });
}

bool COptionUI::IsSelected() const {
    return OnUiThreadOnly([&] { return checked_; });
}

void COptionUI::Selected(bool selected, bool triggerEvent) {
    OnUiThreadOnly([&] {
        // An unchanged state means no widget update and no notification.
        if (selected == checked_) return;
        // quietToggle_ stays set for the whole synchronous setChecked call. When triggerEvent is
        // false, Toggled, reached through the toggled signal, updates checked_ without sending
        // SELECTCHANGED; the flag is cleared afterwards.
        quietToggle_ = !triggerEvent;
        // The widget reports the change through its signal.
        if (QAbstractButton* button = Button()) button->setChecked(selected);
        // No signal when the widget showed that state already (a partial check box does).
        if (checked_ != selected) Toggled(selected);
        quietToggle_ = false;
    });
}

void COptionUI::Toggled(bool checked) {
    // checked_ changes here whether the change came from the widget's signal or from Selected.
    checked_ = checked;
    if (!quietToggle_) SendNotify(DUI_MSGTYPE_SELECTCHANGED);
}
void COptionUI::BeforeToggle() {
    // clickSent_ tells AfterClick that this click has already been sent.
    clickSent_ = true;
    SendNotify(DUI_MSGTYPE_CLICK);
}

void COptionUI::AfterClick() {
    // A click that changed nothing (no toggle happened) still counts as a click.
    if (!clickSent_) SendNotify(DUI_MSGTYPE_CLICK);
    // Cleared so that the next click starts afresh.
    clickSent_ = false;
}

void COptionUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (NamesEqual(name, L"selected"))
        Selected(IsTrue(value));
    else
        CButtonUI::SetAttribute(name, value);
}

// ---- CCheckBoxUI

CCheckBoxUI::CCheckBoxUI() : COptionUI(&NewSkinWidget<SkinCheckable<QCheckBox>>) {}

LPCTSTR CCheckBoxUI::GetClass() const {
    return L"CheckBoxUI";
}

void* CCheckBoxUI::GetInterface(LPCTSTR name) {
    return NamesEqual(name, L"CheckBox") ? this : COptionUI::GetInterface(name);
}

void CCheckBoxUI::SetPartialCheck(bool partial) {
    OnUiThreadOnly([&] {
        // The selection is cleared without a notification, so entering the partial state leaves
        // checked_ false.
        if (partial) Selected(false, false);
        partial_ = partial;
        ShowState();
    });
}

bool CCheckBoxUI::IsPartialCheck() const {
    return OnUiThreadOnly([&] { return partial_; });
}

void CCheckBoxUI::SetUpWidget(QWidget* widget) {
    COptionUI::SetUpWidget(widget);
    // ShowState runs after the base has set the widget's checked state, so the partial state wins
    // on a new widget.
    ShowState();
}

void CCheckBoxUI::BeforeToggle() {
    // The box toggles from clear to checked, as a clear box does.
    if (partial_) {
        partial_ = false;
        ShowState();
    }
    COptionUI::BeforeToggle();
}

void CCheckBoxUI::ShowState() {
    auto* box = qobject_cast<QCheckBox*>(GetRealizedWidget());
    if (!box) return;
    // Qt counts the partial state as checked; the control's own state stays what it is.
    const QSignalBlocker quiet(box);
    // Tristate is on only while partial, so a box that is not partial toggles only between checked
    // and unchecked.
    box->setTristate(partial_);
    box->setCheckState(partial_       ? Qt::PartiallyChecked
                       : IsSelected() ? Qt::Checked
                                      : Qt::Unchecked);
}

// ---- CEditUI

CEditUI::CEditUI()
    : CControlUI(MakeWidget<QLineEdit>()), edit_(static_cast<QLineEdit*>(GetWidget())) {
    // textEdited fires only on user edits, not on setText, so ApplyText raises no TEXTCHANGED.
    // text_ is brought in step before the notification goes out.
    QObject::connect(edit_, &QLineEdit::textEdited, edit_, [this](const QString& text) {
        text_ = W(text);
        SendNotify(DUI_MSGTYPE_TEXTCHANGED);
    });
    QObject::connect(edit_, &QLineEdit::returnPressed, edit_,
                     [this] { SendNotify(DUI_MSGTYPE_RETURN); });
}

LPCTSTR CEditUI::GetClass() const {
    return L"EditUI";
}

void* CEditUI::GetInterface(LPCTSTR name) {
    return NamesEqual(name, L"Edit") ? this : CControlUI::GetInterface(name);
}

CDuiString CEditUI::GetText() const {
    return OnUiThreadOnly([&] { return W(edit_->text()); });
}

void CEditUI::ApplyText() {
    edit_->setText(Q(text_.GetData()));
}

void CEditUI::SetPasswordMode(bool password) {
    OnUiThreadOnly([&] { edit_->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal); });
}

void CEditUI::SetReadOnly(bool readOnly) {
    OnUiThreadOnly([&] { edit_->setReadOnly(readOnly); });
}

void CEditUI::SetMaxChar(int maxChar) {
    // Zero, negative or unparsable values (toInt gives 0) restore 32767, QLineEdit's default
    // limit.
    OnUiThreadOnly([&] { edit_->setMaxLength(maxChar > 0 ? maxChar : 32767); });
}

void CEditUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (NamesEqual(name, L"password"))
        SetPasswordMode(IsTrue(value));
    else if (NamesEqual(name, L"readonly"))
        SetReadOnly(IsTrue(value));
    else if (NamesEqual(name, L"maxchar"))
        SetMaxChar(Q(value).toInt());
    else if (NamesEqual(name, L"prompttext")) {
        OnUiThreadOnly([&] { edit_->setPlaceholderText(Q(value)); });
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

// ---- CRichEditUI

CRichEditUI::CRichEditUI()
    : CControlUI(MakeWidget<QPlainTextEdit>()), edit_(static_cast<QPlainTextEdit*>(GetWidget())) {
    QObject::connect(edit_, &QPlainTextEdit::textChanged, edit_, [this] {
        // ApplyText clears the modified flag after setting the text, so only later changes, such
        // as typing, send a notification.
        if (edit_->document()->isModified()) SendNotify(DUI_MSGTYPE_TEXTCHANGED);
    });
}

LPCTSTR CRichEditUI::GetClass() const {
    return L"RichEditUI";
}

void* CRichEditUI::GetInterface(LPCTSTR name) {
    return NamesEqual(name, L"RichEdit") ? this : CControlUI::GetInterface(name);
}

CDuiString CRichEditUI::GetText() const {
    return OnUiThreadOnly([&] { return W(edit_->toPlainText()); });
}

void CRichEditUI::ApplyText() {
    edit_->setPlainText(Q(text_.GetData()));
    edit_->document()->setModified(false);
}

void CRichEditUI::SetReadOnly(bool readOnly) {
    OnUiThreadOnly([&] { edit_->setReadOnly(readOnly); });
}

void CRichEditUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (NamesEqual(name, L"readonly"))
        SetReadOnly(IsTrue(value));
    else if (NamesEqual(name, L"prompttext")) {
        OnUiThreadOnly([&] { edit_->setPlaceholderText(Q(value)); });
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

// ---- CProgressUI

CProgressUI::CProgressUI() : CProgressUI(MakeWidget<QProgressBar>()) {
    // The bar shows no percentage text, and ApplyValue pushes the starting range and value.
    static_cast<QProgressBar*>(GetWidget())->setTextVisible(false);
    ApplyValue();
}

// This constructor pushes nothing; the derived class applies its own range and value.
CProgressUI::CProgressUI(QWidget* widget) : CControlUI(widget) {}

LPCTSTR CProgressUI::GetClass() const {
    return L"ProgressUI";
}

void* CProgressUI::GetInterface(LPCTSTR name) {
    return NamesEqual(name, L"Progress") ? this : CControlUI::GetInterface(name);
}

int CProgressUI::GetValue() const {
    return OnUiThreadOnly([&] { return value_; });
}

void CProgressUI::SetValue(int value) {
    OnUiThreadOnly([&] {
        // The upper bound is max(min_, max_), so clamp always gets low ≤ high: with min 10 and max
        // 5 the range is 10..10 and any value becomes 10.
        value_ = std::clamp(value, min_, std::max(min_, max_));
        ApplyValue();
    });
}

int CProgressUI::GetMinValue() const {
    return OnUiThreadOnly([&] { return min_; });
}

void CProgressUI::SetMinValue(int value) {
    OnUiThreadOnly([&] {
        min_ = value;
        // Moving a bound clamps the value again: a value of 50 becomes 30 after SetMaxValue(30).
        value_ = std::clamp(value_, min_, std::max(min_, max_));
        ApplyValue();
    });
}

int CProgressUI::GetMaxValue() const {
    return OnUiThreadOnly([&] { return max_; });
}

void CProgressUI::SetMaxValue(int value) {
    OnUiThreadOnly([&] {
        max_ = value;
        value_ = std::clamp(value_, min_, std::max(min_, max_));
        ApplyValue();
    });
}

void CProgressUI::ApplyValue() {
    if (auto* bar = qobject_cast<QProgressBar*>(GetWidget())) {
        bar->setRange(min_, std::max(min_, max_));
        bar->setValue(value_);
    }
}

void CProgressUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (NamesEqual(name, L"min"))
        SetMinValue(Q(value).toInt());
    else if (NamesEqual(name, L"max"))
        SetMaxValue(Q(value).toInt());
    else if (NamesEqual(name, L"value"))
        SetValue(Q(value).toInt());
    else
        CControlUI::SetAttribute(name, value);
}

// ---- CSliderUI

CSliderUI::CSliderUI() : CProgressUI(MakeWidget<QSlider>()) {
    auto* slider = static_cast<QSlider*>(GetWidget());
    slider->setOrientation(Qt::Horizontal);
    slider->setCursor(Qt::PointingHandCursor);
    // Dragging only updates value_; VALUECHANGED goes out once, on release.
    QObject::connect(slider, &QSlider::sliderMoved, slider, [this](int value) { value_ = value; });
    QObject::connect(slider, &QSlider::sliderReleased, slider,
                     [this] { SendNotify(DUI_MSGTYPE_VALUECHANGED); });
    // The base constructor that takes a widget applies nothing, so the slider's range and value
    // are set here.
    ApplyValue();
}

LPCTSTR CSliderUI::GetClass() const {
    return L"SliderUI";
}

void* CSliderUI::GetInterface(LPCTSTR name) {
    return NamesEqual(name, L"Slider") ? this : CProgressUI::GetInterface(name);
}

void CSliderUI::ApplyValue() {
    if (auto* slider = qobject_cast<QSlider*>(GetWidget())) {
        // The blocker keeps setRange and setValue from emitting the slider's signals while the
        // stored values are pushed.
        const QSignalBlocker quiet(slider);
        slider->setRange(min_, std::max(min_, max_));
        slider->setValue(value_);
    }
}
