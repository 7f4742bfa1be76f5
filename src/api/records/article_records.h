#pragma once
// Articles: long posts of paragraphs and pictures, sent into chats as cards.
#include "util/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace fenk::api {

// One block: a paragraph ("p", its text) or a picture ("img", its address).
struct ArticleBlock {
    QString type;
    QString text;
    QString url;
    static ArticleBlock paragraph(QString text) { return {QStringLiteral("p"), std::move(text), {}}; }
    static ArticleBlock picture(QString url) { return {QStringLiteral("img"), {}, std::move(url)}; }
    // The request form: {"type", "text"} or {"type", "url"}.
    Json toJson() const;
};

struct Article {
    QString author;
    QString title;
    QList<ArticleBlock> blocks;          // only "p" and "img" blocks are kept
    std::optional<QDateTime> createdAt;  // local time; none when missing or not a date
    static Article fromJson(const Json& j);
};

// What creating an article answers; it becomes the card sent into the chat.
struct ArticleCardInfo {
    QString id, title, summary, cover;
    static ArticleCardInfo fromJson(const Json& j);
};

}  // namespace fenk::api
