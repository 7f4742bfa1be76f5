/*
 * Carries pictures and videos from a queue entry to an insert in the document. The add methods
 * append jobs and call pump(), which starts run(); run() awaits the upload, stores the URL and
 * calls flush(). That takes one finished job off the list, hands it to the insert callback and
 * closes a gate, pendingUrl_, which shift() opens on seeing a change that inserts this URL. The
 * owner must therefore report its own inserts to shift() too. Jobs are looked up by seq, because
 * the vector moves them.
 */
#include "notes/media/image_jobs.h"

#include "notes/delta/delta_algebra.h"
#include "util/detach.h"
#include "util/json_safe.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace fenk::notes::media {

// Formatting existing text with the link does not count, since only insert operations are looked
// at.
bool insertsUrl(const Delta& change, const QString& url) {
    const std::string u = url.toStdString();
    for (const auto& op : change.ops()) {
        if (!op.isInsert()) continue;
        if (op.isEmbed()) {
            if (jsafe::text(op.embed, "image") == u) return true;
        } else if (op.attributes.is_object() && jsafe::text(op.attributes, "link") == u) {
            return true;
        }
    }
    return false;
}

ForeignPictures takeForeignImages(const Delta& pasted, const std::function<bool(const QString& url)>& own) {
    ForeignPictures out;
    // Offsets count in the kept content, so a removed picture adds nothing: two letters, a foreign
    // picture, one letter and another foreign picture give offsets 2 and 3.
    qint64 offset = 0;
    for (const auto& op : pasted.ops()) {
        const Json& image = op.isEmbed() ? jsafe::member(op.embed, "image") : jsafe::nullJson();
        if (image.is_string()) {
            const QString url = QString::fromStdString(jsafe::textOf(image));
            if (!own(url)) {
                // A foreign picture with any other scheme is removed as well, but not listed for
                // upload.
                if (url.startsWith(QLatin1String("data:image/")) || url.startsWith(QLatin1String("https://")) ||
                    url.startsWith(QLatin1String("http://")))
                    out.taken.emplace_back(url, offset);
                continue;
            }
        }
        out.kept.push(op);
        if (op.isInsert()) offset += op.length();
    }
    return out;
}

NoteImageJobs::NoteImageJobs(std::function<qint64()> documentLength, Insert insert, Upload upload, QObject* parent)
    : QObject(parent), documentLength_(std::move(documentLength)), insert_(std::move(insert)),
      upload_(std::move(upload)) {}

NoteImageJobs::~NoteImageJobs() { dispose(); }

// The pointer holds only until jobs_ next changes; look the job up again after an await or an
// emitted signal.
NoteImageJob* NoteImageJobs::find(int seq) {
    auto it = std::find_if(jobs_.begin(), jobs_.end(), [seq](const NoteImageJob& j) { return j.seq == seq; });
    return it == jobs_.end() ? nullptr : &*it;
}

NoteImageJob& NoteImageJobs::append(NoteImageJob job) {
    job.seq = ++counter_;
    jobs_.push_back(std::move(job));
    return jobs_.back();
}

void NoteImageJobs::addBytes(const std::vector<PictureBytes>& pictures, qint64 position) {
    if (disposed_) return;
    for (const auto& p : pictures) {
        NoteImageJob job;
        job.start = position;
        job.bytes = p.bytes;
        append(std::move(job));
    }
    emit changed();
    pump();
}

void NoteImageJobs::addVideos(const std::vector<NoteVideo>& videos, qint64 position) {
    if (disposed_) return;
    for (const auto& v : videos) {
        NoteImageJob job;
        job.start = position;
        job.video = v;
        append(std::move(job));
    }
    emit changed();
    pump();
}

void NoteImageJobs::addSources(const std::vector<std::pair<QString, qint64>>& sources) {
    if (disposed_) return;
    for (const auto& [source, position] : sources) {
        NoteImageJob job;
        job.start = position;
        job.source = source;
        append(std::move(job));
    }
    emit changed();
    pump();
}

// A finished upload still waiting for its insert counts as working; only failed jobs do not.
bool NoteImageJobs::working() const {
    return std::any_of(jobs_.begin(), jobs_.end(), [](const NoteImageJob& j) { return !j.failed; });
}

// Starts waiting jobs, first queued first, while fewer than kMaxRunning
// uploads run. The list is searched afresh for each start: an upload that
// ends at once changes it.
void NoteImageJobs::pump() {
    while (!disposed_ && inFlight_ < kMaxRunning) {
        NoteImageJob* next = nullptr;
        for (auto& job : jobs_) {
            if (!job.running && !job.failed && !job.url) {
                next = &job;
                break;
            }
        }
        if (!next) return;
        // The job is marked and the slot counted before run() emits changed(), so a handler that
        // leads back into pump() cannot start it twice.
        next->running = true;
        next->progress = 0;
        next->error.clear();
        ++next->attempt;
        ++inFlight_;
        fenk::detach(run(next->seq), "note upload");
    }
}

