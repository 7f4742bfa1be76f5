/*
 * Turns pasted, dropped or picked content into upload jobs, each at a document position. take()
 * edits the text first where a selection or pasted words call for it, then either starts a worker
 * for files and pictures or queues the picture URLs of an HTML paste directly. While a worker
 * runs, the target position waits in waiting_ under a ticket. shift() has to receive the document
 * changes made in that time, or the job lands at a stale place. The coroutine redeems its ticket
 * on return and emits queued() once jobs are added.
 */
#include "ui/notes/media/note_media_input.h"

#include "media/media_rules.h"
#include "notes/delta/delta_algebra.h"
#include "notes/media/note_picture.h"
#include "services/i18n.h"
#include "ui/notes/editor/note_text_edit.h"
#include "util/detach.h"

#include <qcoro/qcorofuture.h>

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace fenk::ui::notes {

namespace media = fenk::notes::media;
using fenk::notes::Delta;

// Line breaks go between blocks, not after the last, so two paragraphs "a" and "b" become "a\nb"
// and a single-paragraph paste adds no line break.
Delta htmlToDelta(const QString& html) {
    QTextDocument doc;
    doc.setHtml(html);
    Delta out;
    bool firstBlock = true;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (!firstBlock) out.insert(QStringLiteral("\n"));
        firstBlock = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            if (fragment.charFormat().isImageFormat()) {
                const QString src = fragment.charFormat().toImageFormat().name();
                // Equal pictures side by side share one fragment whose length counts them, so
                // three in a row give three embeds.
                for (int i = 0; i < fragment.length(); ++i) out.insertEmbed(Json{{"image", src.toStdString()}});
                continue;
            }
            QString text = fragment.text();
            text.remove(QChar::ObjectReplacementCharacter);
            text.replace(QChar::LineSeparator, QLatin1Char('\n'));
            text.replace(QChar::Nbsp, QLatin1Char(' '));
            if (!text.isEmpty()) out.insert(text);
        }
    }
    return out;
}

NoteMediaInput::NoteMediaInput(Env env, QObject* parent) : QObject(parent), env_(std::move(env)) {}

int NoteMediaInput::park(qint64 position) {
    waiting_[++tickets_] = position;
    return tickets_;
}

// Redeems a ticket once; a second call finds nothing. The position is clamped because the document
// may have shrunk meanwhile: with length 10, a parked 12 comes back as 9, before the final
// character.
std::optional<qint64> NoteMediaInput::unpark(int ticket) {
    const auto it = waiting_.find(ticket);
    if (it == waiting_.end()) return std::nullopt;
    const qint64 top = std::max<qint64>(0, env_.editor->documentLength() - 1);
    const qint64 at = std::clamp<qint64>(it->second, 0, top);
    waiting_.erase(it);
    return at;
}

void NoteMediaInput::shift(const Delta& change) {
    for (auto& [ticket, position] : waiting_) position = fenk::notes::transformPosition(change, position, false);
}

// Without a selection range the words go in before the final character. For a selection of 3 at
// index 5 and the words "hi", the change keeps 5, removes 3, inserts 2, and the result is 7. With
// nothing selected and no words, no edit is made.
qint64 NoteMediaInput::replaceSelection(const QString& words) {
    const auto sel = env_.editor->selectionRange();
    const qint64 start = sel ? sel->index : std::max<qint64>(0, env_.editor->documentLength() - 1);
    if ((sel && sel->length > 0) || !words.isEmpty()) {
        Delta change;
        change.retain(start);
        if (sel && sel->length > 0) change.remove(sel->length);
        if (!words.isEmpty()) change.insert(words);
        env_.editor->applyLocal(change);
        env_.editor->selectRange(start + words.size(), 0);
    }
    return start + words.size();
}

std::vector<media::NoteVideo> NoteMediaInput::takeVideos(const std::vector<media::NoteVideo>& videos) {
    std::vector<media::NoteVideo> kept;
    for (const auto& v : videos) {
        if (auto tooBig = fenk::media::checkSize(QStringLiteral("video"), v.size)) {
            if (env_.toast) env_.toast(*tooBig);
            continue;
        }
        kept.push_back(v);
    }
    return kept;
}

