/*
 * Loads what message rows ask for while they lay out or paint, and keeps the answers in hash
 * tables so that asking again costs a look-up. The first request for a picture, link preview or
 * user name leaves an entry, starts the load and returns an empty answer; requests made meanwhile
 * find that entry and start nothing. A finished picture emits repaint, while a preview or name
 * that arrived emits relayout for the rows that waited, as it can change their height. Failures
 * are stored as well, so a row does not ask for them again on the next paint.
 */
#include "ui/chat/rows/row_media.h"
#include "ui/chat/rows/content_block.h"

#include <climits>

#include "api/records/misc_records.h"
#include "im/session/im_async.h"
#include "media/cached_image.h"
#include "media/voice_playback.h"
#include "ui/chat/bot/bot_view_states.h"
#include "ui/widgets/avatar_painter.h"

#include <QFileInfo>
#include <QTimer>

namespace fenk::ui::chat::rows {

// One url's load, shared by the map and the running loadPreview. done turns true after success and
// failure alike; value stays empty when the fetch threw.
struct RowMedia::PreviewSlot {
    bool done = false;
    std::optional<api::LinkPreview> value;
    QSet<QString> rows;
};

QImage decodeUprightAt(const QString& path, int width) {
    return media::decodeFileAt(path, width);
}

// The helpers' signals are passed on as this object's own, so a list has to listen to RowMedia
// alone. A change of the playing voice repaints too, since rows read playing() when they paint.
RowMedia::RowMedia(QObject* parent) : QObject(parent) {
    avatars_ = new AvatarPainter([this] { emit repaint(); }, this);
    botStates_ = new botui::BotViewStates(this);
    connect(botStates_, &botui::BotViewStates::repaint, this, &RowMedia::repaint);
    connect(botStates_, &botui::BotViewStates::relayout, this, &RowMedia::relayout);
    media::VoicePlayback::playing().watch(this, [this](const auto&) { emit repaint(); });
}

RowMedia::~RowMedia() = default;

// The key holds the width, so one file at 320 and at 200 makes two entries ("path@320" and
// "path@200"), each decoded for its own box. With neither a path nor a url the answer is failed at
// once and nothing is stored.
RowMedia::Picture RowMedia::picture(const QString& localPath, const QString& url, int width) {
    const QString source = !localPath.isEmpty() ? localPath : url;
    if (source.isEmpty()) return {Load::failed, {}};
    const QString key = source + QLatin1Char('@') + QString::number(width);
    auto it = pictures_.constFind(key);
    if (it != pictures_.constEnd()) return *it;
    // The pending entry goes in before the load starts; without it each paint until the arrival
    // would start another load.
    pictures_.insert(key, {});
    if (!localPath.isEmpty()) {
        // Decoded after this paint, so a screenful of new pictures does not stall one frame.
        QTimer::singleShot(0, this, [this, key, localPath, width] {
            QImage image = decodeUprightAt(localPath, width);
            store(key, {image.isNull() ? Load::failed : Load::ready, std::move(image)});
        });
    } else {
        im_async::spawn(loadUrl(key, url, width));
    }
    return {};
}

// The parameters are taken by value because the coroutine outlives the call, and references would
// dangle after the first suspension.
QCoro::Task<> RowMedia::loadUrl(QString key, QString url, int width) {
    // The object may be destroyed while the load is suspended; the QPointer turns null then and
    // the result is dropped.
    QPointer<RowMedia> self(this);
    Picture result{Load::failed, {}};
    try {
        auto loading = media::cachedUrlImageAt(url, width);
        QImage image = co_await std::move(loading);
        if (!image.isNull()) result = {Load::ready, std::move(image)};
    } catch (...) {
        // A picture that cannot be had shows its placeholder; the bubble keeps its size.
    }
    if (self) store(key, std::move(result));
}

void RowMedia::store(const QString& key, Picture picture) {
    // Pending entries survive the sweep, since dropping one would let the next paint start the
    // same load twice. The new picture goes in afterwards, so it is not swept itself.
    if (pictures_.size() >= kMaxPictures) {
        // Bounded: the oldest are not tracked, so drop the finished ones and
        // let the rows on screen ask again.
        for (auto it = pictures_.begin(); it != pictures_.end();)
            it = it->load == Load::pending ? std::next(it) : pictures_.erase(it);
    }
    pictures_.insert(key, std::move(picture));
    emit repaint();
}

// The returned pointer leads into the heap slot, not into the hash, so it stays valid when
// previews_ grows. A finished slot without a title answers null, like one still loading.
const api::LinkPreview* RowMedia::preview(const QString& url, const QString& rowKey) {
    auto& slot = previews_[url];
    if (!slot) {
        slot = std::make_shared<PreviewSlot>();
        slot->rows.insert(rowKey);
        // The fetch function has to be set before a url is first asked for: the slot made above
        // stays, and later calls only join its waiting rows.
        if (fetch_) im_async::spawn(loadPreview(url));
        return nullptr;
    }
    if (!slot->done) {
        slot->rows.insert(rowKey);
        return nullptr;
    }
    if (!slot->value || slot->value->title.isEmpty()) return nullptr;
    return &*slot->value;
}

QCoro::Task<> RowMedia::loadPreview(QString url) {
    QPointer<RowMedia> self(this);
    std::shared_ptr<PreviewSlot> slot = previews_.value(url);
    std::optional<api::LinkPreview> value;
    try {
        auto fetching = fetch_(url);
        value = co_await std::move(fetching);
    } catch (...) {
        // No card for a preview that failed.
    }
    if (!self || !slot) co_return;
    slot->done = true;
    slot->value = std::move(value);
    // Nothing is drawn for a missing preview or an untitled one, so the rows keep their height and
    // need no new layout.
    if (!slot->value || slot->value->title.isEmpty()) co_return;
    for (const QString& row : std::as_const(slot->rows)) emit relayout(row);
    slot->rows.clear();
}

std::optional<QString> RowMedia::userName(const QString& userID, const QString& rowKey) {
    auto it = names_.constFind(userID);
    if (it != names_.constEnd()) return it->isEmpty() ? std::nullopt : std::optional(*it);
    if (!nameFetch_ || userID.isEmpty()) return std::nullopt;
    // Read before the next line, whose operator[] creates the entry: only the first row to ask
    // starts the load, the others just wait.
    const bool asked = nameWaiters_.contains(userID);
    nameWaiters_[userID].insert(rowKey);
    if (!asked) im_async::spawn(loadName(userID));
    return std::nullopt;
}

QCoro::Task<> RowMedia::loadName(QString userID) {
    QPointer<RowMedia> self(this);
    QString name;
    try {
        auto fetching = nameFetch_(userID);
        name = co_await std::move(fetching);
    } catch (...) {
        // Unknown: the line keeps the name the message carried.
    }
    if (!self) co_return;
    // An empty name is stored too and marks the user as unknown, so userName answers none without
    // fetching again.
    names_.insert(userID, name);
    const QSet<QString> rows = nameWaiters_.take(userID);
    if (!name.isEmpty())
        for (const QString& row : rows) emit relayout(row);
}

int RowMedia::textShown(const QString& rowKey) const {
    return textShown_.value(rowKey, kTextFoldUnits);
}

void RowMedia::showMoreText(const QString& rowKey) {
    const int now = textShown(rowKey);
    // Stops at INT_MAX, because adding past it would overflow a signed int.
    textShown_.insert(rowKey, now > INT_MAX - kTextMoreUnits ? INT_MAX : now + kTextMoreUnits);
    emit relayout(rowKey);
}

std::optional<double> RowMedia::download(const QString& clientMsgID) const {
    auto it = downloads_.constFind(clientMsgID);
    if (it == downloads_.constEnd()) return std::nullopt;
    return *it;
}

void RowMedia::setDownload(const QString& clientMsgID, std::optional<double> fraction) {
    if (fraction)
        downloads_.insert(clientMsgID, *fraction);
    else
        downloads_.remove(clientMsgID);
    emit repaint();
}

QString RowMedia::playing() const {
    return media::VoicePlayback::playing().get().value_or(QString());
}

}  // namespace fenk::ui::chat::rows
