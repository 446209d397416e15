// Containers: controls that hold and lay out other controls. A container owns its children.
#pragma once

#include <QPointer>
#include <vector>

#include "ui/control.h"

class SkinBoxLayout;

class CContainerUI : public CControlUI {
  public:
    // A plain container stacks its children on top of each other, each filling it.
    CContainerUI();
    ~CContainerUI() override;

    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    virtual bool Add(CControlUI* control);
    virtual bool AddAt(CControlUI* control, int index);
    // Deletes the child unless doNotDestroy.
    virtual bool Remove(CControlUI* control, bool doNotDestroy = false);
    virtual bool RemoveAt(int index, bool doNotDestroy = false);
    virtual void RemoveAll();
    int GetCount() const;
    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const;

    // The first descendant named so, without regard to case (this container last).
    CControlUI* FindSubControl(LPCTSTR name);

    void SetInset(RECT inset);
    void SetChildPadding(int padding);

    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    CControlUI* FindNamed(LPCTSTR name) override;
    bool CanReleaseWidget() const override;

  protected:
    enum class Direction { Stack, Vertical, Horizontal };
    // For subclasses whose widget is made when needed; the children go into its layout.
    CContainerUI(WidgetFactory factory, Direction direction);
    // For subclasses that keep their own widget and place their children themselves.
    explicit CContainerUI(QWidget* widget);

    void SetUpWidget(QWidget* widget) override;
    void ForgetWidget() override;

    // Called on the UI thread when a child joins or leaves.
    virtual void OnChildAdded(CControlUI*) {}
    virtual void OnChildRemoved(CControlUI*) {}
    // Where a child's widget goes in the container's widget, and leaves it; by default straight
    // into the container's layout. Called after items_ has changed.
    virtual void PlaceChild(int index, CControlUI* control);
    virtual void UnplaceChild(CControlUI* control);
    // Called after the inset, the child padding or the cross alignment changed.
    virtual void OnLayoutSettingsChanged() {}
    RECT Inset() const { return inset_; }
    int ChildPadding() const { return childPadding_; }

    std::vector<CControlUI*> items_;

  private:
    Direction direction_ = Direction::Stack;
    RECT inset_{};
    int childPadding_ = 0;
    Qt::Alignment crossAlignment_;
    // While the container has a widget (and lays its children out).
    QPointer<SkinBoxLayout> layout_;
};

class CVerticalLayoutUI : public CContainerUI {
  public:
    CVerticalLayoutUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

  protected:
    explicit CVerticalLayoutUI(QWidget* widget);
};

class CHorizontalLayoutUI : public CContainerUI {
  public:
    CHorizontalLayoutUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

  protected:
    explicit CHorizontalLayoutUI(WidgetFactory factory);
};