bool NoteMediaInput::take(const QMimeData* source, std::optional<qint64> dropAt) {
    // On a note that can't be edited, a drop is reported as taken and a paste as not taken.
    if (!env_.editable || !env_.editable()) return dropAt.has_value();
    QStringList files;
    for (const QUrl& url : source->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    if (!files.isEmpty()) {
        const qint64 at = dropAt ? *dropAt : replaceSelection(QString());
        addFiles(files, at, dropAt.has_value());
        return true;
    }
    if (dropAt) return false;
    const QString html = source->hasHtml() ? source->html() : QString();
    // HTML that carries words outranks the bitmap beside it, so copied text with a picture is not
    // reduced to the picture.
    const bool htmlWords = !html.isEmpty() && media::htmlHasWords(html);
    if (source->hasImage() && !htmlWords) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        if (image.isNull()) return false;
        // The position is parked after this edit, so it already counts the inserted words and must
        // not be shifted by them.
        const qint64 at =
            replaceSelection(media::pastedWords(source->hasText() ? std::optional<QString>(source->text()) : std::nullopt));
        fenk::detach(encodeImage(image, park(at)), "note clipboard picture");
        return true;
    }
    if (!html.isEmpty() && html.contains(QLatin1String("<img"), Qt::CaseInsensitive)) return richPaste(html);
    return false;
}

// Replaces the selection by the kept content in one change, then queues the foreign pictures by
// offset into that content. With start 10, two characters kept and a picture at offset 1, the job
// goes to 11 and the caret to 12. Returns false before touching the text when there are no foreign
// pictures.
bool NoteMediaInput::richPaste(const QString& html) {
    const auto foreign = media::takeForeignImages(htmlToDelta(html), env_.own);
    if (foreign.taken.empty()) return false;
    const auto sel = env_.editor->selectionRange();
    const qint64 start = sel ? sel->index : std::max<qint64>(0, env_.editor->documentLength() - 1);
    Delta change;
    change.retain(start);
    if (sel && sel->length > 0) change.remove(sel->length);
    qint64 grown = 0;
    for (const auto& op : foreign.kept.ops()) {
        change.push(op);
        grown += op.length();
    }
    if (grown > 0 || (sel && sel->length > 0)) env_.editor->applyLocal(change);
    env_.editor->selectRange(start + grown, 0);
    std::vector<std::pair<QString, qint64>> sources;
    for (const auto& [url, offset] : foreign.taken) sources.emplace_back(url, start + offset);
    env_.jobs->addSources(sources);
    emit queued();
    return true;
}

void NoteMediaInput::addFiles(const QStringList& paths, qint64 position, bool dropped) {
    if (paths.isEmpty()) return;
    fenk::detach(readFiles(paths, park(position), dropped), "note media files");
}

QCoro::Task<> NoteMediaInput::readFiles(QStringList paths, int ticket, bool dropped) {
    QPointer<NoteMediaInput> self(this);
    QFuture<media::NoteClip> reading = QtConcurrent::run([paths] { return media::noteClipFromFiles(paths); });
    media::NoteClip clip = co_await std::move(reading);
    if (!self) co_return;
    const auto at = unpark(ticket);
    // The ticket is redeemed before this test, so reading() goes down even when the note has
    // become read-only.
    if (!at || !env_.editable()) co_return;
    // An oversized video has already raised its own toast, so the general message is held back for
    // clips that had no video.
    const bool hadVideos = !clip.videos.empty();
    const auto videos = takeVideos(clip.videos);
    if (clip.images.empty() && videos.empty()) {
        if (!hadVideos && clip.skipped > 0 && env_.toast)
            env_.toast(i18n::t(dropped ? QStringLiteral("notes.dropImagesOnly") : QStringLiteral("notes.mediaOnly")));
        co_return;
    }
    if (!clip.images.empty()) env_.jobs->addBytes(clip.images, *at);
    if (!videos.empty()) env_.jobs->addVideos(videos, *at);
    emit queued();
}

// A failed encoding leaves the bytes empty; the ticket is still redeemed, but no job is added.
QCoro::Task<> NoteMediaInput::encodeImage(QImage image, int ticket) {
    QPointer<NoteMediaInput> self(this);
    QFuture<QByteArray> encoding = QtConcurrent::run([image] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    });
    QByteArray png = co_await std::move(encoding);
    if (!self) co_return;
    const auto at = unpark(ticket);
    if (!at || png.isEmpty()) co_return;
    env_.jobs->addBytes({{std::move(png), QStringLiteral("image/png")}}, *at);
    emit queued();
}

}  // namespace fenk::ui::notes

#include "moc_note_media_input.cpp"
