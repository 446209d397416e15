/*
 * Implements the base control, which keeps its settings (name, text, tooltip, visibility, sizes
 * and style) in fields and mirrors them into a QWidget. That widget is either given at
 * construction or made by a factory the first time GetWidget asks for it. Realize replays the
 * stored settings onto a newly made widget, and DropWidget with ForgetWidget unlinks and deletes
 * it, so a factory-made widget can be made again later. Each widget carries its control's address
 * in a property and a unique "skinUid" property, which the selector in ApplyStyle's style sheet
 * targets. Attributes arrive as name and value strings; setters and getters run through
 * OnUiThreadOnly, and SendNotify goes to the paint manager when one is set.
 */
#include "ui/control.h"

#include <QStyle>
#include <QWidget>
#include <atomic>

#include "platform/ui_thread.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/skin_widgets.h"

namespace {

// Name of the property holding the control's address, read back by ControlOfWidget.
const char kControlProperty[] = "skinControl";

// Each control takes the next number, starting at 1; the atomic increment keeps numbers distinct
// even when controls are built on several threads.
std::atomic<int> g_nextUid{1};

// Only "true" and "1" count as true; null, "yes" and any other text are false.
bool IsTrue(LPCTSTR value) {
    return value && (NamesEqual(value, L"true") || NamesEqual(value, L"1"));
}

QString Q(LPCTSTR text) {
    return QString::fromWCharArray(text ? text : L"");
}

// Skin attributes that become style-sheet properties: attribute -> (state, property).
struct StyleAttribute {
    LPCTSTR attribute;
    LPCTSTR state;
    LPCTSTR property;
};
// An empty state writes the plain selector, any other is appended as a pseudo-state: "hotbkcolor"
// stores background-color under "hover", which ApplyStyle writes as *[skinUid="7"]:hover {
// background-color: …; }.
constexpr StyleAttribute kStyleAttributes[] = {
    {L"bkcolor", L"", L"background-color"},
    {L"hotbkcolor", L"hover", L"background-color"},
    {L"pushedbkcolor", L"pressed", L"background-color"},
    {L"disabledbkcolor", L"disabled", L"background-color"},
    {L"selectedbkcolor", L"checked", L"background-color"},
    {L"textcolor", L"", L"color"},
    {L"hottextcolor", L"hover", L"color"},
    {L"pushedtextcolor", L"pressed", L"color"},
    {L"disabledtextcolor", L"disabled", L"color"},
    {L"selectedtextcolor", L"checked", L"color"},
    {L"bordercolor", L"", L"border-color"},
    {L"hotbordercolor", L"hover", L"border-color"},
    {L"focusbordercolor", L"focus", L"border-color"},
};

}  // namespace

CControlUI::CControlUI() : CControlUI(&NewSkinWidget<SkinBackground>) {}

// No widget is made here; GetWidget realizes it from the factory on first use.
CControlUI::CControlUI(WidgetFactory factory) : factory_(factory), uid_(g_nextUid++) {}

// factory_ stays null, so this widget can never be released and remade.
CControlUI::CControlUI(QWidget* widget) : uid_(g_nextUid++) {
    Attach(widget);
}

CControlUI::~CControlUI() {
    DropWidget();
}

