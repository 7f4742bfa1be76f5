#pragma once
// The full-page picker of several friends (new group members, invitations
// into a group or channel). The caller names the page, its confirming
// action and the ids not to offer (current members); the page answers the
// chosen ids in the order they were chosen, or nothing when left by Back.
#include "ui/kit/page.h"
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QSet>
#include <QStringList>

#include <optional>
#include <vector>

class QLineEdit;
class QLabel;
class QStackedLayout;

class QPushButton;

namespace fenk::ui::groups {

struct PickFriendsSetup {
    QString title{};
    QString actionLabel{};  // "common.done", "groupInfo.invite", ...
    QSet<QString> excluded{};
    QStringList initial{};   // ticked when the page opens
    bool allowNone = false;  // confirming with nothing ticked answers an empty list
};

namespace pick_friends {
// Only the first this many friends are ever offered.
constexpr int kFriendCount = 1000;

// The friends that may be offered: excluded ids left out, order kept.
std::vector<Json> offered(const std::vector<Json>& friends, const QSet<QString>& excluded);
// The rows shown for a query (trimmed, case-insensitive on the display name).
std::vector<Json> matching(const std::vector<Json>& friends, const QString& query);
// The action's label: "Done(2)" with a selection, the bare label without.
QString actionText(const QString& label, int selected);
}  // namespace pick_friends

class CheckedRows;

class PickFriendsPage : public Page {
    Q_OBJECT
public:
    explicit PickFriendsPage(PickFriendsSetup setup, QWidget* parent = nullptr);

    // Adds the friend's id to the selection, or takes it out.
    void toggle(const QString& userID);
    void setQuery(const QString& text);
    // Closes the page with the selection (nothing while it is empty).
    void confirm();

    const QStringList& selected() const { return selected_; }
    const std::vector<Json>& friends() const { return friends_; }
    bool loaded() const { return loaded_; }
    // The rows (painted by one widget); row i is shownFriends()[i].
    const std::vector<Json>& shownFriends() const { return shown_; }
    QWidget* list() const;
    QLineEdit* searchField() const { return search_; }
    QPushButton* actionButton() const { return action_; }

private:
    QCoro::Task<> load();
    void rebuild();

    PickFriendsSetup setup_;
    std::vector<Json> friends_;
    std::vector<Json> shown_;
    QStringList selected_;  // in the order chosen
    QString query_;
    bool loaded_ = false;
    QLineEdit* search_;
    CheckedRows* rows_;
    QLabel* empty_;
    QStackedLayout* stack_;
    QPushButton* action_;
};

// Opens the picker from context and waits for it: the chosen user ids in the
// order chosen, or nothing when the user left without confirming.
QCoro::Task<std::optional<QStringList>> pickFriends(const QWidget* context, PickFriendsSetup setup);

}  // namespace fenk::ui::groups
