#pragma once
// The sheet that lists a group's members after "@" was typed (and, for
// admins with an empty search, an entry for everyone). Picking one closes it
// with (user id, display name). Answers of superseded member queries are
// dropped, so the list always follows the search text.
#include "imsdk/im_types.h"

#include <qcoro/qcorotask.h>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;

namespace fenk::ui::chat {

class MentionList;

struct MentionPick {
    QString userID, name;
};

class MentionSheet : public QWidget {
    Q_OBJECT
public:
    // Loads members for a query: empty -> the first 100, else up to 50
    // nickname matches. Throws on failure.
    using Query = std::function<QCoro::Task<std::vector<imsdk::ImGroupMember>>(QString query)>;

    MentionSheet(QString myUserID, bool canMentionAll, Query query, QWidget* parent = nullptr);

    QString queryText() const { return query_; }
    // The rows: "AtAllTag" first when shown, then member user ids.
    QStringList rowIDs() const;
    QLineEdit* search() const { return search_; }
    void pick(int row);
    // Completes when the answer to the current query was applied or dropped.
    QCoro::Task<> _load();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString me_;
    bool canAll_;
    Query queryFn_;
    QString query_;
    int generation_ = 0;
    std::vector<imsdk::ImGroupMember> shown_;
    QLineEdit* search_;
    MentionList* list_;
    friend class MentionList;
};

namespace mention_sheet {
// Shows the sheet over context; nothing when closed without a choice.
QCoro::Task<std::optional<MentionPick>> showMentionSheet(const QWidget* context, QString myUserID,
                                                         bool canMentionAll, MentionSheet::Query query);
}  // namespace mention_sheet

}  // namespace fenk::ui::chat
