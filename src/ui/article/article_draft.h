#pragma once
// What the article editor holds apart from its fields: the title, the body
// blocks (paragraphs and pictures with their upload state), what may be sent,
// the request body, and the article already published by a send whose
// message could not be made (reused by the next try while nothing changed).
#include "api/records/article_records.h"

#include <QList>
#include <QString>

#include <optional>

namespace fenk::ui::article {

constexpr int kArticleTitleMax = 60;
constexpr int kArticleTextMax = 20000;

struct DraftBlock {
    int id = 0;
    bool picture = false;
    QString text{};  // a paragraph's text as typed
    QString path{};  // a picture's local file
    QString url{};   // where it was uploaded; "" until then
    bool uploading = false;
};

class ArticleDraft {
public:
    ArticleDraft();

    QString title;
    bool sending = false;

    const QList<DraftBlock>& blocks() const { return blocks_; }
    DraftBlock* block(int id);
    void setText(int id, const QString& text);

    // Sum of the paragraphs' lengths in UTF-16 units, as typed.
    int textCount() const;
    bool dirty() const;
    bool canSend() const;

    // Appends a picture (uploading) and an empty paragraph after it; the picture's id.
    int addPicture(const QString& path);
    // The upload of a picture ended: with an address it stays, without it goes.
    // False when the block is gone (removed meanwhile).
    bool uploadEnded(int id, const std::optional<QString>& url);
    // Drops a block; an empty paragraph takes the place of the last one gone.
    void remove(int id);

    // The blocks sent: uploaded pictures, and paragraphs cut at runs of two or
    // more line feeds into trimmed, non-empty pieces.
    QList<api::ArticleBlock> body() const;
    static QStringList paragraphsOf(const QString& text);

    // The published article for this exact title and body, if a send got that far.
    std::optional<api::ArticleCardInfo> publishedFor(const QString& title, const QList<api::ArticleBlock>& body) const;
    void setPublished(const QString& title, const QList<api::ArticleBlock>& body, api::ArticleCardInfo card);

private:
    int addParagraph();
    static QString signatureOf(const QString& title, const QList<api::ArticleBlock>& body);

    QList<DraftBlock> blocks_;
    int nextID_ = 1;
    QString publishedSignature_;
    std::optional<api::ArticleCardInfo> published_;
};

// The upload type and file extension of a picture from its decoded format
// ("image/png", ".png"); JPEG when the format is unknown.
struct PictureType {
    QString contentType, extension;
};
PictureType pictureTypeOf(const QString& path);

}  // namespace fenk::ui::article
