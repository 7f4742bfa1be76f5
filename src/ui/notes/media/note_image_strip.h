#pragma once
// The strip under the note while uploads are queued: a count (or how many
// failed), then one square tile per job in queue order with its picture or a
// film mark, a veil with the progress ring while it runs, a retry veil when
// it failed, and a close button that discards it. Painted by this one widget.
#include <QHash>
#include <QImage>
#include <QWidget>

namespace fenk::notes::media {
class NoteImageJobs;
}

namespace fenk::ui::notes {

class NoteImageStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTile = 56;
    NoteImageStrip(fenk::notes::media::NoteImageJobs* jobs, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // Where a job's tile and its close button are (tests click them).
    QRect tileRect(int index) const;
    QRect discardRect(int index) const;
    QString label() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    int labelWidth() const;
    static QImage thumbOf(const QByteArray& bytes);
    QHash<int, QImage> thumbs_;
    fenk::notes::media::NoteImageJobs* jobs_;
    int spin_ = 0;
};

}  // namespace fenk::ui::notes
