/*
 * Keeps an unsent article as an ordered list of blocks and decides when it may be sent and what
 * goes out. Block ids tie the calls together: a caller holding one can edit, finish or drop its
 * block after others have come and gone. Text stays as typed until body() turns the blocks into
 * the request. A signature of that request then decides whether an article published earlier can
 * be reused.
 */
#include "ui/article/article_draft.h"

#include <QImageReader>
#include <QRegularExpression>

namespace fenk::ui::article {

ArticleDraft::ArticleDraft() { addParagraph(); }

// Ids only count up, so a late upload result can't land on a block added after its own was
// removed.
int ArticleDraft::addParagraph() {
    DraftBlock b;
    b.id = nextID_++;
    blocks_.append(b);
    return b.id;
}

// The pointer leads into blocks_, so it must not be kept across an added or removed block.
DraftBlock* ArticleDraft::block(int id) {
    for (DraftBlock& b : blocks_)
        if (b.id == id) return &b;
    return nullptr;
}

void ArticleDraft::setText(int id, const QString& text) {
    if (DraftBlock* b = block(id); b && !b->picture) b->text = text;
}

int ArticleDraft::textCount() const {
    int n = 0;
    for (const DraftBlock& b : blocks_)
        if (!b.picture) n += int(b.text.size());
    return n;
}

bool ArticleDraft::dirty() const {
    if (!title.trimmed().isEmpty() || textCount() > 0) return true;
    for (const DraftBlock& b : blocks_)
        if (b.picture) return true;
    return false;
}

// Stricter than dirty(): a paragraph of three spaces makes the draft dirty but is no content to
// send. One picture still uploading holds back the whole article.
bool ArticleDraft::canSend() const {
    if (sending || title.trimmed().isEmpty()) return false;
    bool content = false;
    for (const DraftBlock& b : blocks_) {
        if (b.picture && b.uploading) return false;
        if (b.picture ? !b.url.isEmpty() : !b.text.trimmed().isEmpty()) content = true;
    }
    return content;
}

int ArticleDraft::addPicture(const QString& path) {
    DraftBlock b;
    b.id = nextID_++;
    b.picture = true;
    b.path = path;
    b.uploading = true;
    blocks_.append(b);
    // Lets writing go on below the picture. In a new draft the first paragraph has id 1, the
    // picture gets 2 and this one 3.
    addParagraph();
    return b.id;
}

bool ArticleDraft::uploadEnded(int id, const std::optional<QString>& url) {
    DraftBlock* b = block(id);
    if (!b) return false;
    if (!url) {
        // This ends the life of the block b points to, so nothing may read b afterwards.
        remove(id);
        return true;
    }
    b->url = *url;
    b->uploading = false;
    return true;
}

void ArticleDraft::remove(int id) {
    blocks_.removeIf([id](const DraftBlock& b) { return b.id == id; });
    if (blocks_.isEmpty()) addParagraph();
}

QStringList ArticleDraft::paragraphsOf(const QString& text) {
    // "a\n\n\nb\nc" gives "a" and "b\nc", as a single line feed stays inside its piece. "a\n \nb"
    // stays whole, because the space breaks the run.
    static const QRegularExpression breaks(QStringLiteral("\n{2,}"));
    QStringList out;
    for (const QString& piece : text.split(breaks)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) out << trimmed;
    }
    return out;
}

QList<api::ArticleBlock> ArticleDraft::body() const {
    QList<api::ArticleBlock> out;
    for (const DraftBlock& b : blocks_) {
        if (b.picture) {
            if (!b.url.isEmpty()) out << api::ArticleBlock::picture(b.url);
            continue;
        }
        for (const QString& p : paragraphsOf(b.text)) out << api::ArticleBlock::paragraph(p);
    }
    return out;
}

// The body goes in as JSON, so a change to a block's content or to the order of blocks gives
// another signature.
QString ArticleDraft::signatureOf(const QString& title, const QList<api::ArticleBlock>& body) {
    Json j = Json::array();
    for (const api::ArticleBlock& b : body) j.push_back(b.toJson());
    return title + QLatin1Char('\n') + QString::fromStdString(j.dump());
}

std::optional<api::ArticleCardInfo> ArticleDraft::publishedFor(const QString& title,
                                                               const QList<api::ArticleBlock>& body) const {
    if (!published_ || publishedSignature_ != signatureOf(title, body)) return std::nullopt;
    return published_;
}

void ArticleDraft::setPublished(const QString& title, const QList<api::ArticleBlock>& body,
                                api::ArticleCardInfo card) {
    publishedSignature_ = signatureOf(title, body);
    published_ = std::move(card);
}

// Goes by what the reader detects, not by the extension: a PNG saved as photo.jpg gives
// "image/png". A file it can't recognise yields an empty format and falls through to JPEG.
PictureType pictureTypeOf(const QString& path) {
    const QByteArray format = QImageReader::imageFormat(path).toLower();
    if (format == "png") return {QStringLiteral("image/png"), QStringLiteral(".png")};
    if (format == "gif") return {QStringLiteral("image/gif"), QStringLiteral(".gif")};
    if (format == "webp") return {QStringLiteral("image/webp"), QStringLiteral(".webp")};
    if (format == "bmp") return {QStringLiteral("image/bmp"), QStringLiteral(".bmp")};
    return {QStringLiteral("image/jpeg"), QStringLiteral(".jpg")};
}

}  // namespace fenk::ui::article
