#pragma once
// The chosen ringtones: one for all calls ("fenk.call.ringtone") and,
// optionally, one per friend ("fenk.call.ringtone." + user id). Only the ten
// tone ids are ever kept; anything else reads as not chosen.
#include <QString>

namespace fenk {
class Preferences;
}

namespace fenk::calls {

class RingtonePrefs {
public:
    // prefs: a store of the caller's; none reads the process store at each use.
    explicit RingtonePrefs(Preferences* prefs = nullptr) : prefs_(prefs) {}

    QString global() const;
    // The friend's own tone, or "".
    QString friendTone(const QString& userID) const;
    QString toneFor(const QString& userID) const;
    // A value that is not one of the ten ids removes the key.
    void setGlobal(const QString& id);
    void setFriend(const QString& userID, const QString& id);
    // Removes the ringtone keys whose value is no tone ("system" included).
    int dropRetired();

private:
    Preferences& store() const;
    Preferences* prefs_;
};

}  // namespace fenk::calls
