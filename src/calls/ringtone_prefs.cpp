/*
 * Keeps the chosen ringtone, one for everybody and optionally one per friend, as tone ids in the
 * preferences. Ids are checked both when stored and when read, so a tone that is no longer known
 * falls back from friend to global to default.
 */
#include "calls/ringtone_prefs.h"

#include "calls/ringtones.h"
#include "services/preferences.h"

namespace fenk::calls {
namespace {

const QString kGlobalKey = QStringLiteral("fenk.call.ringtone");

QString friendKey(const QString& userID) {
    return kGlobalKey + QLatin1Char('.') + userID;
}

void storeTone(Preferences& p, const QString& key, const QString& id) {
    // An unknown id clears the choice instead of being stored, so the fallback applies again.
    if (ringtones::knownTone(id)) p.setString(key, id);
    else p.remove(key);
}

}  // namespace

Preferences& RingtonePrefs::store() const {
    return prefs_ ? *prefs_ : Preferences::I();
}

QString RingtonePrefs::global() const {
    const QString id = store().getString(kGlobalKey);
    return ringtones::knownTone(id) ? id : ringtones::kDefaultTone;
}

QString RingtonePrefs::friendTone(const QString& userID) const {
    const QString id = store().getString(friendKey(userID));
    return ringtones::knownTone(id) ? id : QString();
}

QString RingtonePrefs::toneFor(const QString& userID) const {
    const QString own = friendTone(userID);
    return own.isEmpty() ? global() : own;
}

void RingtonePrefs::setGlobal(const QString& id) {
    storeTone(store(), kGlobalKey, id);
}

void RingtonePrefs::setFriend(const QString& userID, const QString& id) {
    storeTone(store(), friendKey(userID), id);
}

int RingtonePrefs::dropRetired() {
    Preferences& p = store();
    Preferences::Changes gone;
    for (const QString& key : p.keys()) {
        // The dot matters: "fenk.call.ringtone.42" is a friend's key, "fenk.call.ringtones" is
        // left alone.
        if (key != kGlobalKey && !key.startsWith(kGlobalKey + QLatin1Char('.'))) continue;
        if (!ringtones::knownTone(p.getString(key))) gone.emplace_back(key, std::nullopt);
    }
    // Changes are gathered first and applied together, after the walk over the keys.
    if (!gone.empty()) p.apply(gone);
    return int(gone.size());
}

}  // namespace fenk::calls
