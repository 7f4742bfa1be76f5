/*
 * Builds the composer rows that only a note has, and the sheet and label for its audience. Topics,
 * music and collection live in members, and each change to them ends in refresh(), which redraws
 * the chips and row labels from those members. The title stays in its line edit until
 * fillRequest() reads it. Both pickers run as detached coroutines holding the widget by QPointer,
 * since it may be gone when the answer comes.
 */
#include "ui/moments/compose_note.h"

#include "feed/feed_helpers.h"
#include "im/moments/moment_texts.h"
#include "im/moments/moments_store.h"
#include "services/i18n.h"
#include "ui/kit/modal.h"
#include "ui/feed/pick_music.h"
#include "ui/pickers/pick_collection.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::ui::moments {

namespace {
constexpr int kNoteMaxTopics = 10;
// Counted in Unicode code points, not UTF-16 units: eleven emoji of one surrogate pair each have a
// QString size of 22 but count as 11.
constexpr int kNoteTopicPoints = 20;

QPushButton* noteRowButton(const QString& name, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    // A choice row (title over its current value), as the composer's other
    // rows, not the accent action button.
    b->setProperty("variant", "tonal");
    b->setStyleSheet(QStringLiteral("text-align:left; padding:10px 16px; border-radius:12px; font-weight:400;"));
    return b;
}
}  // namespace

