#pragma once
// The page on which a picked picture or video becomes a story: the canvas
// with the filter and the overlays, the sticker, music and text buttons, the
// filter strip, and the audience, send-to-a-friend and publish buttons. A
// published story keeps the picked file as its medium (filter, overlays,
// audience and music travel as data); sending to a chat flattens a picture
// into one JPEG, or sends a video as it is with a still. The page closes
// with an EditedMedia after a publish or send, and with nothing when left.
#include "feed/story_records.h"
#include "imsdk/im_types.h"
#include "media/video_player.h"
#include "ui/kit/page.h"
#include "ui/stories/editor/editor_state.h"

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QPointer>

#include <memory>

class QPushButton;
class QToolButton;

namespace fenk::ui::stories::editor {

class EditorCanvas;
class FilterStrip;

struct EditedMedia {
    QString path{};
    bool video = false;
};

// A picked photo made ready for the editor (on a worker): its upright size,
// a copy of at most 2560 px for the canvas and a 120 px wide one for the
// filter strip. Null copies when the file is no picture.
struct EditorPicture {
    QSize size{};
    QImage display{}, small{};
};
EditorPicture decodeEditorPicture(const QString& path);

class StoryEditorPage : public Page {
    Q_OBJECT
public:
    StoryEditorPage(QString path, bool isVideo, QWidget* parent = nullptr);
    ~StoryEditorPage() override;

    const EditorState& state() const { return state_; }
    bool loadFailed() const { return !loadError_.isEmpty(); }
    EditorCanvas* canvas() const { return canvas_; }
    FilterStrip* strip() const { return strip_; }
    QPushButton* publishButton() const { return publish_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* audienceButton() const { return audience_; }
    std::optional<fenk::stories::SquareMe> square() const { return square_; }

    // The user's acts (the controls call these; tests too).
    QCoro::Task<> editText(std::optional<int> index);
    QCoro::Task<> addSticker();
    QCoro::Task<> chooseMusic();
    QCoro::Task<> chooseAudience();
    QCoro::Task<> publish();
    QCoro::Task<> sendToFriend();
    QCoro::Task<> leave();
    void chooseFilter(int index);

    // The file sent for a picture: the picked one when unedited, else a
    // flattened JPEG of the canvas's medium box.
    QCoro::Task<QString> flattened();

    bool canClose() override;

signals:
    void changed();

private:
    QCoro::Task<> load();
    QCoro::Task<> audienceDefault();
    QCoro::Task<> doPublish();
    QCoro::Task<> doSend(imsdk::ImConversation chat);
    QCoro::Task<imsdk::ImMessage> videoMessage();
    void refresh();
    void setBusy(bool busy);

    QString path_;
    bool video_;
    EditorState state_;
    QString loadError_;
    std::optional<fenk::stories::SquareMe> square_;
    std::unique_ptr<fenk::media::VideoPlayer> player_;
    EditorCanvas* canvas_;
    FilterStrip* strip_;
    QToolButton* music_;
    QPushButton* audience_;
    QPushButton* send_;
    QPushButton* publish_;
};

// Opens the editor on the root navigator above context and waits until it closes.
QCoro::Task<std::optional<EditedMedia>> openStoryEditor(QWidget* context, QString path, bool isVideo);

}  // namespace fenk::ui::stories::editor
