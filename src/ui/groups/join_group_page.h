#pragma once
// Joining a group: by a pasted invite link or token, by a shared invite link
// (both through the back end's invite operations: look up, confirm, join or
// file a request), or from the public group directory (through the IM
// core's join). The directory's second tab is the channel directory.
#include "ui/kit/page.h"
#include "util/json.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QStackedLayout;

namespace fenk::ui::contacts {
class PersonList;
}

namespace fenk::ui::groups {

namespace join_group {
// Longer pasted texts are not searched at all.
constexpr int kMaxLinkText = 4096;
constexpr int kPromptLength = 300;

// The invite token in a text: the token after "/join/" anywhere in it, else
// the whole trimmed text when it is one; tokens are 8 or more of A-Z a-z 0-9 _ -.
std::optional<QString> inviteToken(const QString& text);
// Asks for a link or token and joins; completes when done.
QCoro::Task<> joinByLinkPrompt(QWidget* context);
// Looks the invite up, confirms, joins and opens the chat (or says the
// request waits for approval); reports failures itself, never fails.
QCoro::Task<> joinByToken(const QWidget* context, QString token);
}  // namespace join_group

// The channel directory shown as the directory's second tab; the channels
// area sets it. Unset: the tab stays empty.
std::function<QWidget*()>& channelDirectoryHook();

class PublicGroupsPage : public Page {
    Q_OBJECT
public:
    explicit PublicGroupsPage(QWidget* parent = nullptr);

    QCoro::Task<> load();
    void search(const QString& text);
    // Confirms and joins the group of a row.
    void choose(int row);
    const std::vector<Json>& groups() const { return groups_; }
    bool loading() const { return loading_; }
    const QString& query() const { return query_; }
    contacts::PersonList* list() const { return list_; }
    QLineEdit* searchField() const { return field_; }

private:
    QCoro::Task<> join(Json group);
    void rebuild();

    std::vector<Json> groups_;
    bool loading_ = true;
    QString query_;
    int loadGen_ = 0;
    QLineEdit* field_;
    contacts::PersonList* list_;
    QWidget* spinner_;
};

}  // namespace fenk::ui::groups