void CControlUI::Attach(QWidget* widget) {
    widget_ = widget;
    // The address is stored as an integer so ControlOfWidget can cast it back.
    widget->setProperty(kControlProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    widget->setProperty("skinUid", QString::number(uid_));
    // Without this attribute a plain QWidget does not paint the background its style sheet gives
    // it.
    widget->setAttribute(Qt::WA_StyledBackground, true);
}

QWidget* CControlUI::GetWidget() const {
    // GetWidget is const but may build the widget; a control whose widget was given and then
    // forgotten returns null here.
    if (!widget_ && factory_) const_cast<CControlUI*>(this)->Realize();
    return widget_;
}

void CControlUI::Realize() {
    // Made with its container, the widget goes straight into its place there.
    if (parent_ && parent_->factory_ && !parent_->widget_) {
        parent_->Realize();
        // The parent's own realization may already have made this widget while placing its
        // children; making another would replace it.
        if (widget_) return;
    }
    QWidget* widget = factory_();
    Attach(widget);
    // Replays every setting stored while there was no widget, so the order of setter calls before
    // realization does not matter.
    if (!name_.IsEmpty()) widget->setObjectName(Q(name_.GetData()));
    if (!toolTip_.IsEmpty()) widget->setToolTip(Q(toolTip_.GetData()));
    if (!skinClass_.empty()) widget->setProperty("skinClass", QString::fromStdWString(skinClass_));
    if (handCursor_) widget->setCursor(Qt::PointingHandCursor);
    if (!mouseEnabled_) widget->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (!enabled_) widget->setEnabled(false);
    if (!visible_) widget->setVisible(false);
    // Style and base settings come before SetUpWidget, so a subclass sets up a widget that already
    // carries them.
    ApplyStyle();
    SetUpWidget(widget);
}

bool CControlUI::CanReleaseWidget() const {
    // Only factory-made widgets can be released, since only they can be made again.
    return factory_ != nullptr;
}

void CControlUI::ReleaseWidget() {
    if (CanReleaseWidget()) DropWidget();
}

void CControlUI::DropWidget() {
    QWidget* widget = widget_;
    if (!widget) return;
    // In the destructor this is the base's own: a container's children are gone by then.
    ForgetWidget();
    // The widget may be inside one of its own signals (a button whose click removes its row):
    // hide it now, delete it once control returns to the event loop. It stays with its parent
    // until then: taking it out of its window walks the window's whole focus chain, once per
    // widget, which makes removing many rows quadratic.
    widget->hide();
    widget->deleteLater();
}

void CControlUI::ForgetWidget() {
    if (QWidget* widget = widget_) {
        // Clearing the back pointer makes ControlOfWidget return null for a widget that is waiting
        // to be deleted.
        widget->setProperty(kControlProperty, QVariant());
        // Cuts every signal the widget sends, so handlers capturing this control never run once it
        // has let go of the widget.
        QObject::disconnect(widget, nullptr, nullptr, nullptr);
    }
    widget_ = nullptr;
}

CControlUI* ControlOfWidget(const QWidget* widget) {
    // A widget without the property yields an invalid QVariant, whose value is 0, so the result is
    // null as well.
    if (!widget) return nullptr;
    return reinterpret_cast<CControlUI*>(widget->property(kControlProperty).value<quintptr>());
}

LPCTSTR CControlUI::GetClass() const {
    return L"ControlUI";
}

void* CControlUI::GetInterface(LPCTSTR name) {
    // Subclasses check their own names first and then defer here; anything else asked of the base
    // gives null.
    return NamesEqual(name, L"Control") ? this : nullptr;
}

CDuiString CControlUI::GetName() const {
    return OnUiThreadOnly([&] { return name_; });
}

void CControlUI::SetName(LPCTSTR name) {
    OnUiThreadOnly([&] {
        name_ = name;
        if (widget_) widget_->setObjectName(Q(name));
    });
}

CDuiString CControlUI::GetText() const {
    return OnUiThreadOnly([&] { return text_; });
}

void CControlUI::SetText(LPCTSTR text) {
    OnUiThreadOnly([&] {
        text_ = text;
        // ApplyText is the subclass hook that shows text_; the base shows nothing.
        ApplyText();
    });
}

void CControlUI::ApplyText() {}

CDuiString CControlUI::GetToolTip() const {
    return OnUiThreadOnly([&] { return toolTip_; });
}

void CControlUI::SetToolTip(LPCTSTR text) {
    OnUiThreadOnly([&] {
        // The tooltip is stored even without a widget so Realize can apply it.
        toolTip_ = text;
        if (widget_) widget_->setToolTip(Q(text));
    });
}

CDuiString CControlUI::GetUserData() const {
    return OnUiThreadOnly([&] { return userData_; });
}
void CControlUI::SetUserData(LPCTSTR data) {
    OnUiThreadOnly([&] { userData_ = data; });
}
UINT_PTR CControlUI::GetTag() const {
    return OnUiThreadOnly([&] { return tag_; });
}
void CControlUI::SetTag(UINT_PTR tag) {
    OnUiThreadOnly([&] { tag_ = tag; });
}

bool CControlUI::IsVisible() const {
    return OnUiThreadOnly([&] { return visible_; });
}

void CControlUI::SetVisible(bool visible) {
    OnUiThreadOnly([&] {
        // An unchanged value returns early, sparing the parent a re-layout.
        if (visible == visible_) return;
        visible_ = visible;
        if (QWidget* widget = widget_) {
            // A widget outside any container would become a window of its own: it is shown
            // when it joins one.
            if (!visible)
                widget->hide();
            else if (widget->parentWidget())
                widget->show();
        }
        // The parent is told even while there is no widget, since the flag can change how a layout
        // treats this control.
        ChildLayoutChanged();
    });
}

bool CControlUI::IsEnabled() const {
    return OnUiThreadOnly([&] { return enabled_; });
}

void CControlUI::SetEnabled(bool enabled) {
    OnUiThreadOnly([&] {
        enabled_ = enabled;
        if (widget_) widget_->setEnabled(enabled);
    });
}

bool CControlUI::IsMouseEnabled() const {
    return OnUiThreadOnly([&] { return mouseEnabled_; });
}

void CControlUI::SetMouseEnabled(bool enabled) {
    OnUiThreadOnly([&] {
        mouseEnabled_ = enabled;
        if (widget_) widget_->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    });
}

void CControlUI::SetFocus() {
    OnUiThreadOnly([&] {
        if (widget_) widget_->setFocus(Qt::OtherFocusReason);
    });
}

bool CControlUI::IsFocused() const {
    return OnUiThreadOnly([&] { return widget_ && widget_->hasFocus(); });
}

RECT CControlUI::GetPos() const {
    // Coordinates are relative to the top-level window; without a widget the result is an all-zero
    // rect, as GetPos does not realize one.
    return OnUiThreadOnly([&]() -> RECT {
        if (!widget_) return RECT{};
        QPoint topLeft = widget_->mapTo(widget_->window(), QPoint(0, 0));
        return RECT{topLeft.x(), topLeft.y(), topLeft.x() + widget_->width(),
                    topLeft.y() + widget_->height()};
    });
}

void CControlUI::SetFixedWidth(int width) {
    OnUiThreadOnly([&] {
        // A negative width is clamped to 0.
        fixedWidth_ = std::max(width, 0);
        ChildLayoutChanged();
    });
}

void CControlUI::SetFixedHeight(int height) {
    OnUiThreadOnly([&] {
        fixedHeight_ = std::max(height, 0);
        ChildLayoutChanged();
    });
}

void CControlUI::SetPadding(RECT padding) {
    OnUiThreadOnly([&] {
        padding_ = padding;
        ChildLayoutChanged();
    });
}

void CControlUI::ChildLayoutChanged() {
    // updateGeometry tells Qt's layouts that the size hints changed; the parent is then told
    // through OnChildLayoutChanged.
    if (widget_) widget_->updateGeometry();
    if (parent_) parent_->OnChildLayoutChanged(this);
}

void CControlUI::SetBkColor(DWORD color) {
    OnUiThreadOnly([&] {
        // Same effect as the "bkcolor" attribute: the plain state's background-color.
        SetStyleValue(L"", L"background-color",
                      StyleSheetColor(QColor::fromRgba(color)).toStdWString());
        ApplyStyle();
    });
}

void CControlUI::SetStyleValue(const std::wstring& state, const std::wstring& property,
                               const std::wstring& value) {
    // Maps state to property to value; setting the same pair again replaces its value.
    style_[state][property] = value;
}

void CControlUI::ApplyStyle() {
    // Without a widget the style stays stored; Realize applies it later.
    if (!widget_) return;
    // The selector matches only this control's widget through its skinUid property, so the rules
    // never reach children that share the sheet.
    const QString selector = QStringLiteral("*[skinUid=\"%1\"]").arg(uid_);
    QString sheet;
    for (const auto& [state, properties] : style_) {
        // One rule per state, states left empty skipped: style_ {"" : {color: red}} gives
        // *[skinUid="3"] {color: red; }.
        if (properties.empty()) continue;
        sheet += selector;
        if (!state.empty()) sheet += QLatin1Char(':') + QString::fromStdWString(state);
        sheet += QLatin1String(" {");
        for (const auto& [property, value] : properties) {
            sheet += QString::fromStdWString(property) + QLatin1String(": ") +
                     QString::fromStdWString(value) + QLatin1String("; ");
        }
        sheet += QLatin1String("}\n");
    }
    // Each widget with a sheet of its own gets a style object of its own: costly in time and
    // memory, so only widgets with inline style attributes have one.
    if (sheet.isEmpty() && widget_->styleSheet().isEmpty()) return;
    // An empty sheet is still set when the widget had one, which clears rules left over from
    // earlier.
    widget_->setStyleSheet(sheet);
}

void CControlUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    OnUiThreadOnly([&] {
        const QString v = Q(value);
        // Color attributes are checked first; a matching name returns even when its color fails to
        // parse, and the value is then ignored.
        for (const StyleAttribute& style : kStyleAttributes) {
            if (NamesEqual(name, style.attribute)) {
                if (auto color = ParseSkinColor(v)) {
                    SetStyleValue(style.state, style.property,
                                  StyleSheetColor(*color).toStdWString());
                    // A border color alone would draw nothing, so a 1px solid border is added
                    // unless a width is already set; a later "bordersize" replaces it.
                    if (NamesEqual(style.property, L"border-color") &&
                        !style_[L""].count(L"border-width")) {
                        SetStyleValue(L"", L"border-width", L"1px");
                        SetStyleValue(L"", L"border-style", L"solid");
                    }
                    ApplyStyle();
                }
                return;
            }
        }
        if (NamesEqual(name, L"name"))
            SetName(value);
        else if (NamesEqual(name, L"text"))
            SetText(value);
        else if (NamesEqual(name, L"tooltip"))
            SetToolTip(value);
        else if (NamesEqual(name, L"userdata"))
            SetUserData(value);
        else if (NamesEqual(name, L"tag"))
            SetTag(static_cast<UINT_PTR>(v.toLongLong()));
        else if (NamesEqual(name, L"visible"))
            SetVisible(IsTrue(value));
        else if (NamesEqual(name, L"enabled"))
            SetEnabled(IsTrue(value));
        else if (NamesEqual(name, L"mouse"))
            SetMouseEnabled(IsTrue(value));
        else if (NamesEqual(name, L"width"))
            SetFixedWidth(v.toInt());
        else if (NamesEqual(name, L"height"))
            SetFixedHeight(v.toInt());
        else if (NamesEqual(name, L"padding"))
            SetPadding(ParseSkinRect(v));
        else if (NamesEqual(name, L"bordersize")) {
            // "bordersize" of "2" becomes border-width 2px, always with a solid style.
            SetStyleValue(L"", L"border-width", (v.trimmed() + "px").toStdWString());
            SetStyleValue(L"", L"border-style", L"solid");
            ApplyStyle();
        } else if (NamesEqual(name, L"borderround")) {
            // Only the parsed rect's left value is used as the radius, in pixels.
            SetStyleValue(L"", L"border-radius",
                          (QString::number(ParseSkinRect(v).left) + "px").toStdWString());
            ApplyStyle();
        } else if (NamesEqual(name, L"font")) {
            // A font unknown to the resource manager leaves the style unchanged.
            if (auto font = CResourceManager::GetInstance().GetFont(v)) {
                if (!font->family.isEmpty()) {
                    SetStyleValue(
                        L"", L"font-family",
                        (QLatin1Char('"') + font->family + QLatin1Char('"')).toStdWString());
                }
                if (font->pixelSize > 0) {
                    SetStyleValue(L"", L"font-size",
                                  (QString::number(font->pixelSize) + "px").toStdWString());
                }
                // Weight and decoration are always written, replacing earlier values even when the
                // font does not set them.
                SetStyleValue(L"", L"font-weight", font->bold ? L"bold" : L"normal");
                SetStyleValue(L"", L"text-decoration", font->underline ? L"underline" : L"none");
                ApplyStyle();
            }
        } else if (NamesEqual(name, L"class")) {
            // Stored so Realize can set it on a widget made later.
            skinClass_ = v.toStdWString();
            if (widget_) {
                widget_->setProperty("skinClass", v);
                // A widget not yet polished picks its class up when first shown; polishing it
                // now would only compute its style rules twice.
                if (widget_->testAttribute(Qt::WA_WState_Polished)) {
                    // Re-polishing makes the style re-evaluate rules that select on the changed
                    // dynamic property.
                    widget_->style()->unpolish(widget_);
                    widget_->style()->polish(widget_);
                }
            }
        } else if (NamesEqual(name, L"cursor")) {
            // Only "hand" sets the flag; any other value clears it.
            handCursor_ = NamesEqual(value, L"hand");
            if (widget_ && handCursor_) widget_->setCursor(Qt::PointingHandCursor);
        }
    });
}

