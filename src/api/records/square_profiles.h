#pragma once
// Names and faces of strangers met on the public feeds (public posts and
// follow lists carry them), so the people cache can name them too. Cleared
// at every account switch by the moments store.
#include "util/json.h"

#include <QString>

#include <optional>

namespace fenk::square {

struct SquareProfile {
    QString face{}, name{};
};

// Takes {"user", "name", "face"}; kept only when user and name are non-empty texts.
void learnSquareProfile(const Json& profile);
void learnSquareProfile(const QString& user, const QString& face, const QString& name);
const SquareProfile* squareProfileOf(const QString& user);
void clearSquareProfiles();

}  // namespace fenk::square
