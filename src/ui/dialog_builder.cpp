/*
 * Turns skin layout XML into a tree of controls. CDialogBuilder::Create reads the layout text on
 * the UI thread and hands it to a Builder, which walks it with one QXmlStreamReader: a Window root
 * passes its attributes to the paint manager and builds its first child element, and any other
 * root is built directly. Each element becomes a control from CreateBuiltinControl or, failing
 * that, from the callback. It takes its element's default attributes and then its own, joins its
 * container, and only then builds its children. Problems are printed to standard error, and the
 * part that cannot be used is skipped.
 */
#include "ui/dialog_builder.h"

#include <QXmlStreamReader>
#include <cstdio>
#include <memory>

#include "platform/ui_thread.h"
#include "ui/basic_controls.h"
#include "ui/combo.h"
#include "ui/containers.h"
#include "ui/list.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace {

// Qt gives names and values as string views, while controls take wide C strings, so each is copied
// into a std::wstring whose c_str() lasts until the end of the calling expression.
std::wstring W(QStringView text) {
    return text.toString().toStdWString();
}

class Builder {
  public:
    Builder(IDialogBuilderCallback* callback, CPaintManagerUI* manager)
        : callback_(callback), manager_(manager) {}

    // Returns the root control, owned by the caller, or nullptr when the reader reports a parse
    // error or no element gives a control; source only labels the messages.
    CControlUI* Build(const QByteArray& text, LPCTSTR source) {
        QXmlStreamReader reader(text);
        std::unique_ptr<CControlUI> root;
        if (reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("Window")) {
                if (manager_) {
                    for (const QXmlStreamAttribute& attr : reader.attributes()) {
                        manager_->SetWindowAttribute(W(attr.name()).c_str(),
                                                     W(attr.value()).c_str());
                    }
                }
                while (reader.readNextStartElement()) {
                    if (root) {
                        // Later elements are skipped with their subtrees, so the reader still
                        // reaches the end and can report XML errors in them.
                        reader.skipCurrentElement();  // a window holds one root control
                        continue;
                    }
                    root.reset(BuildElement(reader));
                }
            } else {
                // For example, a layout whose root is <ListContainerElement> yields that row and
                // its children.
                root.reset(BuildElement(reader));
            }
        }
        // A parse error wins over a partly built tree: root's unique_ptr deletes whatever was
        // built so far.
        if (reader.hasError()) {
            std::fprintf(stderr, "skin: %ls: line %lld: %s\n", source, reader.lineNumber(),
                         qPrintable(reader.errorString()));
            return nullptr;
        }
        // An empty document, an unknown root element and a Window without children all come out as
        // nullptr here.
        if (!root) std::fprintf(stderr, "skin: %ls: no control\n", source);
        return root.release();
    }

  private:
    // Reads the element the reader stands on, with its children; the reader ends on its end.
    // A control joins its container before its own children are built: each widget then takes
    // its place (and its style) once, where joining a finished subtree would restyle all of it.
    CControlUI* BuildElement(QXmlStreamReader& reader, CContainerUI* parent = nullptr) {
        const std::wstring element = W(reader.name());
        // Built-in names are tried first, so a callback can only add new element names and never
        // replaces a library control.
        std::unique_ptr<CControlUI> control(CreateBuiltinControl(element.c_str()));
        if (!control && callback_) control.reset(callback_->CreateControl(element.c_str()));
        if (!control) {
            std::fprintf(stderr, "skin: line %lld: unknown control <%ls>\n", reader.lineNumber(),
                         element.c_str());
            // The element's whole subtree is skipped with it; inside a container the element
            // simply leaves no control, and at the root Build then reports no control.
            reader.skipCurrentElement();
            return nullptr;
        }
        // Defaults for the element name are applied before the element's own attributes, so the
        // element's values are set last.
        const QString defaults =
            CResourceManager::GetInstance().GetDefaultAttributes(QString::fromStdWString(element));
        if (!defaults.isEmpty()) control->SetAttributeList(defaults.toStdWString().c_str());
        for (const QXmlStreamAttribute& attr : reader.attributes()) {
            control->SetAttribute(W(attr.name()).c_str(), W(attr.value()).c_str());
        }
        // When the container refuses the control, the unique_ptr deletes it and its child elements
        // are not read.
        if (parent && !parent->Add(control.get())) {
            reader.skipCurrentElement();
            return nullptr;
        }
        // With a parent, the container holds the control from here on; a root stays in the
        // unique_ptr while its children are built and is let go only when it is returned.
        CControlUI* built = parent ? control.release() : control.get();
        auto* container = dynamic_cast<CContainerUI*>(built);
        auto* combo = dynamic_cast<CComboUI*>(built);
        while (reader.readNextStartElement()) {
            // The combo case is tested first, so a combo's child elements always become items and
            // never controls.
            if (combo) {
                // Items: any element with a text attribute (<ListLabelElement text="jpg"/>).
                combo->AddItem(W(reader.attributes().value("text")).c_str());
                reader.skipCurrentElement();
            } else if (container) {
                // The result is not needed: the child has already joined this container or was
                // dropped.
                BuildElement(reader, container);
            } else {
                // Children of a control that holds none are skipped unread.
                reader.skipCurrentElement();
            }
        }
        control.release();
        return built;
    }

    IDialogBuilderCallback* callback_;
    CPaintManagerUI* manager_;
};

}  // namespace

