/*
 * Reads articles and their card data from JSON and writes blocks back in request form.
 */
#include "api/records/article_records.h"

#include "api/records/iso_time.h"
#include "api/reply_reader.h"

namespace fenk::api {

Json ArticleBlock::toJson() const {
    // Any type other than "img" is written as a paragraph, so the url of such a block is dropped.
    if (type == QLatin1String("img")) return {{"type", "img"}, {"url", url.toStdString()}};
    return {{"type", "p"}, {"text", text.toStdString()}};
}

Article Article::fromJson(const Json& j) {
    Article a;
    a.author = str(j, "author");
    a.title = str(j, "title");
    for (const Json& b : list(j, "blocks")) {
        if (!b.is_object()) continue;
        const QString type = str(b, "type");
        if (type != QLatin1String("p") && type != QLatin1String("img")) continue;
        // Both strings are read whatever the type, so a "p" block may carry a url, which toJson()
        // leaves out.
        a.blocks.append({type, str(b, "text"), str(b, "url")});
    }
    // The text rule first: a creation time written as a number is not a date.
    a.createdAt = localTimeOf(Json(str(j, "createdAt").toStdString()));
    return a;
}

ArticleCardInfo ArticleCardInfo::fromJson(const Json& j) {
    return {str(j, "id"), str(j, "title"), str(j, "summary"), str(j, "cover")};
}

}  // namespace fenk::api
