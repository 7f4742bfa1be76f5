#pragma once
// The authors the user follows, opened from the own album: one painted row per
// author (avatar, name, a follow button). Unfollowing keeps the row so the
// author can be followed again from it until the page closes; the button
// changes only once the server has answered.
#include "ui/kit/page.h"
#include "ui/kit/painted_list.h"

#include <QSet>
#include <QStringList>

#include <optional>

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::moments {

class FollowingList : public PaintedList {
    Q_OBJECT
public:
    explicit FollowingList(QWidget* parent = nullptr);
    // none while loading.
    const std::optional<QStringList>& users() const { return users_; }
    bool dropped(const QString& userID) const { return dropped_.contains(userID); }
    // The follow button of row (viewport coordinates).
    QRect buttonRect(int row) const;
    void load();
    void toggle(const QString& userID);

signals:
    void loaded();
    void toggled(const QString& userID);

protected:
    int rowCount() const override;
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QStringList> users_;
    QSet<QString> dropped_;  // unfollowed on this page
    AvatarPainter* avatars_;
};

class FollowingPage : public Page {
    Q_OBJECT
public:
    explicit FollowingPage(QWidget* parent = nullptr);
    FollowingList* list() const { return list_; }

private:
    FollowingList* list_;
};

}  // namespace fenk::ui::moments
