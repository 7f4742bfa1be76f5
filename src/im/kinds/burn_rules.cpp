/*
 * Reads and writes the burn data that travels inside messages, and turns it into text for the
 * chat. Options sit as keys in the JSON "ex" text, while tips are custom payloads told apart by
 * their type. The parsers answer none, 0 or false for data of the wrong shape, and the tip checks
 * and service lines are built on those answers. Nothing here holds state, so the current user and
 * the kept flag are passed in.
 */
#include "im/kinds/burn_rules.h"

#include "services/i18n.h"

namespace fenk::burn {

using namespace kinds;

namespace {
// Parses, sets one key and dumps again, so other options survive: adding burn 30 to an ex that
// holds a caption gives an ex with both.
std::string withKey(const std::optional<std::string>& ex, const char* key, const Json& value) {
    Json obj = exObject(ex);
    obj[key] = value;
    return obj.dump();
}

std::optional<Json> burnPayload(const Msg& m, const char* type) {
    return customPayload(m, "fenk.burn", type);
}

// With no current user this is false, so the tip texts fall back to their "Other" wording.
bool mine(const Msg& m, const std::optional<QString>& me) {
    return me && sendID(m) == *me;
}

QString senderName(const Msg& m) {
    QString n = str(m, "senderNickname");
    return n.isEmpty() ? i18n::t("im.serviceText.other") : n;
}
}  // namespace

std::string exWithBurn(const std::optional<std::string>& ex, int seconds) {
    return withKey(ex, "burn", seconds);
}

std::string exWithOnce(const std::optional<std::string>& ex) {
    return withKey(ex, "once", true);
}

// 0 stands for a missing option as well as an unusable one. The check for empty text spares
// ordinary messages the JSON parse.
int burnSecondsOf(const Msg& m) {
    if (exText(m).empty()) return 0;
    Json ex = exObject(m);
    auto it = ex.find("burn");
    if (it == ex.end() || !it->is_number()) return 0;
    // Read as a double so that fractions and huge numbers are accepted too: 30.5 becomes 30, and
    // 0.5 becomes 0, which isBurn then takes as no burn.
    double v = it->get<double>();
    if (!(v > 0)) return 0;
    // Converting a double beyond the int range is undefined behaviour, so large values stop at the
    // int maximum.
    return v >= 2147483647.0 ? 2147483647 : int(v);
}

bool isBurn(const Msg& m) {
    return burnSecondsOf(m) > 0;
}

bool isOnce(const Msg& m) {
    return !exText(m).empty() && isTrue(exObject(m), "once");
}

std::optional<int> burnNoticeOf(const Msg& m) {
    auto p = burnPayload(m, "fenk.burn");
    if (!p) return std::nullopt;
    auto it = p->find("seconds");
    // Bad seconds still leave the message a notice, read as "off"; returning none would make
    // isBurnTip deny it.
    if (it == p->end() || !it->is_number() || it->get<double>() < 0) return 0;
    double v = it->get<double>();
    return v >= 2147483647.0 ? 2147483647 : int(v);
}

std::optional<std::pair<QString, bool>> burnKeepOf(const Msg& m) {
    auto p = burnPayload(m, "fenk.burn.keep");
    if (!p) return std::nullopt;
    QString id = str(*p, "id");
    // A keep tip without an id names no message, so it doesn't count as a burn tip at all.
    if (id.isEmpty()) return std::nullopt;
    return std::make_pair(id, isTrue(*p, "keep"));
}

bool isBurnShot(const Msg& m) {
    return burnPayload(m, "fenk.burn.shot").has_value();
}

bool isBurnTip(const Msg& m) {
    return burnNoticeOf(m).has_value() || isBurnShot(m) || burnKeepOf(m).has_value();
}

std::string burnShotData() {
    return Json{{"type", "fenk.burn.shot"}}.dump();
}

std::string burnKeepData(const QString& clientMsgID, bool keep) {
    Json j = Json::object();
    j["type"] = "fenk.burn.keep";
    j["id"] = sstr(clientMsgID);
    j["keep"] = keep;
    return j.dump();
}

// The notice is tried first because its text also needs the seconds. For the other tips the
// translation key is put together at run time, as in "chat.burn.keepMe" or
// "chat.burn.unkeepOther", so a search for the whole key won't lead here.
std::optional<QString> burnTipTextOf(const Msg& m, const std::optional<QString>& me) {
    if (auto secs = burnNoticeOf(m)) return burnTipText(m, *secs, me);
    QString verb;
    if (isBurnShot(m)) {
        verb = "shot";
    } else if (auto keep = burnKeepOf(m)) {
        verb = keep->second ? "keep" : "unkeep";
    } else {
        return std::nullopt;
    }
    if (mine(m, me)) return i18n::t("chat.burn." + verb + "Me");
    return i18n::t("chat.burn." + verb + "Other", {{"name", senderName(m)}});
}

QString burnTipText(const Msg& m, int seconds, const std::optional<QString>& me) {
    const bool isMine = mine(m, me);
    if (seconds <= 0) {
        return isMine ? i18n::t("chat.burn.tipOffMe")
                      : i18n::t("chat.burn.tipOffOther", {{"name", senderName(m)}});
    }
    const QString time = burnLabel(seconds);
    if (isMine) return i18n::t("chat.burn.tipOnMe", {{"time", time}});
    return i18n::t("chat.burn.tipOnOther", {{"name", senderName(m)}, {"time", time}});
}

QString burnLabel(int seconds) {
    switch (seconds) {
        case 0:
            return i18n::t("chat.burn.off");
        case 10:
            return i18n::t("chat.burn.s10");
        case 30:
            return i18n::t("chat.burn.s30");
        case 60:
            return i18n::t("chat.burn.m1");
        case 300:
            return i18n::t("chat.burn.m5");
        default:
            // Times outside the presets get a plain unit: 120 gives "2 min", 90 gives "90 s".
            if (seconds % 60 == 0) return QString::number(seconds / 60) + " min";
            return QString::number(seconds) + " s";
    }
}

QString onceLabel(const Msg& m, bool bare) {
    const QString label = i18n::t(contentType(m) == 104 ? "chat.once.video" : "chat.once.photo");
    QString out = QStringLiteral("🔥 ") + label;
    if (!bare) out += QStringLiteral(" · ") + i18n::t("chat.once.tap");
    return out;
}

// Returns the action on offer, so a message already kept gets "unkeep". View-once messages get
// none even when they also carry a burn time, and a missing status reads as 0 and fails the test
// for 2.
std::optional<QString> keepMenuId(const Msg& m, bool kept) {
    if (!isBurn(m) || isOnce(m) || num(m, "status", 0) != 2 || clientMsgID(m).isEmpty())
        return std::nullopt;
    return kept ? QStringLiteral("unkeep") : QStringLiteral("keep");
}

bool burnOffered(bool enabled, bool peerIsBot, bool isGroup, const QString& peer) {
    return enabled && !isGroup && !peerIsBot && !peer.isEmpty() && peer != "fenkservice" &&
           peer != "fenknotice";
}

// Gathers remote addresses only: the "http" prefix also matches https, and it drops empty values
// and local paths. The add helper accepts a null element, which is why the sound and file elements
// are passed on without a check.
QStringList mediaUrlsOf(const Msg& m) {
    QStringList out;
    auto add = [&](const Json* e, const char* key) {
        if (!e) return;
        QString url = str(*e, key);
        if (url.startsWith("http")) out << url;
    };
    if (const Json* pic = elem(m, "pictureElem")) {
        add(objAt(*pic, "sourcePicture"), "url");
        add(objAt(*pic, "bigPicture"), "url");
        add(objAt(*pic, "snapshotPicture"), "url");
    }
    add(elem(m, "soundElem"), "sourceUrl");
    if (const Json* video = elem(m, "videoElem")) {
        add(video, "videoUrl");
        add(video, "snapshotUrl");
    }
    add(elem(m, "fileElem"), "sourceUrl");
    return out;
}

std::optional<QString> peerConversationID(const std::optional<QString>& me, const QString& peer) {
    if (!me || me->isEmpty() || peer.isEmpty()) return std::nullopt;
    QString a = *me, b = peer;
    // Sorting gives both sides of a chat the same id: u2 with peer u1 and u1 with peer u2 both get
    // "si_u1_u2".
    if (b < a) std::swap(a, b);
    return "si_" + a + "_" + b;
}

// Sender and receiver can be passed in either role because the id is sorted, so the result is the
// same whoever sent the message.
std::optional<QString> messageChatID(const Msg& m) {
    if (num(m, "sessionType", 0) != 1) return std::nullopt;
    const QString s = sendID(m), r = str(m, "recvID");
    if (s.isEmpty() || r.isEmpty()) return std::nullopt;
    return peerConversationID(s, r);
}

}  // namespace fenk::burn
