/*
 * Lets the user choose a track, listen to it, and set its start and the volumes. The track list
 * loads once; after that, choices change the members and call showState, which redraws chips, list
 * and panel, or showPanel for the panel alone. The widgets are a reflection of those members, and
 * syncing_ keeps slider updates made by the code from being read as user input. done hands the
 * members over as a MusicPick and closes the page.
 */
#include "ui/feed/music_picker_page.h"

#include "feed/feed_music.h"
#include "services/i18n.h"
#include "ui/feed/feed_spinner.h"
#include "ui/feed/track_list.h"
#include "ui/kit/lifetime.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "ui/widgets/h_scroll_strip.h"
#include "ui/widgets/small_views.h"
#include "util/detach.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace fenk::ui::feed {

using fenk::feed::FeedMusic;
using fenk::feed::NoteMusic;
using fenk::feed::Track;

namespace {

constexpr int kLabelColumn = 110;
// The owner key that every stop call on this page passes.
const QString kPickerOwner = QStringLiteral("picker");

}  // namespace

// Minutes are not split into hours: 125 gives 2:05 and 3725 gives 62:05. Negative input counts as
// zero.
QString mmss(qint64 seconds) {
    seconds = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The latest start offered, in milliseconds. A track of 180 seconds may start at up to 170000,
// leaving ten seconds to play; a length of 15 or less, zero included, gives a fixed 110000.
qint64 startLimitMs(const Track& track) {
    return (track.dur > 15 ? track.dur - 10 : 110) * 1000;
}

// The order matters: showState matches chip i with entry i. The empty entry stands for all tracks.
const QStringList& MusicPickerPage::categories() {
    static const QStringList all = {"", "relax", "happy", "lyrical", "travel", "electronic", "ambient"};
    return all;
}

MusicPickerPage::MusicPickerPage(std::optional<NoteMusic> music, bool hasVideo, QWidget* parent)
    : Page(i18n::t("feed.music.title"), "bg", parent), music_(std::move(music)), hasVideo_(hasVideo) {
    setObjectName("music-picker");
    // Earlier music brings its own settings. Without it, a note with a video starts with the
    // original sound lowered to 40, so that it doesn't cover the music.
    if (music_) {
        start_ = music_->start;
        vol_ = int(music_->vol);
        mvol_ = int(music_->mvol);
    } else if (hasVideo_) {
        vol_ = 40;
    }
    auto* doneButton = new BarButton(i18n::t("common.done"), [this] { done(); }, this, TgX::tg(this).accent);
    doneButton->setObjectName("music-done");
    addBarAction(doneButton);

    const Tg& tg = TgX::tg(this);
    QList<QWidget*> chipViews;
    for (const QString& cat : categories()) {
        auto* chip = new QPushButton(cat.isEmpty() ? i18n::t("feed.music.all") : i18n::t("feed.music.cat." + cat));
        chip->setObjectName("music-cat-" + (cat.isEmpty() ? QStringLiteral("all") : cat));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 14px; padding: 4px 12px;"
                                           " background: %2; color: %3; }"
                                           "QPushButton:checked { background: %4; color: %5; border-color: %4; }")
                                .arg(tg.line.name(), tg.fill.name(), tg.textMain.name(), tg.accent.name(),
                                     tg.onAccent.name()));
        connect(chip, &QPushButton::clicked, this, [this, cat] { setCategory(cat); });
        chips_ << chip;
        chipViews << chip;
    }
    auto* strip = new HScrollStrip(chipViews, 8, QMargins(12, 8, 12, 8));
    bodyLayout()->addWidget(strip);

    stack_ = new QStackedWidget;
    auto* spinnerBox = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(new FeedSpinner(32, tg.accent, 3), 0, Qt::AlignCenter);
    errorLabel_ = new QLabel;
    errorLabel_->setObjectName("music-error");
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    errorLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(tg.textMuted.name()));
    list_ = new TrackList;
    // Row 0 is the choice of no music, so track rows are shifted by one. The index refers to the
    // list as filtered by category, not to tracks_.
    list_->onPick = [this](int row) {
        if (row == 0)
            chooseNone();
        else if (row - 1 < list_->tracks().size())
            chooseTrack(list_->tracks()[row - 1]);
    };
    // showState selects these pages by number: 0 spinner, 1 error, 2 list. Adding one in between
    // means changing it there too.
    stack_->addWidget(spinnerBox);
    stack_->addWidget(errorLabel_);
    stack_->addWidget(list_);
    bodyLayout()->addWidget(stack_, 1);

    panel_ = new QWidget;
    panel_->setObjectName("music-panel");
    auto* panelLayout = new QVBoxLayout(panel_);
    panelLayout->setContentsMargins(16, 8, 16, 12);
    auto* rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(tg.line.name()));
    bodyLayout()->addWidget(rule);
    auto* head = new QHBoxLayout;
    panelTitle_ = new QLabel;
    panelTitle_->setObjectName("music-selected");
    panelTitle_->setFont(uiFont(15, 600));
    panelTitle_->setMinimumWidth(40);
    // The title's own width is ignored, so a long one is cut off instead of widening the page.
    panelTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    listenButton_ = new QPushButton;
    listenButton_->setObjectName("music-listen");
    listenButton_->setFlat(true);
    listenButton_->setCursor(Qt::PointingHandCursor);
    // A text button: the app's button style would put the accent text on an accent fill.
    listenButton_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 4px 8px; }")
            .arg(tg.accent.name()));
    connect(listenButton_, &QPushButton::clicked, this, [this] { listen(); });
    head->addWidget(panelTitle_, 1);
    head->addWidget(listenButton_);
    panelLayout->addLayout(head);
    panelLayout->addWidget(sliderRow("start", &startLabel_, &startSlider_));
    volRow_ = sliderRow("original", &volLabel_, &volSlider_);
    panelLayout->addWidget(volRow_);
    panelLayout->addWidget(sliderRow("musicVol", &mvolLabel_, &mvolSlider_));
    bodyLayout()->addWidget(panel_);
    panelRule_ = rule;

    connect(startSlider_, &QSlider::valueChanged, this, [this](int v) {
        if (syncing_) return;
        // Rounded down to whole seconds: 12750 becomes 12000. showPanel then puts the slider on
        // the rounded value too.
        start_ = qint64(v) / 1000 * 1000;
        showPanel();
    });
    connect(volSlider_, &QSlider::valueChanged, this, [this](int v) {
        if (syncing_) return;
        vol_ = v;
        showPanel();
    });
    connect(mvolSlider_, &QSlider::valueChanged, this, [this](int v) {
        if (syncing_) return;
        mvol_ = v;
        showPanel();
    });
    // Both calls come last, since showState touches the chips, stack, list and sliders built
    // above. The first shows the spinner while load is running.
    showState();
    launch(this, load());
}

