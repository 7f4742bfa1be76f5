/*
 * Keeps short videos on disk under names built from a hash of their url, with entries_ mirroring
 * the folder. want() replaces the wish list and starts pump(), which fetches one item into a .part
 * file, renames it to .mp4 or .head, and then starts itself again for the next. current_ marks the
 * running fetch and cancel_ can stop it; both stay set until that pump is done. entry() and
 * fileFor() look up stored files, and budget() deletes by oldest modification time, which touch()
 * renews.
 */
#include "media/video_cache.h"
#include "util/detach.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

#include "engine/clock.h"
#include "util/app_paths.h"

namespace fenk::media {
namespace {
// A trim starts above 209'715'200 bytes but goes down to this lower mark, so the next stored file
// does not set off another one.
constexpr qint64 kTrimTo = 139'810'133;  // two thirds of the budget
constexpr qint64 kRetryAfterMs = 60'000;
constexpr qint64 kBackoffMs = 30'000;
}  // namespace

qint64 CachedVideo::length() const {
    return QFileInfo(videoFile).size();
}

VideoCache& VideoCache::I() {
    static VideoCache* cache = new VideoCache;  // lives for the process
    return *cache;
}

VideoCache::VideoCache(QString dir, Fetch fetch)
    : fetch_(fetch ? std::move(fetch) : Fetch(&rangedFetch)) {
    if (!dir.isEmpty()) dirPath_ = dir;
}

// Gives 32 lowercase hex digits, the form the pattern in scan() expects, so files are matched to
// their urls again after a restart.
QString VideoCache::keyOf(const QString& url) {
    return QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString VideoCache::dirPath() {
    if (!dirPath_) dirPath_ = QDir(paths::tempDir()).filePath("videos");
    return *dirPath_;
}

QCoro::Task<> VideoCache::ready() {
    if (!scanned_) scan();
    co_return;
}

void VideoCache::scan() {
    static const QRegularExpression name("^([0-9a-f]{32})(?:\\.(\\d+)\\.head|\\.mp4)$");
    const QDir dir(dirPath());
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        const QString file = info.fileName();
        if (file.endsWith(".part")) {
            QFile::remove(info.absoluteFilePath());  // never survives a restart
            continue;
        }
        const auto m = name.match(file);
        // Empty files and foreign names are skipped; when a key has two files, the first one
        // listed wins.
        if (!m.hasMatch() || info.size() == 0 || entries_.contains(m.captured(1))) continue;
        // A head carries the full size in its name: "<key>.5242880.head" gives a total of
        // 5'242'880. An .mp4 is whole, so its own size is the total.
        const qint64 total = m.captured(2).isEmpty() ? info.size() : m.captured(2).toLongLong();
        entries_.insert(m.captured(1), {info.absoluteFilePath(), total});
    }
    scanned_ = true;
    budget();
}

void VideoCache::budget() {
    const QDir dir(dirPath());
    QFileInfoList files;
    qint64 sum = 0;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (!info.fileName().endsWith(".mp4") && !info.fileName().endsWith(".head")) continue;
        files << info;
        sum += info.size();
    }
    if (sum <= maxBytes_) return;
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() < b.lastModified();
    });
    // Files of the running item are spared. pump() calls this with current_ still set, so the
    // video it has just stored is not deleted again.
    const QString busy = current_ ? keyOf(*current_) : QString();
    for (const QFileInfo& info : files) {
        if (sum <= kTrimTo) break;
        if (!busy.isEmpty() && info.fileName().section('.', 0, 0) == busy) continue;
        const QString path = info.absoluteFilePath();
        entries_.removeIf([&](const auto& it) { return it.value().videoFile == path; });
        if (!QFile::remove(path)) return;
        sum -= info.size();
    }
}

std::optional<CachedVideo> VideoCache::entry(const QString& url) {
    const QString key = keyOf(url);
    const auto it = entries_.constFind(key);
    if (it == entries_.constEnd()) return std::nullopt;
    // The file can vanish from the folder while its entry remains; dropping the entry lets pump()
    // fetch the video again.
    if (!QFileInfo::exists(it->videoFile)) {
        entries_.remove(key);
        return std::nullopt;
    }
    return *it;
}

std::optional<QString> VideoCache::fileFor(const QString& url) {
    const auto e = entry(url);
    if (e && e->whole()) return e->videoFile;
    return std::nullopt;
}

// Marks the video as recently used for budget(). ReadWrite gives the write access needed to set
// the time without truncating the file.
void VideoCache::touch(const QString& url) {
    const auto e = entry(url);
    if (!e) return;
    QFile f(e->videoFile);
    if (f.open(QIODevice::ReadWrite))
        f.setFileTime(Clock::I().now(), QFileDevice::FileModificationTime);
}

