#pragma once
// One feed note as a full page: its video (with the note's music kept in
// step) or its pictures, the music chip, its place in a collection, title,
// text with tappable topics, comments, and like / save / comment / follow.
// It opens with the opener's copy and refreshes it from the back end; a
// video note inside a collection moves on to the next note when it ends.
// Leaving the page (or moving on) reports a "view" when a feed page opened it.
#include "feed/feed_helpers.h"
#include "feed/feed_video.h"
#include "im/moments/moment_records.h"
#include "ui/kit/page.h"
#include "ui/videos/video_watch.h"

#include <qcoro/qcorotask.h>
#include <QPointer>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace fenk::ui::feed {

using fenk::moments::MomentComment;
using fenk::moments::MomentPost;

class FeedVideoView;
class NoteComments;
class PicturePager;
class NoteAuthorChip;

class NoteDetailPage : public Page {
    Q_OBJECT
public:
    NoteDetailPage(MomentPost post, std::optional<QString> feedPage, QWidget* parent = nullptr);
    ~NoteDetailPage() override;

    static constexpr const char* kMusicOwner = "note";

    const QString& currentId() const { return id_; }
    const std::optional<MomentPost>& post() const { return post_; }
    const std::optional<bool>& following() const { return following_; }
    const std::optional<QString>& error() const { return error_; }
    fenk::feed::FeedVideo* video() const { return video_; }
    QPushButton* followButton() const { return follow_; }
    QPushButton* likeButton() const { return like_; }
    QPushButton* saveButton() const { return save_; }
    QLineEdit* input() const { return say_; }
    NoteComments* commentsView() const { return comments_; }
    QPushButton* collectionBar() const { return coll_; }
    QLabel* textView() const { return text_; }
    QLabel* chipsView() const { return chips_; }

    QCoro::Task<> load();
    QCoro::Task<> toggleFollow();
    QCoro::Task<> send();
    // The note's menu choice: "delete", "report" or "block".
    void menuChoice(const QString& choice);
    void reply(std::optional<MomentComment> comment);
    // The view event of the note on screen; its time starts again.
    void viewed();

signals:
    void loaded();

private:
    void rebuild();
    void start(const MomentPost& post);
    QCoro::Task<> joinMusic(QPointer<fenk::feed::FeedVideo> video, fenk::feed::NoteMusic music);
    void onVideo();
    QCoro::Task<> nextInColl(MomentPost post);
    void showMenu();
    QCoro::Task<> blockAuthor(MomentPost post);
    void openCollection();

    QString id_;
    std::optional<MomentPost> post_;
    std::optional<QString> feedPage_;
    std::optional<QString> error_;
    std::optional<bool> following_;
    QPointer<fenk::feed::FeedVideo> video_;
    // Set once the music is ready: it pauses, resumes and restarts with the video.
    std::optional<ui::videos::MusicFollower> follower_;
    bool advancing_ = false;
    bool sending_ = false;
    qint64 viewStart_ = 0;
    std::optional<MomentComment> replyTo_;

    QWidget* content_;
    FeedVideoView* videoView_;
    PicturePager* pager_;
    NoteAuthorChip* author_ = nullptr;
    QPushButton* music_;
    QPushButton* coll_;
    QLabel* title_;
    QLabel* text_;
    QLabel* chips_;
    QLabel* time_;
    QLabel* commentsHead_;
    QLabel* noComments_;
    NoteComments* comments_;
    QLineEdit* say_;
    QPushButton* send_;
    QPushButton* like_;
    QPushButton* save_;
    QPushButton* comment_;
    QPushButton* follow_;
    QPushButton* more_;
};

}  // namespace fenk::ui::feed
