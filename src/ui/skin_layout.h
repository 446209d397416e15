// The layout of the skin's containers: children in a row or a column (or stacked), each with
// its fixed size or a share of the free space, padding around each, spacing between them and an
// inset inside the container. Hidden children take no space.
#pragma once

#include <QLayout>
#include <QList>

class CControlUI;

class SkinBoxLayout final : public QLayout {
  public:
    enum class Axis { Vertical, Horizontal, Stack };

    explicit SkinBoxLayout(Axis axis);
    ~SkinBoxLayout() override;

    void InsertControl(int index, CControlUI* control);
    void RemoveControl(CControlUI* control);
    // The controls are giving their widgets up, this layout with them: it must not reach them.
    void ForgetControls();
    void SetChildPadding(int padding);
    // Where fixed-size children sit across the main direction.
    void SetCrossAlignment(Qt::Alignment alignment);
    int ChildPadding() const { return childPadding_; }
    Qt::Alignment CrossAlignment() const { return crossAlignment_; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override;

  private:
    struct Entry {
        QLayoutItem* item;
        CControlUI* control;
        // Joined a shown container and is shown when next laid out: showing it at once would
        // lay out every container above it, once per added child.
        bool showPending = false;
    };
    static bool Shown(const Entry& entry);
    // The fixed size along the main direction, or 0 for a share of the free space.
    int FixedMain(const Entry& entry) const;
    QSize Measure(bool minimum) const;

    Axis axis_;
    int childPadding_ = 0;
    Qt::Alignment crossAlignment_;
    QList<Entry> entries_;
};
