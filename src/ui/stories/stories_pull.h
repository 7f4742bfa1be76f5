#pragma once
// Opens and shuts the chats tab's stories row from its chat list: pulling
// past the top of the list (the wheel or a trackpad scrolling up while the
// list is at its top, or a touch drag down there) by more than 4 px opens
// the row while friends have stories; scrolling down more than 8 px from
// the top shuts it again. Programmatic scrolling never opens it.
#include "util/observable.h"

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;

namespace fenk::stories {
class StoryStore;
}

namespace fenk::ui::stories {

class StoriesPull : public QObject {
    Q_OBJECT
public:
    static constexpr int kOpenPx = 4;
    static constexpr int kClosePx = 8;
    StoriesPull(QAbstractScrollArea* list, fenk::stories::StoryStore& store, Observable<bool>& expanded);

    // The expanded flag is false and friends have stories.
    bool pullOpensRow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pulled(double px);
    void scrolled(int value, double delta);

    QPointer<QAbstractScrollArea> list_;
    fenk::stories::StoryStore& store_;
    Observable<bool>& expanded_;
    double pull_ = 0;     // how far past the top this gesture went
    int dragY_ = -1;      // a left-button drag's last y at the top
};

}  // namespace fenk::ui::stories