QCoro::Task<> NoteImageJobs::run(int seq) {
    QPointer<NoteImageJobs> self(this);
    NoteImageJob* job = find(seq);
    if (!job) co_return;
    // The upload gets a copy, because adding or discarding jobs during the await can move or
    // remove the original.
    const NoteImageJob copy = *job;
    const int attempt = copy.attempt;
    emit changed();
    auto progress = [self, seq, attempt](double value) {
        if (!self || self->disposed_) return;
        NoteImageJob* j = self->find(seq);
        // A report from an earlier attempt must not move the bar of a retried job.
        if (!j || j->failed || j->attempt != attempt) return;
        j->progress = std::clamp(value, 0.0, 1.0);
        emit self->changed();
    };
    QString url, error;
    bool ok = false;
    try {
        url = co_await upload_(copy, progress);
        ok = true;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("?");
    }
    // The queue may have been destroyed during the await, so no member is touched before this
    // check. The slot is then given back even if the job was discarded, or the queue would run out
    // of slots.
    if (!self) co_return;
    --inFlight_;
    if (disposed_) co_return;
    job = find(seq);
    if (job && job->attempt == attempt) {
        job->running = false;
        if (ok) {
            job->url = url;
        } else {
            job->failed = true;
            // Cuts out just the 11 characters of the prefix; text before and after it stays.
            const qsizetype prefix = error.indexOf(QLatin1String("Exception: "));
            if (prefix >= 0) error.remove(prefix, 11);
            job->error = error;
        }
        emit changed();
    }
    pump();
    flush();
}

// Clearing failed is enough for pump() to pick the job again, as running is already false and no
// URL is set. It keeps its seq and so its rank among the finished jobs.
void NoteImageJobs::retry(int seq) {
    NoteImageJob* job = find(seq);
    if (disposed_ || !job || !job->failed) return;
    job->failed = false;
    job->error.clear();
    job->progress = 0;
    emit changed();
    pump();
}

// A running upload is not stopped: it holds its slot until it ends, and run() then finds no job to
// give the result to.
void NoteImageJobs::discard(int seq) {
    if (disposed_) return;
    auto it = std::find_if(jobs_.begin(), jobs_.end(), [seq](const NoteImageJob& j) { return j.seq == seq; });
    if (it == jobs_.end()) return;
    jobs_.erase(it);
    emit changed();
    pump();
    flush();
}

// The last valid position is one before the length: a length of 10 allows 0 to 9, and an empty
// document gives 0.
qint64 NoteImageJobs::clampToDoc(qint64 pos) const {
    const qint64 length = documentLength_ ? documentLength_() : 1;
    return std::clamp<qint64>(pos, 0, std::max<qint64>(length - 1, 0));
}

void NoteImageJobs::flush() {
    if (disposed_ || pendingUrl_) return;
    auto next = jobs_.end();
    // Picks the lowest seq among the finished jobs only, so a slow first upload does not hold up a
    // second one that is done.
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it)
        if (it->url && (next == jobs_.end() || it->seq < next->seq)) next = it;
    if (next == jobs_.end()) return;
    const NoteImageJob job = *next;
    jobs_.erase(next);
    emit changed();
    const qint64 position = clampToDoc(job.start);
    // Set before insert_ is called, because the insert may report its change to shift() at once,
    // which compares against this URL and lastSeq_.
    pendingUrl_ = *job.url;
    lastSeq_ = job.seq;
    release_.cancel();
    QPointer<NoteImageJobs> self(this);
    const QString url = *job.url;
    // Opens the gate after kReleaseMs if no change with this URL was reported, so one lost insert
    // does not block the rest. The job has already left the list and is not inserted again.
    release_ = Clock::I().singleShot(kReleaseMs, this, [this, url] {
        if (pendingUrl_ != url) return;
        pendingUrl_.reset();
        flush();
    });
    try {
        if (insert_) insert_(position, url, job);
    } catch (...) {
        if (!self) return;
        pendingUrl_.reset();
        release_.cancel();
    }
}

// Waits for the next turn of the event loop, so the next insert does not start inside the document
// change that shift() is being told about.
void NoteImageJobs::flushSoon() {
    QTimer::singleShot(0, this, [this] { flush(); });
}

void NoteImageJobs::shift(const Delta& change) {
    if (disposed_) return;
    // The flag passed to transformPosition is true only for jobs queued after the one just
    // inserted: with job 2 confirmed, it is true for job 3 and false for job 1. For every other
    // change it is false.
    const bool confirm = pendingUrl_ && insertsUrl(change, *pendingUrl_);
    for (auto& job : jobs_)
        job.start = transformPosition(change, job.start, confirm && job.seq > lastSeq_);
    if (confirm) {
        pendingUrl_.reset();
        release_.cancel();
        flushSoon();
    }
}

// A replaced document gives no delta to follow, so positions are only clamped, and the wait for an
// insert into the old document ends.
void NoteImageJobs::reset() {
    if (disposed_) return;
    for (auto& job : jobs_) job.start = clampToDoc(job.start);
    pendingUrl_.reset();
    release_.cancel();
    flushSoon();
}

// Uploads under way run on; run() sees disposed_ when they end and drops the result.
void NoteImageJobs::dispose() {
    if (disposed_) return;
    disposed_ = true;
    release_.cancel();
}

}  // namespace fenk::notes::media

#include "moc_image_jobs.cpp"
