#pragma once
// The media of a post being written: at most nine pictures or one video,
// each uploaded as soon as it is added (all at once, finishing in any order).
// Temporary files made for the draft (video thumbnails, pasted pictures) are
// the draft's own and are removed when it goes.
#include "im/moments/moment_records.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>

namespace fenk::ui::moments {

struct ComposeItem {
    int key = 0;  // names the item for its upload, which may end after it was removed
    QString path{};
    bool video = false;
    QString url{}, localThumb{}, thumb{};
    qint64 w = 0, h = 0, dur = 0;
    bool uploading = true;
    fenk::moments::MomentMedia media() const;
};

class ComposeMedia : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxItems = 9;
    // context: where toasts show.
    explicit ComposeMedia(QWidget* context);
    ~ComposeMedia() override;

    const QList<ComposeItem>& items() const { return items_; }
    bool hasVideo() const;
    bool uploading() const;
    bool full() const { return hasVideo() || items_.size() >= kMaxItems; }

    // The gallery pick (or the camera).
    QCoro::Task<> add(bool camera = false);
    // Both return once the item is in the list; its upload goes on.
    QCoro::Task<> addPicture(QString path);
    QCoro::Task<> addVideo(QString path);
    // Pictures or a video from the clipboard; true when the paste was taken.
    QCoro::Task<bool> paste();
    void removeAt(int index);
    // A file the draft made and must remove.
    void own(const QString& path) { temps_ << path; }
    const QStringList& ownedFiles() const { return temps_; }

    static bool isVideoPath(const QString& path);

signals:
    void changed();

private:
    QCoro::Task<> upload(int key);
    int indexOf(int key) const;

    QPointer<QWidget> context_;
    QList<ComposeItem> items_;
    QStringList temps_;
    int nextKey_ = 0;
};

}  // namespace fenk::ui::moments