MusicPickerPage::~MusicPickerPage() {
    FeedMusic::I().stop(kPickerOwner);  // a preview never outlives the page
}

// Builds one labelled slider and hands both widgets back through the pointers, so the rows must
// exist before the sliders are connected. The fixed label width lines the sliders up under each
// other.
QWidget* MusicPickerPage::sliderRow(const QString& name, QLabel** label, QSlider** slider) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    *label = new QLabel;
    (*label)->setObjectName("music-label-" + name);
    (*label)->setFixedWidth(kLabelColumn);
    (*label)->setFont(uiFont(12));
    (*label)->setStyleSheet(QStringLiteral("color: %1;").arg(TgX::tg(this).textMuted.name()));
    *slider = new QSlider(Qt::Horizontal);
    (*slider)->setObjectName("music-slider-" + name);
    layout->addWidget(*label);
    layout->addWidget(*slider, 1);
    return row;
}

// alive is checked after the wait on both paths, because the page can be closed while tracks load.
// Earlier music is matched by id, so the selection holds the loaded track with its current title
// and length. Success and failure both end in showState, with error_ deciding which page appears.
QCoro::Task<> MusicPickerPage::load() {
    Alive alive(this);
    try {
        auto loading = FeedMusic::I().tracks();
        QList<Track> tracks = co_await std::move(loading);
        if (!alive) co_return;
        tracks_ = std::move(tracks);
        if (music_)
            for (const Track& t : tracks_)
                if (t.id == music_->id) {
                    selected_ = t;
                    break;
                }
    } catch (...) {
        if (!alive) co_return;
        error_ = common::errText(std::current_exception());
    }
    loading_ = false;
    showState();
}

