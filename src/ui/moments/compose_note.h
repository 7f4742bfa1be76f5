#pragma once
// The composer's rows that only a feed note has: its title (20 characters),
// topic chips with their input (at most 10), the background music and the
// collection. They add "title", "topics", "music" and "collection" to the
// publish request.
#include "feed/coll_choice.h"
#include "feed/feed_records.h"
#include "im/moments/moment_records.h"

#include <qcoro/qcorotask.h>

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace fenk::ui::moments {

class ComposeNoteRows : public QWidget {
    Q_OBJECT
public:
    // hasVideo: whether the draft holds a video (the music picker asks).
    ComposeNoteRows(std::function<bool()> hasVideo, QWidget* parent = nullptr);

    // The composer puts the title field above the body field.
    QLineEdit* titleField() const { return title_; }
    QLineEdit* topicField() const { return topic_; }
    const QStringList& topics() const { return topics_; }
    const std::optional<fenk::feed::CollChoice>& collection() const { return coll_; }
    void setCollection(std::optional<fenk::feed::CollChoice> choice);
    const std::optional<fenk::feed::NoteMusic>& music() const { return music_; }
    // Turns the topic input into a chip (a topic over 20 characters is refused).
    void addTopic();
    // The note's members of the publish request, with the body text's topics.
    void fillRequest(Json& body, const QString& text) const;

private:
    void refresh();

    std::function<bool()> hasVideo_;
    QLineEdit* title_;
    QLabel* chips_;
    QLineEdit* topic_;
    QPushButton* musicRow_;
    QPushButton* collRow_;
    QStringList topics_;
    std::optional<fenk::feed::NoteMusic> music_{};
    std::optional<fenk::feed::CollChoice> coll_{};
};

// Who sees a note, asked in a bottom sheet of three rows: everyone on the
// square ("square"), friends only ("public"), or chosen friends ("include",
// which the composer then asks on the visibility page). The current choice
// carries a check mark; nothing when dismissed.
QCoro::Task<std::optional<QString>> askNoteAudience(const QWidget* context, QString current);

// The composer's audience line for a note: the square, friends only, or the
// summary of a chosen audience.
QString noteAudienceLine(const fenk::moments::MomentVisibility& vis,
                         const std::function<QString(const QString&)>& nameOf);

}  // namespace fenk::ui::moments
