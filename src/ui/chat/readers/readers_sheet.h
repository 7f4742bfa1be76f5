#pragma once
// Who read one of my messages: in a group the members who read it (with the
// time) and those who did not; in a one-to-one chat whether and when the peer
// read it. Loaded once when the sheet opens; names and faces missing from the
// back end's answer come from the group's member records.
#include "api/records/message_records.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace fenk {
class Im;
}

namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::readers {

// One line of the sheet's list.
struct ReadersItem {
    enum class Kind { note, header, person, single };
    Kind kind = Kind::note;
    QString text{};    // note and header text; single: the status at the end
    QString userID{};  // person
    QString when{};    // person: the time of reading, "" for none
    bool operator==(const ReadersItem&) const = default;
};

// The status line of a one-to-one chat.
QString singleReadersLabel(const api::Readers& readers);
// What the list shows for the sheet's state (loading, error, or the lists).
std::vector<ReadersItem> readersItems(bool single, const std::optional<api::Readers>& readers,
                                      const QString& error);

class ReadersList;

class ReadersSheet : public QWidget {
    Q_OBJECT
public:
    ReadersSheet(Im& im, QString conversationID, std::optional<QString> groupID, qint64 seq,
                 QWidget* parent = nullptr);

    bool single() const { return conversationID_.startsWith(QLatin1String("si_")); }
    const std::vector<ReadersItem>& items() const { return items_; }
    // The shown name of a user: from the answer or the member records, else the id.
    QString nameOf(const QString& userID) const;
    QString faceOf(const QString& userID) const;
    QCoro::Task<> load();

private:
    void refreshItems();

    Im& im_;
    QString conversationID_;
    std::optional<QString> groupID_;
    qint64 seq_;
    std::optional<api::Readers> readers_;
    QString error_;
    QHash<QString, std::pair<QString, QString>> names_;  // user id -> (name, faceURL)
    std::vector<ReadersItem> items_;
    ReadersList* list_ = nullptr;
};

// Opens the sheet over context and loads it.
QCoro::Task<> showReadersSheet(const QWidget* context, Im& im, QString conversationID,
                               std::optional<QString> groupID, qint64 seq);
// The message menu's "readers" entry: the sheet for one of the page's messages.
QCoro::Task<> showReadersOf(ChatPage* page, QString clientMsgID);

}  // namespace fenk::ui::chat::readers