void MusicPickerPage::showState() {
    // A checkable chip flips itself when clicked, so clicking the current one would switch it off.
    // Setting every chip from category_ keeps exactly that one on, and setChecked doesn't emit
    // clicked, so this can't loop.
    for (int i = 0; i < chips_.size(); ++i) chips_[i]->setChecked(categories()[i] == category_);
    if (loading_) {
        stack_->setCurrentIndex(0);
    } else if (error_) {
        errorLabel_->setText(*error_);
        stack_->setCurrentIndex(1);
    } else {
        QList<Track> shown;
        for (const Track& t : tracks_)
            if (category_.isEmpty() || t.category == category_) shown << t;
        list_->setTracks(shown, selected_ ? std::optional<QString>(selected_->id) : std::nullopt);
        stack_->setCurrentIndex(2);
    }
    showPanel();
}

void MusicPickerPage::showPanel() {
    panel_->setVisible(selected_.has_value());
    panelRule_->setVisible(selected_.has_value());
    if (!selected_) return;
    panelTitle_->setText(QStringLiteral("♪ ") + selected_->title);
    listenButton_->setText(i18n::t(listening_ ? "feed.music.stop" : "feed.music.listen"));
    listenButton_->setIcon(style()->standardIcon(listening_ ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
    // Setting a range or value can emit valueChanged. Without the flag the handlers would write
    // half-updated slider values back into the members and call this method again. Each range is
    // set before its value, which would otherwise be clamped to the old range.
    syncing_ = true;
    const qint64 limit = startLimitMs(*selected_);
    startSlider_->setRange(0, int(limit));
    startSlider_->setValue(int(std::clamp<qint64>(start_, 0, limit)));
    volSlider_->setRange(0, 100);
    volSlider_->setValue(std::clamp(vol_, 0, 100));
    mvolSlider_->setRange(0, 100);
    mvolSlider_->setValue(std::clamp(mvol_, 0, 100));
    syncing_ = false;
    startLabel_->setText(i18n::t("feed.music.startAt", {{"at", mmss(start_ / 1000)}}));
    volLabel_->setText(i18n::t("feed.music.original") + " " + QString::number(vol_));
    mvolLabel_->setText(i18n::t("feed.music.musicVol") + " " + QString::number(mvol_));
    volRow_->setVisible(hasVideo_);
}

void MusicPickerPage::chooseNone() {
    FeedMusic::I().stop(kPickerOwner);
    selected_.reset();
    listening_ = false;
    showState();
}

void MusicPickerPage::chooseTrack(const Track& track) {
    FeedMusic::I().stop(kPickerOwner);
    // Copied before showState, which gives the list new tracks, as track may refer to an element
    // of the old list. The start goes back to zero because the previous one belonged to another
    // track; the volumes are kept.
    selected_ = track;
    start_ = 0;
    listening_ = false;
    showState();
}

void MusicPickerPage::setCategory(const QString& category) {
    category_ = category;  // the selection stays, even when hidden
    showState();
}

void MusicPickerPage::listen() {
    if (!selected_) return;
    if (listening_) {
        FeedMusic::I().stop(kPickerOwner);
        listening_ = false;
    } else {
        listening_ = true;
        // The number marks this preview, so a late answer from an earlier one can be told apart.
        fenk::detach(previewSelected(++previews_), "music preview");
    }
    showPanel();
}

// A preview that cannot start (no sound output, a track the player refuses)
// puts the button back, so the page never claims to play what nobody hears.
QCoro::Task<> MusicPickerPage::previewSelected(quint64 ask) {
    // Acts only on a failed start that still matters. If preview 1 fails after the user has
    // stopped it and begun preview 2, 1 differs from previews_ and the button stays on stop.
    // listening_ covers a stop or a new choice with no later preview. self is tested first, since
    // the other checks read members.
    QPointer<MusicPickerPage> self(this);
    auto playing = FeedMusic::I().preview(*selected_, start_, mvol_);
    const bool started = co_await playing;
    if (!self || started || ask != previews_ || !listening_) co_return;
    listening_ = false;
    showPanel();
}

// No selection gives an empty pick. Without a video there is no slider for the original sound, so
// its volume is reported as 100 whatever vol_ holds.
MusicPick MusicPickerPage::result() const {
    if (!selected_) return {};
    return MusicPick{NoteMusic{selected_->id, selected_->title, start_, hasVideo_ ? vol_ : 100, mvol_}};
}

void MusicPickerPage::done() {
    // The preview stops before the page hands over its result, without waiting for the destructor.
    FeedMusic::I().stop(kPickerOwner);
    finish(result());
}

}  // namespace fenk::ui::feed

#include "moc_music_picker_page.cpp"
