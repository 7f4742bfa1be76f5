#pragma once
// The home window's tab bar, painted as one widget: the wide sidebar's row
// (icon with badge over a small label) or the narrow bottom navigation bar
// (outlined icon with badge; the selected tab filled, on a pill, no badge).
#include <QVector>
#include <QWidget>

namespace fenk::ui {

class TabStrip : public QWidget {
    Q_OBJECT
public:
    enum class Style { Desk, Bottom };
    struct Item {
        int tab = 0;
        QString label;
        QString badge;  // "" for none
        bool dot = false;
        bool operator==(const Item&) const = default;
    };

    explicit TabStrip(Style style, QWidget* parent = nullptr);

    void setItems(QVector<Item> items, int current);
    const QVector<Item>& items() const { return items_; }
    int current() const { return current_; }
    // The shown badge of a tab ("" when none or hidden).
    QString badgeShown(int tab) const;
    QRect tabRect(int tab) const;
    // The bottom strip's blend toward the dark bar over full-screen video (0..1).
    void setVideoBlend(double t);
    double videoBlend() const { return videoBlend_; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(int tab);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;

private:
    int indexAt(QPoint pos) const;
    QRect rectAt(int index) const;

    Style style_;
    QVector<Item> items_;
    int current_ = 0;
    int hover_ = -1;
    double videoBlend_ = 0;
};

}  // namespace fenk::ui