// The search is linear and case-insensitive, so "button" and "BUTTON" both make a CButtonUI; an
// unknown name gives nullptr, and a null name compares as the empty string, which matches no kind.
CControlUI* CreateBuiltinControl(LPCTSTR name) {
    struct Kind {
        LPCTSTR name;
        CControlUI* (*make)();
    };
    static const Kind kinds[] = {
        {L"Control", [] { return new CControlUI; }},
        {L"Container", []() -> CControlUI* { return new CContainerUI; }},
        {L"VerticalLayout", []() -> CControlUI* { return new CVerticalLayoutUI; }},
        {L"HorizontalLayout", []() -> CControlUI* { return new CHorizontalLayoutUI; }},
        {L"Label", []() -> CControlUI* { return new CLabelUI; }},
        {L"Text", []() -> CControlUI* { return new CTextUI; }},
        {L"Button", []() -> CControlUI* { return new CButtonUI; }},
        {L"Option", []() -> CControlUI* { return new COptionUI; }},
        {L"CheckBox", []() -> CControlUI* { return new CCheckBoxUI; }},
        {L"Edit", []() -> CControlUI* { return new CEditUI; }},
        {L"RichEdit", []() -> CControlUI* { return new CRichEditUI; }},
        {L"Combo", []() -> CControlUI* { return new CComboUI; }},
        {L"List", []() -> CControlUI* { return new CListUI; }},
        {L"ListContainerElement", []() -> CControlUI* { return new CListContainerElementUI; }},
        {L"Progress", []() -> CControlUI* { return new CProgressUI; }},
        {L"Slider", []() -> CControlUI* { return new CSliderUI; }},
    };
    for (const Kind& kind : kinds) {
        if (NamesEqual(kind.name, name)) return kind.make();
    }
    return nullptr;
}

// The type argument is not used, and only non-empty text from ReadSkinText is parsed.
CControlUI* CDialogBuilder::Create(const CDuiString& xml, LPCTSTR, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
    return OnUiThreadOnly([&]() -> CControlUI* {
        const QByteArray text = ReadSkinText(xml.GetData());
        // An empty file is reported as unreadable, the same as one that cannot be read.
        if (text.isEmpty()) {
            std::fprintf(stderr, "skin: cannot read %ls%ls\n",
                         CPaintManagerUI::GetResourcePath().GetData(), xml.GetData());
            return nullptr;
        }
        CControlUI* root = Builder(callback, manager).Build(text, xml.GetData());
        // The root gets the manager and the caller's parent only after the whole tree is built;
        // without a manager the tree is returned unattached.
        if (root && manager) root->SetManager(manager, parent);
        return root;
    });
}
