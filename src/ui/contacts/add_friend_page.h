#pragma once
// Finds a person by e-mail, phone number or user name (or a public channel by
// its user name) and opens what it found. Searching for oneself finds nothing.
#include "api/records/user_records.h"
#include "ui/kit/page.h"
#include "util/json.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;
class QLabel;
class QVBoxLayout;

namespace fenk::ui::contacts {

namespace add_friend {

// How one search text is looked up.
struct Query {
    QString text;        // trimmed
    bool byContact = false;  // an e-mail address or a phone number
    QString lookupText;  // what the contact look-up sends (a phone without its marks)
    QString name;        // user or channel name: trimmed, one leading "@" removed
    bool channelName = false;  // name could be a channel's (5-32 letters, digits, _)
};
Query classify(const QString& typed);

}  // namespace add_friend

class AddFriendPage : public Page {
    Q_OBJECT
public:
    explicit AddFriendPage(QWidget* parent = nullptr);
    QCoro::Task<> search();
    bool searching() const { return searching_; }
    const std::optional<api::PublicUser>& user() const { return user_; }
    const std::optional<Json>& channel() const { return channel_; }
    bool searched() const { return searched_; }
    QString notFound() const { return notFound_; }

private:
    void showResult();

    QLineEdit* query_;
    QWidget* searchButton_;
    QWidget* spinner_;
    QVBoxLayout* results_;
    bool searching_ = false, searched_ = false;
    std::optional<api::PublicUser> user_;
    std::optional<Json> channel_;
    QString notFound_;
};

}  // namespace fenk::ui::contacts
