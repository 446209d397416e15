// Containers: controls that hold and lay out other controls. A container owns its children.
#pragma once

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

protected:
    enum class Direction { Stack, Vertical, Horizontal };
    // For subclasses: the widget that shows the container and the one that holds the children
    // (the same one, except for scrolling containers).
    CContainerUI(QWidget* widget, QWidget* childHost, Direction direction);

    // Called on the UI thread when a child joins or leaves.
    virtual void OnChildAdded(CControlUI*) {}
    virtual void OnChildRemoved(CControlUI*) {}
    // Where a child's widget goes in the container's widget, and leaves it; by default straight
    // into the container's layout. Called after items_ has changed.
    virtual void PlaceChild(int index, CControlUI* control);
    virtual void UnplaceChild(CControlUI* control);
    // Called after the child padding or the cross alignment changed.
    virtual void OnLayoutSettingsChanged() {}
    SkinBoxLayout* ChildLayout() const { return layout_; }

    std::vector<CControlUI*> items_;

private:
    SkinBoxLayout* layout_;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    CVerticalLayoutUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

protected:
    CVerticalLayoutUI(QWidget* widget, QWidget* childHost);
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    CHorizontalLayoutUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

protected:
    explicit CHorizontalLayoutUI(QWidget* widget);
};
