// Service lines of notification messages and the app's own tips.
#include "im/kinds/burn_rules.h"
#include "im/kinds/live_tips.h"
#include "im/kinds/msg_rules.h"
#include "im/kinds/pins.h"
#include "services/i18n.h"

namespace fenk::msg_rules {

using namespace kinds;

namespace {
// The account is compared before the nickname is read, so the user's own entry reads "you"
// whatever name it carries. An absent user or an empty nickname reads "someone".
QString who(const Json& detail, const char* key, const Me& me) {
    const Json* user = objAt(detail, key);
    if (!user) return i18n::t("im.serviceText.someone");
    if (me && has(*user, "userID") && idText(*user, "userID") == *me)
        return i18n::t("im.serviceText.you");
    const QString nick = str(*user, "nickname");
    return nick.isEmpty() ? i18n::t("im.serviceText.someone") : nick;
}

// An entry without a nickname still takes a place as "someone", so the names shown agree with the
// length of the list. The user's own name is not turned into "you" here.
QString names(const Json& list, size_t limit = SIZE_MAX) {
    QStringList out;
    if (list.is_array()) {
        for (size_t i = 0; i < list.size() && i < limit; ++i) {
            const QString nick = list[i].is_object() ? str(list[i], "nickname") : QString();
            out << (nick.isEmpty() ? i18n::t("im.serviceText.someone") : nick);
        }
    }
    return out.join(i18n::t("im.serviceText.sep"));
}

// An empty result keeps an absent or non-integer value apart from a real 0, which mergedJoinGroup
// relies on.
std::optional<qint64> integerAt(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<qint64>();
}

// An absent or non-text detail reads as an empty object, so serviceText can still choose a line by
// content type. Text that doesn't parse becomes null, which serviceText answers with the general
// notice.
Json detailOf(const Msg& m) {
    const Json* n = elem(m, "notificationElem");
    auto it = n ? n->find("detail") : Json::const_iterator();
    const std::string text =
        n && it != n->end() && it->is_string() ? it->get<std::string>() : std::string("{}");
    Json j = Json::parse(text, nullptr, false);
    return j.is_discarded() ? Json() : j;
}

// Handles invitations (1509) and joins (1510). The names come from the invited list, or from
// "tavroEntrants" with the single "entrantUser" as the fallback.
QString joinLine(int type, const Json& d, const QString& op, const Me& me) {
    Json list = Json::array();
    if (type == 1509) {
        if (const Json* l = arrAt(d, "invitedUserList")) list = *l;
    } else if (const Json* l = arrAt(d, "tavroEntrants")) {
        list = *l;
    } else if (has(d, "entrantUser")) {
        list.push_back(d["entrantUser"]);
    }
    const size_t taken = std::min<size_t>(3, list.size());
    const auto total = integerAt(d, "tavroTotal");
    // The total is compared with the names that can be shown, at most three. With five invited and
    // a total of 5, taken is 3 and the line gives three names and the count 5. With two invited
    // and a total of 2 the plain line names both. Without a total the plain line is used too.
    if (total && *total > qint64(taken)) {
        const QString count = QString::number(*total);
        if (type == 1509)
            return i18n::t("im.serviceText.invitedMany",
                           {{"op", op}, {"names", names(list, 3)}, {"count", count}});
        return i18n::t("im.serviceText.joinedMany", {{"names", names(list, 3)}, {"count", count}});
    }
    if (type == 1509) {
        const Json* all = arrAt(d, "invitedUserList");
        return i18n::t("im.serviceText.invited",
                       {{"op", op}, {"names", names(all ? *all : Json::array())}});
    }
    return i18n::t("im.serviceText.joined", {{"who", who(d, "entrantUser", me)}});
}
}  // namespace

// The tip readers run first, and the first to return text wins. They must stay ahead of the
// detail: a tip without a notificationElem would otherwise reach the switch and get the general
// notice.
QString serviceText(const Msg& m, const Me& me, const OptText& peerName) {
    if (auto t = burn::burnTipTextOf(m, me)) return *t;
    if (auto t = pins::pinTipText(m, me)) return *t;
    if (auto t = hookCoupleTipText(m, me, peerName)) return *t;
    if (auto t = live::liveTipText(m, me)) return *t;
    if (auto t = hookNoteMentionText(m, me, peerName)) return *t;

    const Json d = detailOf(m);
    if (!d.is_object()) return i18n::t("im.serviceText.groupNotice");
    const QString op = who(d, "opUser", me);
    // Gives an empty name when the detail carries no group, so the created and renamed lines still
    // come out.
    auto groupName = [&] {
        const Json* g = objAt(d, "group");
        return g ? str(*g, "groupName") : QString();
    };
    const int type = contentType(m);
    switch (type) {
        case 1201:
            return i18n::t("im.serviceText.nowFriends");
        case 1501:
            return i18n::t("im.serviceText.groupCreated", {{"op", op}, {"name", groupName()}});
        case 1504:
            return i18n::t("im.serviceText.quit", {{"who", who(d, "quitUser", me)}});
        case 1507:
            return i18n::t("im.serviceText.ownerTransferred",
                           {{"op", op}, {"who", who(d, "newGroupOwner", me)}});
        case 1508: {
            // An absent list is treated as empty, which leaves the names blank but keeps the line.
            const Json* kicked = arrAt(d, "kickedUserList");
            return i18n::t("im.serviceText.kicked",
                           {{"op", op}, {"names", names(kicked ? *kicked : Json::array())}});
        }
        case 1509:
        case 1510:
            return joinLine(type, d, op, me);
        case 1511:
            return i18n::t("im.serviceText.dismissed", {{"op", op}});
        case 1512:
            return i18n::t("im.serviceText.muted", {{"op", op}, {"who", who(d, "mutedUser", me)}});
        case 1513:
            return i18n::t("im.serviceText.unmuted",
                           {{"op", op}, {"who", who(d, "mutedUser", me)}});
        case 1514:
            return i18n::t("im.serviceText.muteAllOn", {{"op", op}});
        case 1515:
            return i18n::t("im.serviceText.muteAllOff", {{"op", op}});
        case 1519:
            return i18n::t("im.serviceText.noticeUpdated", {{"op", op}});
        case 1520:
            return i18n::t("im.serviceText.renamed", {{"op", op}, {"name", groupName()}});
        case 2101: {
            QString name = str(d, "revokerNickname");
            if (name.isEmpty()) name = i18n::t("im.serviceText.other");
            // The revoker counts as the user only when the account is known and the detail really
            // holds a revokerID.
            const bool mine = me && has(d, "revokerID") && idText(d, "revokerID") == *me;
            return i18n::t(mine ? "im.serviceText.revokedMine" : "im.serviceText.revokedOther",
                           {{"name", name}});
        }
        default:
            return i18n::t("im.serviceText.groupNotice");
    }
}

// Returns a group id only for join and invite notices whose detail has an integer "tavroTotal",
// even 0. Those without a total, or without a group id, give nothing and so can be told apart from
// merged ones.
std::optional<QString> mergedJoinGroup(const Msg& m) {
    const int type = contentType(m);
    if (type != 1509 && type != 1510) return std::nullopt;
    const Json d = detailOf(m);
    if (!d.is_object() || !integerAt(d, "tavroTotal")) return std::nullopt;
    const Json* g = objAt(d, "group");
    const QString id = g ? str(*g, "groupID") : QString();
    return id.isEmpty() ? std::nullopt : std::optional(id);
}

}  // namespace fenk::msg_rules
