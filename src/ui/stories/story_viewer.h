#pragma once
// The full-window story player: the medium with its filter and overlays,
// one progress bar per story of the user shown, the owner's face, name and
// age, and below either the reply bar (six reactions and a reply field) or,
// on an own story, who viewed it. A tap on the left third goes back, any
// other tap forward; holding pauses; a drag or wheel moves between users;
// the arrow keys and Escape work as the gestures. The timed progress runs on
// the app clock, so a test advances it without waiting.
#include "engine/clock.h"
#include "feed/story_cursor.h"
#include "ui/stories/story_paint.h"
#include "util/json.h"

#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::stories {

using fenk::stories::Story;
using fenk::stories::StoryGroup;

// What the viewer asks of the world (the app's wiring fills it; tests give fakes).
struct ViewerEnv {
    QString me{};
    // The picture of a story URL; throws when it cannot be had.
    std::function<QCoro::Task<QImage>(QString url)> picture{};
    std::function<void(const Story&)> markSeen{};
    // POST view (reaction may be empty); failures are the env's own.
    std::function<QCoro::Task<>(QString storyID, QString reaction)> view{};
    std::function<QCoro::Task<QList<fenk::stories::StoryViewer>>(QString storyID)> viewers{};
    // Sends the reply message to the owner; false when it was not handed over.
    std::function<QCoro::Task<bool>(QString owner, Story story, QString text, QString emoji)> reply{};
    std::function<QCoro::Task<>(QString storyID)> remove{};
    std::function<void(const Story&)> playMusic{};
    std::function<void(bool paused)> pauseMusic{};
    std::function<void()> stopMusic{};
    // The square's actions (square stories only); each throws on failure.
    std::function<QCoro::Task<>(QString storyID)> like{};
    std::function<QCoro::Task<QList<fenk::stories::StoryComment>>(QString storyID)> comments{};
    std::function<QCoro::Task<fenk::stories::StoryComment>(QString storyID, QString text)> addComment{};
    std::function<QCoro::Task<>(QString user)> squareBlock{};
    // Saves the story's medium where the user chooses; throws on failure.
    std::function<QCoro::Task<>(const QWidget* context, Story story)> save{};
    std::function<QCoro::Task<>(QString storyID, QString commentID)> deleteComment{};
    // The report sheet for a target.
    std::function<QCoro::Task<>(const QWidget* context, Json target)> report{};
    // Shows the user's profile page; resolves when it closes.
    std::function<QCoro::Task<>(QWidget* context, QString user)> openProfile{};
    std::function<QString(const QString& user)> nameOf{};
    std::function<QString(const QString& user)> faceOf{};
};

class StoryViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFailedMs = 3000;
    static const QStringList& reactions();

    StoryViewer(ViewerEnv env, QList<StoryGroup> groups, int group, std::optional<int> start,
                QWidget* parent = nullptr);
    ~StoryViewer() override;

    const fenk::stories::StoryCursor& cursor() const { return cursor_; }
    double progress() const;
    bool running() const { return running_; }
    bool ready() const { return ready_; }
    bool failed() const { return failed_; }
    std::optional<int> viewerCount() const { return viewerCount_; }
    QLineEdit* replyField() const { return reply_; }

    void next();
    void prev();
    void person(int direction);
    void setHolding(bool on);
    void setHeld(bool on);
    // Sends a reaction or the typed text (trimmed; nothing when empty).
    QCoro::Task<> send(QString emoji, QString text);
    QCoro::Task<> showViewers();
    QCoro::Task<> deleteCurrent();
    // Square stories: like once per opening (optimistic), the comments, block the owner.
    QCoro::Task<> like();
    QCoro::Task<> showComments();
    QCoro::Task<> blockOwner();
    bool squareMode() const;
    // The own story's medium saved where the user chooses.
    QCoro::Task<> saveCurrent();
    // A comment's action ("copy", "delete" or "report") on the current story;
    // true when the comment was deleted.
    QCoro::Task<bool> commentAction(fenk::stories::StoryComment comment, QString action);
    // The square side's avatar: the owner's profile (nothing on an own story).
    QCoro::Task<> openOwnerProfile();

signals:
    void closed();
    void shown(const QString& storyID);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_();
    QCoro::Task<> loadPicture(quint64 generation, Story story);
    void sync();
    void close_();
    void restart();
    bool mine() const;
    QRect column() const;
    QRect closeBox() const;
    QRect reactionBox(int i) const;
    QRect viewersBox() const;
    QRect moreBox() const;
    QRect sideBox(int i) const;  // -1 the owner's face, 0 like, 1 comments, 2 block
    void layoutReply();
    void more();

    ViewerEnv env_;
    fenk::stories::StoryCursor cursor_;
    fenk::stories::WheelStepper wheel_;
    QLineEdit* reply_ = nullptr;
    std::unique_ptr<ui::AvatarPainter> avatars_;
    QImage image_;        // the current story's picture, as loaded (unfiltered)
    QString imageOf_{};   // the story id image_ belongs to
    // image_ scaled and filtered for the area it was last shown in; made
    // again only when the story, the area or the pixel ratio changes.
    PreparedPicture prepared_{};
    QString preparedOf_{};
    QRect preparedArea_{};
    qreal preparedRatio_ = 0;
    quint64 generation_ = 0;
    bool ready_ = false, failed_ = false, holding_ = false, held_ = false, running_ = false;
    qint64 duration_ = 5000;
    double base_ = 0;     // progress when the current run started
    qint64 runStart_ = 0;
    TimerHandle done_;
    QTimer* frame_ = nullptr;
    std::optional<int> viewerCount_;
    QPoint pressAt_;
    qint64 pressMs_ = 0;
    TimerHandle holdTimer_;
    bool closed_ = false;
    QSet<QString> liked_;
};

// What may be done with a square story's comment: "copy" always, "delete"
// for its author and the story's owner, "report" unless it is one's own.
QStringList commentChoices(const QString& me, const Story& story, const fenk::stories::StoryComment& comment);
// The report target of a comment; nothing for one's own.
std::optional<Json> commentReportTarget(const Story& story, const fenk::stories::StoryComment& comment,
                                        const QString& me);

// Opens the viewer over the whole window of context; resolves when it closes.
QCoro::Task<> openStoryViewer(QWidget* context, QList<StoryGroup> groups, int group, std::optional<int> start);

}  // namespace fenk::ui::stories
