// Labels, buttons, check boxes, edits, progress bars and sliders.
#pragma once

#include "ui/control.h"
#include "ui/skin_widgets.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

class CLabelUI : public CControlUI {
  public:
    CLabelUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    // "left", "center", "right" (with "top", "vcenter", "bottom").
    void SetTextAlign(LPCTSTR align);
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

  protected:
    explicit CLabelUI(WidgetFactory factory);
    void SetUpWidget(QWidget* widget) override;
    void ApplyText() override;

    Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap_ = false;
    // Buttons align their text through their style, labels through the alignment.
    bool alignsByStyle_ = false;
};

// A label whose text wraps over several lines.
class CTextUI : public CLabelUI {
  public:
    CTextUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
};

// Sends "click" when pressed.
class CButtonUI : public CLabelUI {
  public:
    CButtonUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

  protected:
    explicit CButtonUI(WidgetFactory factory);
    void SetUpWidget(QWidget* widget) override;
    void ApplyText() override;
};

// A button that stays pressed: "click" (state not yet changed), then "selectchanged".
// SetCheck also sends "selectchanged" when the state changes, unless told not to.
class COptionUI : public CButtonUI, public CheckableOwner {
  public:
    COptionUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    bool IsSelected() const;
    void Selected(bool selected, bool triggerEvent = true);
    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool check, bool triggerEvent = true) { Selected(check, triggerEvent); }
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

  protected:
    explicit COptionUI(WidgetFactory factory);
    void SetUpWidget(QWidget* widget) override;
    void BeforeToggle() override;
    void AfterClick() override;

  private:
    void Toggled(bool checked);
    QAbstractButton* Button() const;
    bool checked_ = false;
    bool clickSent_ = false;
    bool quietToggle_ = false;
};

// A check box may also show a third, partial state (a header over rows of which only some are
// checked). The partial state is for the eye only: GetCheck reads false while it shows, and a
// click on it ends it and acts as on a clear box ("click", then the box is checked).
class CCheckBoxUI : public COptionUI {
  public:
    CCheckBoxUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    // Shows the partial state (quietly, unchecked behind it), or ends it and shows GetCheck.
    void SetPartialCheck(bool partial);
    bool IsPartialCheck() const;

  protected:
    void SetUpWidget(QWidget* widget) override;
    void BeforeToggle() override;

  private:
    void ShowState();
    bool partial_ = false;
};

// One-line edit: "textchanged" while the user types, "return" on Enter.
class CEditUI : public CControlUI {
  public:
    CEditUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    CDuiString GetText() const override;
    void SetPasswordMode(bool password);
    void SetReadOnly(bool readOnly);
    void SetMaxChar(int maxChar);
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

  protected:
    void ApplyText() override;

  private:
    QLineEdit* edit_;
};

// Multi-line edit.
class CRichEditUI : public CControlUI {
  public:
    CRichEditUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    CDuiString GetText() const override;
    void SetReadOnly(bool readOnly);
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

  protected:
    void ApplyText() override;

  private:
    QPlainTextEdit* edit_;
};

// A bar that shows a value between a minimum and a maximum (0 to 100 unless set).
class CProgressUI : public CControlUI {
  public:
    CProgressUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    int GetValue() const;
    void SetValue(int value);
    int GetMinValue() const;
    void SetMinValue(int value);
    int GetMaxValue() const;
    void SetMaxValue(int value);
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

  protected:
    explicit CProgressUI(QWidget* widget);
    // Shows min_, max_ and value_ in the widget.
    virtual void ApplyValue();
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
};

// A progress bar with a handle the user can drag ("valuechanged").
class CSliderUI : public CProgressUI {
  public:
    CSliderUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

  protected:
    void ApplyValue() override;
};
