/*
 * Remembers the face and name of users in one table shared by the whole process. Both forms of
 * learnSquareProfile end in the same insert, and squareProfileOf reads from it.
 */
#include "api/records/square_profiles.h"

#include <QHash>

namespace fenk::square {
namespace {

QHash<QString, SquareProfile>& profiles() {
    static QHash<QString, SquareProfile> all;
    return all;
}

}  // namespace

void learnSquareProfile(const Json& profile) {
    if (!profile.is_object()) return;
    const auto textAt = [&](const char* key) -> std::optional<QString> {
        const auto it = profile.find(key);
        if (it == profile.end() || !it->is_string()) return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    const auto user = textAt("user");
    const auto name = textAt("name");
    if (!user || !name) return;
    // A missing face is stored as empty text. The entry is replaced as a whole, so this also
    // clears a face learned earlier.
    learnSquareProfile(*user, textAt("face").value_or(QString()), *name);
}

void learnSquareProfile(const QString& user, const QString& face, const QString& name) {
    if (user.isEmpty() || name.isEmpty()) return;
    profiles().insert(user, SquareProfile{face, name});
}

const SquareProfile* squareProfileOf(const QString& user) {
    const auto it = profiles().constFind(user);
    // Points into the table: learning another profile or clearing may invalidate it, so copy what
    // is needed first.
    return it == profiles().cend() ? nullptr : &*it;
}

void clearSquareProfiles() {
    profiles().clear();
}

}  // namespace fenk::square
