// The Qt widgets behind the controls. Each finds its control through ControlOfWidget, which
// stops answering once the control is gone.
#pragma once

#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include "platform/window.h"

template <typename Widget>
Widget* MakeWidget() {
    InitWindowSystem();  // a widget needs the application
    return new Widget;
}

// The same, as the factory of a control that makes its widget when needed.
template <typename Widget>
QWidget* NewSkinWidget() {
    return MakeWidget<Widget>();
}

// Backgrounds, spacers and containers.
class SkinBackground : public QWidget {
  public:
    SkinBackground() = default;
};

class SkinButton : public QPushButton {
  public:
    SkinButton() {
        setCursor(Qt::PointingHandCursor);
        // Clicking a button leaves the keyboard focus where it was (in an edit, say).
        setFocusPolicy(Qt::TabFocus);
    }
};

// Check boxes and option buttons report a click before their state changes, as the program
// expects ("click" reads the old state, "selectchanged" the new one).
class CheckableOwner {
  public:
    virtual void BeforeToggle() = 0;
    virtual void AfterClick() = 0;

  protected:
    ~CheckableOwner() = default;
};

template <typename Base>
class SkinCheckable : public Base {
  public:
    SkinCheckable() {
        this->setCheckable(true);
        this->setCursor(Qt::PointingHandCursor);
        this->setFocusPolicy(Qt::TabFocus);
        QObject::connect(this, &QAbstractButton::clicked, this, [this] {
            if (CheckableOwner* owner = Owner()) owner->AfterClick();
        });
    }

  protected:
    void nextCheckState() override {
        if (CheckableOwner* owner = Owner()) owner->BeforeToggle();
        Base::nextCheckState();
    }

  private:
    CheckableOwner* Owner();
};

// List rows: a press anywhere on the row that no child control takes selects it.
class RowOwner {
  public:
    virtual void RowPressed() = 0;

  protected:
    ~RowOwner() = default;
};

class SkinRow : public QWidget {
  public:
    SkinRow() { setAttribute(Qt::WA_Hover, true); }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};
