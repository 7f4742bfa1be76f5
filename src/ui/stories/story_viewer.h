#pragma once
// The full-window story player: the medium with its filter and overlays,
// one progress bar per story of the user shown, the owner's face, name and
// age, and below either the reply bar (six reactions and a reply field) or,
// on an own story, who viewed it. A video story plays for the video's own
// length (at most 60 s). A tap on the left third goes back, any other tap
// forward; holding pauses; a drag, the wheel or a trackpad swipe moves
// between users; the arrow keys and Escape work as the gestures. Square
// stories (opened with a square source) get the side column instead of the
// reply bar, and each user's full list and further users are fetched as
// they come. The timed progress runs on the app clock, so a test advances
// it without waiting, and only once the medium is on screen: a picture
// painted, a video's first frame painted (its still or the loading ring
// show until then), or the failure text.
#include "engine/clock.h"
#include "feed/feed_video.h"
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
class QWheelEvent;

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
    // Video stories' players (no makePlayer: the app's video cache and player).
    fenk::feed::FeedVideo::Env video{};
    // Downloads what comes next ahead (pictures, video heads, music); an
    // empty list stops it.
    std::function<void(const QList<Story>& next)> fetchAhead{};
    // The square's actions (square stories only); each throws on failure.
    std::function<QCoro::Task<>(QString storyID)> like{};
    std::function<QCoro::Task<>(QString user)> squareBlock{};
    // Sends the story to a chat the user picks (its own toasts).
    std::function<QCoro::Task<>(QWidget* context, Story story)> share{};
    // The comments sheet; resolves with the new count, or nothing.
    std::function<QCoro::Task<std::optional<int>>(QWidget* context, Story story)> comments{};
    // Saves the story's medium where the user chooses; throws on failure.
    std::function<QCoro::Task<>(const QWidget* context, Story story)> save{};
    // The report sheet for a target.
    std::function<QCoro::Task<>(const QWidget* context, Json target)> report{};
    // Asks before blocking on the square; tests answer without a dialog.
    std::function<QCoro::Task<bool>(const QWidget* context)> confirmBlock{};
    // Shows the user's profile page; resolves when it closes.
    std::function<QCoro::Task<>(QWidget* context, QString user)> openProfile{};
    std::function<void(const QStringList& users)> ensurePeople{};
    std::function<QString(const QString& user)> nameOf{};
    std::function<QString(const QString& user)> faceOf{};
};

class StoryViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFailedMs = 3000;
    static constexpr qint64 kLongestVideoMs = 60'000;
    static const QStringList& reactions();
    // The square side column's actions, top to bottom.
    enum class Side { face, like, comments, share, more };

    StoryViewer(ViewerEnv env, QList<StoryGroup> groups, int group, std::optional<int> start,
                std::optional<fenk::stories::SquareSource> square = std::nullopt, QWidget* parent = nullptr);
    ~StoryViewer() override;

    const fenk::stories::StoryCursor& cursor() const { return cursor_; }
    double progress() const;
    bool running() const { return running_; }
    bool ready() const { return ready_; }
    // The current story's medium (or its failure) has been painted.
    bool mediaShown() const { return shown_; }
    bool failed() const { return failed_; }
    // The current progress's full length in ms.
    qint64 duration() const { return duration_; }
    std::optional<int> viewerCount() const { return viewerCount_; }
    QLineEdit* replyField() const { return reply_; }
    fenk::feed::FeedVideo* video() const { return video_; }
    bool squareMode() const { return square_.has_value(); }
    bool liked(const QString& storyID) const { return liked_.contains(storyID); }

    void next();
    void prev();
    void person(int direction);
    void setHolding(bool on);
    void setHeld(bool on);
    // A scroll of the wheel (angle) or the trackpad (pixels): one user per gesture.
    void scrolled(QWheelEvent* e);
    // Sends a reaction or the typed text (trimmed; nothing when empty).
    QCoro::Task<> send(QString emoji, QString text);
    QCoro::Task<> showViewers();
    QCoro::Task<> deleteCurrent();
    // Square stories: like once per opening (optimistic), the comments sheet,
    // share to a chat, and the side menu's "report" or "block".
    QCoro::Task<> like();
    QCoro::Task<> showComments();
    QCoro::Task<> share();
    QCoro::Task<> squareMenu(QString action);
    // The own story's medium saved where the user chooses.
    QCoro::Task<> saveCurrent();
    // The square side's avatar: the owner's profile (nothing on an own story
    // or when the source says so).
    QCoro::Task<> openOwnerProfile();
    QRect sideBox(Side which) const;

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
    void startVideo(quint64 generation, const Story& story, const QString& url);
    void onVideo(quint64 generation, fenk::feed::FeedVideo* player);
    void dropVideo();
    void fetchAhead();
    void loadPerson();
    QCoro::Task<> morePeople();
    void sync();
    void close_();
    void restart();
    bool mine() const;
    bool noProfile() const;
    QRect column() const;
    QRect closeBox() const;
    QRect reactionBox(int i) const;
    QRect viewersBox() const;
    QRect moreBox() const;
    void layoutReply();
    void more();
    void sideMenu();
    // Runs a task with playback paused; resumes after it (also on failure).
    QCoro::Task<> held(QCoro::Task<> task);
    // True when it drew the medium itself (not a video's still or the loading ring).
    bool paintMedia(QPainter& p, const QRect& c, const Story& story);
    void paintLoading(QPainter& p, const QRect& c);
    void paintSide(QPainter& p, const Story& story);
    QSizeF mediaSize(const Story& story) const;

    ViewerEnv env_;
    fenk::stories::StoryCursor cursor_;
    std::optional<fenk::stories::SquareSource> square_;
    fenk::stories::WheelStepper wheel_;
    QLineEdit* reply_ = nullptr;
    std::unique_ptr<ui::AvatarPainter> avatars_;
    QImage image_;        // the current story's picture or a video's still, as loaded (unfiltered)
    QString imageOf_{};   // the story id image_ belongs to
    // image_ scaled and filtered for the area it was last shown in; made
    // again only when the story, the area or the pixel ratio changes.
    PreparedPicture prepared_{};
    QString preparedOf_{};
    QRect preparedArea_{};
    qreal preparedRatio_ = 0;
    QPointer<fenk::feed::FeedVideo> video_;
    QSize videoSize_{};  // the playing video's size when the record has none
    bool buffering_ = false;
    quint64 generation_ = 0;
    bool ready_ = false, failed_ = false, holding_ = false, held_ = false, running_ = false;
    bool shown_ = false;  // the medium was painted: the progress may run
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
    QSet<QString> peopleFetched_;
    bool loadingMore_ = false;
};

// Opens the viewer over the whole window of context; resolves when it
// closes. With a square source the viewer runs in square mode.
QCoro::Task<> openStoryViewer(QWidget* context, QList<StoryGroup> groups, int group, std::optional<int> start,
                              std::optional<fenk::stories::SquareSource> square = std::nullopt);

}  // namespace fenk::ui::stories
