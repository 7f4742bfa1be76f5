#pragma once
// The page where the user chooses the music of a feed note or a story: a
// track of the server's library (filtered by category), where it starts,
// the music's volume and, with a video, the video's own sound. Listening
// plays through the shared music player as "picker"; it never outlives the
// page. Done closes with a MusicPick (m empty: no music); back closes with
// nothing (the caller keeps its music).
#include "feed/feed_records.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

#include <QList>

#include <optional>

class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;

namespace fenk::ui::feed {

class TrackList;

struct MusicPick {
    std::optional<fenk::feed::NoteMusic> m{};
};

// 5 -> "0:05", 75 -> "1:15", 600 -> "10:00".
QString mmss(qint64 seconds);
// The start slider's end, in ms: the duration minus 10 s for tracks over
// 15 s, else 110 s.
qint64 startLimitMs(const fenk::feed::Track& track);

class MusicPickerPage : public Page {
    Q_OBJECT
public:
    static const QStringList& categories();  // "" (all) first

    MusicPickerPage(std::optional<fenk::feed::NoteMusic> music, bool hasVideo, QWidget* parent = nullptr);
    ~MusicPickerPage() override;

    // What Done answers now.
    MusicPick result() const;
    const std::optional<fenk::feed::Track>& selected() const { return selected_; }
    qint64 startMs() const { return start_; }
    int vol() const { return vol_; }
    int mvol() const { return mvol_; }
    bool listening() const { return listening_; }
    bool loading() const { return loading_; }
    const QString& category() const { return category_; }

    // The user's acts (the views call these; tests too).
    void chooseNone();
    void chooseTrack(const fenk::feed::Track& track);
    void setCategory(const QString& category);
    void listen();
    void done();

private:
    QCoro::Task<> previewSelected(quint64 ask);
    QCoro::Task<> load();
    void showState();
    void showPanel();
    QWidget* sliderRow(const QString& name, QLabel** label, QSlider** slider);

    std::optional<fenk::feed::NoteMusic> music_;
    bool hasVideo_;
    QList<fenk::feed::Track> tracks_;
    QString category_;
    std::optional<QString> error_;
    bool loading_ = true;
    std::optional<fenk::feed::Track> selected_;
    qint64 start_ = 0;
    int vol_ = 100, mvol_ = 80;
    bool listening_ = false;
    quint64 previews_ = 0;  // the newest preview asked for
    bool syncing_ = false;

    QList<QPushButton*> chips_;
    QStackedWidget* stack_;
    QLabel* errorLabel_;
    TrackList* list_;
    QWidget* panel_;
    QWidget* panelRule_;
    QLabel* panelTitle_;
    QPushButton* listenButton_;
    QWidget* volRow_;
    QLabel *startLabel_ = nullptr, *volLabel_ = nullptr, *mvolLabel_ = nullptr;
    QSlider *startSlider_ = nullptr, *volSlider_ = nullptr, *mvolSlider_ = nullptr;
};

}  // namespace fenk::ui::feed