void CControlUI::SetAttributeList(LPCTSTR list) {
    // name="value" pairs; values may hold blanks.
    std::wstring text = list ? list : L"";
    size_t pos = 0;
    while (pos < text.size()) {
        // Each pair is name=, then a value in double quotes: `name="ok" text="Hello world"` calls
        // SetAttribute("name","ok") and then SetAttribute("text","Hello world").
        size_t eq = text.find(L'=', pos);
        if (eq == std::wstring::npos) break;
        std::wstring name = text.substr(pos, eq - pos);
        // The name is whatever lies between the previous closing quote and '=', with surrounding
        // blanks trimmed.
        name.erase(0, name.find_first_not_of(L" \t\r\n"));
        name.erase(name.find_last_not_of(L" \t\r\n") + 1);
        size_t open = text.find(L'"', eq);
        // A missing quote ends parsing; the pairs before it stay applied, and a value cannot
        // itself hold a double quote.
        if (open == std::wstring::npos) break;
        size_t close = text.find(L'"', open + 1);
        if (close == std::wstring::npos) break;
        SetAttribute(name.c_str(), text.substr(open + 1, close - open - 1).c_str());
        pos = close + 1;
    }
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool) {
    // The base only records both pointers; the init flag is ignored here.
    manager_ = manager;
    parent_ = parent;
}

CControlUI* CControlUI::FindNamed(LPCTSTR name) {
    // The base compares only its own name; containers search their children first.
    return NamesEqual(name_.GetData(), name) ? this : nullptr;
}

void CControlUI::SendNotify(LPCTSTR type, WPARAM wParam, LPARAM lParam) {
    // Without a manager, as for a child removed with doNotDestroy, the event is dropped.
    if (manager_) manager_->SendNotify(this, type, wParam, lParam);
}
