#pragma once
// Lays its widgets out left to right and starts a new run when the next one
// does not fit the width (chips of tags, suggestions).
#include <QLayout>
#include <QList>

namespace fenk::ui {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 6, int vSpacing = 4);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override { return minimumSize(); }
    void setGeometry(const QRect& rect) override;
    // Removes and deletes every widget it holds.
    void clear();

private:
    int place(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> items_;
    int hSpacing_, vSpacing_;
};

}  // namespace fenk::ui
