#pragma once
// The upload queue of one note editor: pictures and videos that were pasted,
// dropped or typed in become jobs; each is prepared and uploaded and only the
// uploaded URL enters the document, at the job's position, which follows
// every change of the document meanwhile. Results go in one at a time and in
// queue order at a shared position, whatever order the uploads finish in; at
// most kMaxRunning uploads run at once, the others wait their turn.
#include "notes/delta/delta.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "engine/clock.h"

#include <functional>
#include <optional>
#include <vector>

namespace fenk::notes::media {

struct NoteVideo {
    QString path{};
    QString name{};  // the last path component
    QString mime{};
    qint64 size = 0;
};

struct NoteImageJob {
    std::optional<NoteVideo> video{};
    int seq = 0;
    qint64 start = 0;
    std::optional<QByteArray> bytes{};
    QString source{};  // http(s) or data URL of a picture that came as a reference
    double progress = 0;
    bool running = false;  // uploading now (else waiting for a turn, failed or done)
    bool failed = false;
    QString error{};
    std::optional<QString> url{};
    int attempt = 0;
};

struct PictureBytes {
    QByteArray bytes{};
    QString mime{};
};

// Whether a change inserts url: a text insert linking it or an image embed of it.
bool insertsUrl(const Delta& change, const QString& url);

// A pasted delta without its foreign pictures, and the http(s) or data URLs
// taken out with the offset where each stood.
struct ForeignPictures {
    Delta kept{};
    std::vector<std::pair<QString, qint64>> taken{};
};
ForeignPictures takeForeignImages(const Delta& pasted, const std::function<bool(const QString& url)>& own);

class NoteImageJobs : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRunning = 3;
    static constexpr qint64 kReleaseMs = 2000;

    // Uploads one job (a copy); progress takes 0..1; returns the URL or throws.
    using Upload = std::function<QCoro::Task<QString>(NoteImageJob job, std::function<void(double)> progress)>;
    using Insert = std::function<void(qint64 position, const QString& url, const NoteImageJob& job)>;

    NoteImageJobs(std::function<qint64()> documentLength, Insert insert, Upload upload, QObject* parent = nullptr);
    ~NoteImageJobs() override;

    void addBytes(const std::vector<PictureBytes>& pictures, qint64 position);
    void addVideos(const std::vector<NoteVideo>& videos, qint64 position);
    void addSources(const std::vector<std::pair<QString, qint64>>& sources);
    void retry(int seq);
    void discard(int seq);
    // Every change of the document while busy, local or remote.
    void shift(const Delta& change);
    // The document was replaced as a whole.
    void reset();
    void dispose();

    bool busy() const { return !jobs_.empty(); }
    // Whether any job can still finish (leaving waits for these).
    bool working() const;
    const std::vector<NoteImageJob>& jobs() const { return jobs_; }
    int inFlight() const { return inFlight_; }

signals:
    void changed();

private:
    NoteImageJob* find(int seq);
    NoteImageJob& append(NoteImageJob job);
    void pump();
    QCoro::Task<> run(int seq);
    void flush();
    void flushSoon();
    qint64 clampToDoc(qint64 pos) const;

    std::function<qint64()> documentLength_;
    Insert insert_;
    Upload upload_;
    std::vector<NoteImageJob> jobs_;
    int counter_ = 0;
    int inFlight_ = 0;
    std::optional<QString> pendingUrl_;
    int lastSeq_ = 0;
    TimerHandle release_;
    bool disposed_ = false;
};

}  // namespace fenk::notes::media
