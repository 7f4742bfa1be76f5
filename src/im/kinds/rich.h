#pragma once
// Article cards, places of location messages, links in text, and portable
// copies of messages for forwarding, quoting and favourites.
#include "util/json_read.h"

#include <optional>
#include <utility>
#include <vector>

namespace fenk {

struct ArticleCard {
    QString id, title, summary, cover;
    bool operator==(const ArticleCard&) const = default;
};

struct Place {
    QString name, address;
    double latitude = 0, longitude = 0;
};

struct FavoriteInput {
    QString kind, summary, sourceID;
    Json payload;
    Json toJson() const;
};

namespace rich {

using kinds::Msg;

std::optional<ArticleCard> parseArticle(const Msg& m);
std::string articleData(const ArticleCard& card);
std::optional<Place> parsePlace(const Msg& m);
std::string locationDescription(const QString& name, const QString& address);
QString mapLink(const QString& name, double latitude, double longitude);
std::optional<QString> firstUrl(const QString& text);
Json portableJson(const Msg& m);
Json sentCopy(const Json& message);
Json forwardable(const Msg& m);
Json quoteExcerpt(const Msg& m, const QString& text);
std::optional<FavoriteInput> favoriteFrom(const Msg& m, const QString& summary);
std::vector<std::pair<QString, QString>> favoriteKinds();  // (kind, label)

// Shortest decimal that reads back exactly; whole numbers with ".0".
QString shortestDouble(double v);

}  // namespace rich
}  // namespace fenk