// hasVideo is asked at each click on the music row, so it sees the draft as it then is; an empty
// function counts as no video.
ComposeNoteRows::ComposeNoteRows(std::function<bool()> hasVideo, QWidget* parent)
    : QWidget(parent), hasVideo_(std::move(hasVideo)) {
    setObjectName(QStringLiteral("note-rows"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("note-title"));
    title_->setPlaceholderText(i18n::t(QStringLiteral("feed.compose.titlePh")));
    // Counts UTF-16 units, unlike the topic limit, so a character stored as a surrogate pair uses
    // two of the twenty.
    title_->setMaxLength(20);
    title_->setFrame(false);
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    title_->setFont(bold);
    // Not in this layout: the composer places the title above the body.

    auto* topicRow = new QHBoxLayout;
    chips_ = new QLabel(this);
    chips_->setObjectName(QStringLiteral("note-topic-chips"));
    chips_->setTextFormat(Qt::RichText);
    chips_->setWordWrap(true);
    connect(chips_, &QLabel::linkActivated, this, [this](const QString& link) {
        // The link is a prefix and the topic: "drop:tea" loses its first five characters, and
        // "tea" is the entry to remove.
        topics_.removeAll(link.mid(QStringLiteral("drop:").size()));
        refresh();
    });
    topic_ = new QLineEdit(this);
    topic_->setObjectName(QStringLiteral("note-topic"));
    topic_->setFixedWidth(140);
    topic_->setPlaceholderText(i18n::t(QStringLiteral("feed.compose.topicPh")));
    connect(topic_, &QLineEdit::returnPressed, this, &ComposeNoteRows::addTopic);
    topicRow->addWidget(chips_, 1);
    topicRow->addWidget(topic_);
    col->addLayout(topicRow);

    musicRow_ = noteRowButton(QStringLiteral("note-music"), this);
    connect(musicRow_, &QPushButton::clicked, this, [this] {
        // The pointer is a parameter, not a capture: parameters are copied into the coroutine's
        // frame, while captures would die with the lambda at the end of this statement.
        fenk::detach(
            [](QPointer<ComposeNoteRows> self) -> QCoro::Task<> {
                auto picking = ui::feed::pickMusic(self, self->music_, self->hasVideo_ && self->hasVideo_());
                const auto pick = co_await std::move(picking);
                if (!self || !pick) co_return;
                self->music_ = pick->m;
                self->refresh();
            }(this),
            "note music pick");
    });
    col->addWidget(musicRow_);
    collRow_ = noteRowButton(QStringLiteral("note-coll"), this);
    connect(collRow_, &QPushButton::clicked, this, [this] {
        fenk::detach(
            [](QPointer<ComposeNoteRows> self) -> QCoro::Task<> {
                auto picking = pickers::pickCollection(self, self->coll_);
                const auto chosen = co_await std::move(picking);
                // Stored without a test for empty, unlike the music pick, so an empty answer
                // clears the collection.
                if (self) self->setCollection(chosen);
            }(this),
            "note collection pick");
    });
    col->addWidget(collRow_);
    refresh();
}

void ComposeNoteRows::setCollection(std::optional<fenk::feed::CollChoice> choice) {
    coll_ = std::move(choice);
    refresh();
}

void ComposeNoteRows::addTopic() {
    const QString topic = fenk::feed::_cleanTopic(topic_->text());
    if (topic.isEmpty()) return;
    // Measured after cleaning; the return comes before the input is cleared, so the user can
    // shorten what was typed.
    if (topic.toUcs4().size() > kNoteTopicPoints) {
        common::toast(this, i18n::t(QStringLiteral("feed.compose.topicTooLong")));
        return;
    }
    // A topic already in the list, or one past the tenth, is not added, but the input is still
    // cleared.
    if (!topics_.contains(topic) && topics_.size() < kNoteMaxTopics) topics_ << topic;
    topic_->clear();
    refresh();
}

// Title, music and collection are left out when unset, while "topics" is always written, even as
// an empty array. Topics taken from the text do not become chips.
void ComposeNoteRows::fillRequest(Json& body, const QString& text) const {
    const QString title = title_->text().trimmed();
    if (!title.isEmpty()) body["title"] = title.toStdString();
    Json topics = Json::array();
    for (const QString& t : fenk::feed::draftTopics(topics_, text)) topics.push_back(t.toStdString());
    body["topics"] = topics;
    if (music_) body["music"] = music_->toJson();
    if (coll_) body["collection"] = coll_->toJson();
}

void ComposeNoteRows::refresh() {
    QStringList chips;
    // Escaping keeps a quote or angle bracket in a topic from breaking the markup. The label
    // decodes the link again, so "R&B" comes back as "drop:R&B" and matches its entry in topics_.
    for (const QString& t : topics_)
        chips << QStringLiteral("#%1 <a href=\"drop:%1\">✕</a>").arg(t.toHtmlEscaped());
    chips_->setText(chips.join(QStringLiteral("&nbsp;&nbsp; ")));
    // Hidden at ten chips; dropping one leads back here and shows it again.
    topic_->setVisible(topics_.size() < kNoteMaxTopics);
    musicRow_->setText(i18n::t(QStringLiteral("feed.compose.music")) + QStringLiteral("\n") +
                    (music_ ? QStringLiteral("♪ ") + music_->title : i18n::t(QStringLiteral("feed.music.noMusic"))));
    collRow_->setText(i18n::t(QStringLiteral("feed.coll.add")) + QStringLiteral("\n") +
                      (coll_ ? coll_->name : i18n::t(QStringLiteral("feed.coll.none"))));
}

namespace {

struct NoteAudienceRow {
    const char* answer;
    const char* title;
    const char* hint;  // may be empty
};

// The answers are visibility modes whose label keys differ from their names: "public" is shown
// with the friends title, "square" with the public one.
constexpr NoteAudienceRow kNoteAudienceRows[] = {
    {"square", "feed.vis.public", "feed.vis.publicHint"},
    {"public", "feed.vis.friends", "feed.vis.friendsHint"},
    {"include", "im.moments.includeTitle", ""},
};

}  // namespace

QCoro::Task<std::optional<QString>> askNoteAudience(const QWidget* context, QString current) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("note-vis-sheet"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(8);
    for (const NoteAudienceRow& row : kNoteAudienceRows) {
        const QString answer = QString::fromLatin1(row.answer);
        QString text = i18n::t(QString::fromLatin1(row.title));
        // Any other current mode, such as "private", leaves all three rows without a check mark.
        if (answer == current) text += QStringLiteral("  ✓");
        if (*row.hint) text += QStringLiteral("\n") + i18n::t(QString::fromLatin1(row.hint));
        auto* button = new QPushButton(text, box);
        button->setObjectName(QStringLiteral("vis-") + answer);
        button->setCursor(Qt::PointingHandCursor);
        // A choice row (title over its hint), not the accent action button.
        button->setProperty("variant", "tonal");
        button->setStyleSheet(
            QStringLiteral("text-align:left; padding:10px 16px; border-radius:12px; font-weight:400;"));
        // Closing the box with the answer is what ends the wait below; it is captured by value
        // because the loop's copy ends with this pass.
        QObject::connect(button, &QPushButton::clicked, box, [box, answer] { closeModal(box, answer); });
        col->addWidget(button);
    }
    auto asking = showSheet<QString>(context, box);
    co_return co_await std::move(asking);
}

QString noteAudienceLine(const fenk::moments::MomentVisibility& vis,
                         const std::function<QString(const QString&)>& nameOf) {
    if (vis.mode == QLatin1String("square")) return i18n::t(QStringLiteral("feed.vis.public"));
    if (vis.mode == QLatin1String("public")) return i18n::t(QStringLiteral("feed.vis.friends"));
    // Only this branch, reached for a chosen audience, needs the tags and nameOf.
    return fenk::moments::visibilitySummary(vis, fenk::moments::Moments::I().tags.get(), nameOf);
}

}  // namespace fenk::ui::moments

#include "moc_compose_note.cpp"
