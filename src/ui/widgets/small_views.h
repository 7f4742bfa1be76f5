#pragma once
// Small views that many screens share: section titles, title-bar buttons and
// tabs, and the "UID" line of profiles.
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QWidget>

#include <functional>

namespace fenk::ui {

// A settings-style section title: primary colour, 14 px, weight 600.
class SectionHeader : public QLabel {
    Q_OBJECT
public:
    explicit SectionHeader(const QString& title, QWidget* parent = nullptr);
};

// A text action of a title bar; disabled and dimmed (45 %) without an action.
class BarButton : public QPushButton {
    Q_OBJECT
public:
    BarButton(const QString& label, std::function<void()> onPressed, QWidget* parent = nullptr,
              QColor color = Qt::white);
};

// The bottom of a title bar holding a tab bar: bg behind, a 2 px accent underline.
class BarTabs : public QWidget {
    Q_OBJECT
public:
    explicit BarTabs(QTabBar* tabs, QWidget* parent = nullptr);
    QTabBar* tabs() const { return tabs_; }
    QSize sizeHint() const override { return tabs_->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTabBar* tabs_;
};

// "UID 10001"; a distinctive number is drawn in danger with a small badge.
class UidText : public QWidget {
    Q_OBJECT
public:
    UidText(qint64 uid, bool pretty, QFont font = {}, QColor color = {}, QWidget* parent = nullptr);
};

}  // namespace fenk::ui
