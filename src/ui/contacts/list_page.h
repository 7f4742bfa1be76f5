#pragma once
// A page whose body is one painted person list, with a centred progress
// indicator until its first load ends. The contact and bot list screens
// build on it.
#include "ui/contacts/person_list.h"
#include "ui/kit/page.h"

#include <functional>

class QStackedLayout;

namespace fenk::ui::contacts {

class ListPage : public Page {
    Q_OBJECT
public:
    explicit ListPage(const QString& title, QWidget* parent = nullptr);
    PersonList* list() const { return list_; }
    bool loaded() const { return loaded_; }

protected:
    // Shows the list (or the progress indicator while loading is true).
    void showLoading(bool loading);
    // Puts a widget above the list (a search field).
    void addHeader(QWidget* header);
    bool loaded_ = false;

private:
    PersonList* list_;
    QStackedLayout* stack_;
};

// A plain area that runs an action when clicked (an avatar, a number).
class TapArea : public QWidget {
    Q_OBJECT
public:
    explicit TapArea(std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
};

// A turning progress indicator on the app clock.
class LoadingSpinner : public QWidget {
    Q_OBJECT
public:
    explicit LoadingSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int timer_ = 0;
    void timerEvent(QTimerEvent*) override { update(); }
};

}  // namespace fenk::ui::contacts