void VideoCache::want(const QStringList& urls, std::optional<QList<qint64>> heads, bool startNew) {
    wanted_.clear();
    for (int i = 0; i < urls.size(); ++i) {
        if (urls[i].isEmpty()) continue;
        // Sizes are matched by position in urls, so a skipped empty url does not shift those after
        // it. A missing size means 1 MiB.
        const qint64 bytes = heads && i < heads->size() ? heads->at(i) : 1'048'576;
        wanted_.append({bytes, urls[i]});
    }
    paused_ = !startNew;
    // A running fetch goes on while its url is still listed, even when paused. The list and
    // paused_ are set before the cancel, so the pump it ends chooses its next item by the new
    // values.
    if (current_ && cancel_ && std::none_of(wanted_.begin(), wanted_.end(), [&](const Wanted& w) {
            return w.url == *current_;
        }))
        cancel_->cancel();
    fenk::detach(pump());
}

int VideoCache::ahead() const {
    // Below 1 MiB per second counts as slow; a speed not yet measured does not.
    const bool slow = speed_ && *speed_ < 1'048'576.0;
    return NetPolicy::browseAhead(NetWatch::I().current(), slow);
}

qint64 VideoCache::headBytes(bool first) const {
    return NetPolicy::headBytes(NetWatch::I().current(), first);
}

bool VideoCache::backingOff() const {
    return backoffUntil_ && Clock::I().nowMs() < *backoffUntil_;
}

QCoro::Task<> VideoCache::pump() {
    if (current_ || paused_ || backingOff()) co_return;
    QPointer<VideoCache> self(this);
    const QString dir = dirPath();
    auto scanning = ready();
    co_await scanning;
    // State can change during the wait, so it is checked again. Nothing suspends between here and
    // setting current_, so two pumps cannot both take an item.
    if (!self || current_ || paused_) co_return;

    const qint64 now = Clock::I().nowMs();
    const auto next = std::find_if(wanted_.begin(), wanted_.end(), [&](const Wanted& w) {
        const auto failed = failedAt_.constFind(w.url);
        // An entry of either kind, even a head, counts as done. A url that failed at 100'000 ms is
        // passed over at 150'000 and may be tried again from 160'000.
        return !entry(w.url) && (failed == failedAt_.constEnd() || now - *failed >= kRetryAfterMs);
    });
    if (next == wanted_.end()) co_return;
    // A copy, because want() can clear the list while the fetch is suspended.
    const Wanted item = *next;
    current_ = item.url;
    auto token = std::make_shared<CancelToken>();
    cancel_ = token;
    const QString key = keyOf(item.url);
    const QString part = QDir(dir).filePath(key + ".part");
    try {
        QDir().mkpath(dir);
        auto job = fetch_(item.url, part, item.bytes, token);
        const FetchResult result = co_await job;
        if (!self) co_return;
        // A cancel can arrive just as the fetch completes; throwing sends it through the same
        // cleanup, and nothing is stored.
        if (token->cancelled()) throw std::runtime_error("cancelled");
        const qint64 length = QFileInfo(part).size();
        if (length == 0) throw std::runtime_error("empty");
        // 1'048'576 bytes of a reported 5'242'880 become "<key>.5242880.head". With no total, or
        // one not above the length, the file is stored as a whole .mp4.
        const qint64 stored = result.total && *result.total > length ? *result.total : length;
        const QString target = QDir(dir).filePath(
            stored == length ? key + ".mp4" : key + "." + QString::number(stored) + ".head");
        // QFile::rename does not overwrite, so an older file of that name has to go first.
        QFile::remove(target);
        if (!QFile::rename(part, target)) throw std::runtime_error("cannot store");
        entries_.insert(key, {target, stored});
        failures_ = 0;
        const qint64 ms = Clock::I().nowMs() - now;
        // Small or instant fetches say little about speed, and ms must not be zero in the
        // division. 1'048'576 bytes in 500 ms give 2'097'152 per second; averaged with an earlier
        // 1'000'000 that makes 1'548'576.
        if (length > 204'800 && ms >= 1) {
            const double sample = double(length) * 1000.0 / double(ms);
            speed_ = speed_ ? (*speed_ * 0.5 + sample * 0.5) : sample;
        }
        fetched_.set(fetched_.get() + 1);
        budget();
    } catch (...) {
        if (!self) co_return;
        QFile::remove(part);
        // A cancel is no failure. Three real ones in a row, with no success between, pause new
        // fetches for 30 s and forget the measured speed.
        if (!token->cancelled()) {
            failedAt_.insert(item.url, Clock::I().nowMs());
            if (++failures_ >= 3) {
                backoffUntil_ = Clock::I().nowMs() + kBackoffMs;
                failures_ = 0;
                speed_.reset();
            }
        }
    }
    // Must be cleared before the next pump(), which returns at once while current_ is set.
    current_.reset();
    cancel_.reset();
    if (!backingOff()) fenk::detach(pump());
}

}  // namespace fenk::media
