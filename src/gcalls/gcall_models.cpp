/*
 * Turns the JSON of group-call replies and notices into plain records, and failed requests into
 * short codes and display texts. A notice is unwrapped by readObj, checked for its key and callID
 * by parseGcallNotice, and then read by GcallEvent::fromJson, which takes a nested call through
 * GcallView and GcallPeer. For failures, gcallErrCode picks a code, gcallCodeText words it, and
 * gcallErrText joins the two with the limits from the reply body. Apart from the fixed set of
 * known codes, no state is kept between calls.
 */
#include "gcalls/gcall_models.h"

#include "api/errors.h"
#include "services/i18n.h"
#include "util/json_safe.h"

#include <QSet>

namespace fenk::gcalls {
namespace {

// A notice or a reply nested as text a few times at most; anything larger is refused.
constexpr size_t kMaxObjectBytes = 256 * 1024;
// Three layers of text are decoded. An object found under the third layer is still taken, but a
// fourth layer of text gives null.
constexpr int kMaxTextNesting = 3;

Json objAt(const Json& v, int depth) {
    if (v.is_object()) return v;
    if (!v.is_string() || depth >= kMaxTextNesting) return nullptr;
    const std::string& text = v.get_ref<const std::string&>();
    // The size is checked before parsing and again at each layer, so an oversized text costs no
    // parse.
    if (text.size() > kMaxObjectBytes) return nullptr;
    // With exceptions turned off the parser marks bad text as discarded, which becomes null here
    // instead of a throw.
    Json decoded = Json::parse(text, nullptr, false);
    if (decoded.is_discarded()) return nullptr;
    return objAt(decoded, depth + 1);
}

// Anything but the exact text "video" counts as voice, a missing or non-text value included.
QString mediaOf(const Json& v) {
    return v.is_string() && v.get_ref<const std::string&>() == "video" ? QStringLiteral("video")
                                                                       : QStringLiteral("voice");
}

// A code listed here is shown through the key "gcall.err." plus the code, so a new entry needs
// such a text. "other_device" stays out because its text has a key of another form.
const QSet<QString>& knownCodes() {
    static const QSet<QString> codes = {"disabled", "not_member", "admin_only", "channel", "self_busy",
                                        "full",     "cam_full",   "screen_busy", "rate",   "ended",
                                        "sfu",      "unavailable", "failed"};
    return codes;
}

// Reads a limit from an error body. Zero, negatives and non-numbers give the fallback, and
// 5,000,000 is cut to 1,000,000, which keeps the value within int.
int positiveNumber(const Json& body, const char* key, int fallback) {
    const Json& v = jsafe::member(body, key);
    if (!v.is_number()) return fallback;
    const auto n = jsafe::asInteger(v);
    return n && *n > 0 ? int(std::min<std::int64_t>(*n, 1'000'000)) : fallback;
}

}  // namespace

namespace gcall_models {

QString readStr(const Json& v) {
    return QString::fromStdString(jsafe::textOf(v));
}

// Numbers may also come as text: " 42 " reads as 42, while "4x" or an empty text reads as 0.
qint64 readInt(const Json& v) {
    if (v.is_number()) return jsafe::asInteger(v).value_or(0);
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v.get_ref<const std::string&>()).trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

qint64 readMs(const Json& v) {
    const qint64 n = readInt(v);
    // 1,700,000,000 is taken as seconds and becomes 1,700,000,000,000, which is past the limit and
    // would stay as it is if read again. Zero and negatives pass unchanged.
    return n > 0 && n < 100'000'000'000LL ? n * 1000 : n;
}

Json readObj(const Json& v) {
    return objAt(v, 0);
}

}  // namespace gcall_models

using namespace gcall_models;

GcallPeer GcallPeer::fromJson(const Json& m) {
    GcallPeer p;
    p.uid = readStr(jsafe::member(m, "uid"));
    // A peer whose entry has no "mic" counts as having its microphone on.
    p.mic = jsafe::flag(m, "mic", true);
    p.cam = jsafe::flag(m, "cam");
    p.screen = jsafe::flag(m, "screen");
    for (const Json& k : jsafe::list(m, "kinds")) p.kinds << readStr(k);
    p.joinedAt = readMs(jsafe::member(m, "joinedAt"));
    return p;
}

std::optional<GcallView> GcallView::fromJson(const Json& value) {
    const Json m = readObj(value);
    if (!m.is_object()) return std::nullopt;
    GcallView v;
    v.callID = readStr(jsafe::member(m, "callID"));
    // The callID is what later updates and requests are matched by, so a call without one is no
    // call.
    if (v.callID.isEmpty()) return std::nullopt;
    v.groupID = readStr(jsafe::member(m, "groupID"));
    v.media = mediaOf(jsafe::member(m, "media"));
    v.starter = readStr(jsafe::member(m, "starter"));
    v.createdAt = readMs(jsafe::member(m, "createdAt"));
    v.max = int(readInt(jsafe::member(m, "max")));
    for (const Json& p : jsafe::list(m, "participants")) {
        // The uid is the key by which peers are looked up, so an entry without one is dropped. The
        // list can therefore be shorter than the server's count.
        if (!p.is_object() || readStr(jsafe::member(p, "uid")).isEmpty()) continue;
        v.participants.push_back(GcallPeer::fromJson(p));
    }
    v.count = int(readInt(jsafe::member(m, "count")));
    return v;
}

// The pointer leads into participants and holds only until that vector changes or the view is
// replaced. An unknown uid gives null.
const GcallPeer* GcallView::peer(const QString& uid) const {
    for (const GcallPeer& p : participants)
        if (p.uid == uid) return &p;
    return nullptr;
}

// If several peers have the screen flag, the first in the server's order is taken. The pointer has
// the same lifetime as the one from peer().
const GcallPeer* GcallView::sharer() const {
    for (const GcallPeer& p : participants)
        if (p.screen) return &p;
    return nullptr;
}

GcallGroup GcallGroup::fromJson(const Json& reply) {
    GcallGroup g;
    // Stays empty when the reply has no call or one that cannot be read; the other fields are
    // filled all the same.
    g.call = GcallView::fromJson(jsafe::member(reply, "call"));
    g.adminOnly = jsafe::flag(reply, "adminOnly");
    g.canStart = jsafe::flag(reply, "canStart", true);
    g.maxPeople = int(readInt(jsafe::member(reply, "maxPeople")));
    g.maxVideo = int(readInt(jsafe::member(reply, "maxVideo")));
    return g;
}

GcallEvent GcallEvent::fromJson(const Json& d) {
    GcallEvent e;
    e.kind = readStr(jsafe::member(d, "kind"));
    e.callID = readStr(jsafe::member(d, "callID"));
    e.groupID = readStr(jsafe::member(d, "groupID"));
    e.from = readStr(jsafe::member(d, "from"));
    e.media = mediaOf(jsafe::member(d, "media"));
    e.forUser = readStr(jsafe::member(d, "for"));
    e.call = GcallView::fromJson(jsafe::member(d, "call"));
    e.secs = int(readInt(jsafe::member(d, "secs")));
    e.count = int(readInt(jsafe::member(d, "count")));
    e.ringSeconds = int(readInt(jsafe::member(d, "ringSeconds")));
    return e;
}

namespace gcall_models {

std::optional<GcallEvent> parseGcallNotice(const Json& value) {
    Json m = readObj(value);
    // The notice proper can sit as text under "detail". If that text cannot be decoded, m becomes
    // null and the next check ends the parse.
    if (const Json& detail = jsafe::member(m, "detail"); detail.is_string()) m = readObj(detail);
    if (!m.is_object() || jsafe::text(m, "key") != "fenk.gcall") return std::nullopt;
    const Json data = readObj(jsafe::member(m, "data"));
    if (!data.is_object() || readStr(jsafe::member(data, "callID")).isEmpty()) return std::nullopt;
    return GcallEvent::fromJson(data);
}

std::optional<GcallEvent> parseGcallNotice(const std::string& text) {
    // The text is wrapped as a JSON string, so readObj decodes it as the first of its permitted
    // layers.
    return parseGcallNotice(Json(text));
}

// An exception_ptr can only be inspected by throwing it again, hence the try block around a
// rethrow.
QString gcallErrCode(std::exception_ptr error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const api::BizException& e) {
        const Json body = e.data ? *e.data : Json();
        // The first field with a recognised code wins, and an unrecognised one lets the next field
        // be tried. The status is consulted only afterwards: a 410 whose body says "full" gives
        // "full", and a 410 with an empty body gives "ended".
        for (const char* key : {"code", "error", "reason"}) {
            const Json& v = jsafe::member(body, key);
            if (!v.is_string()) continue;
            const QString code = QString::fromStdString(jsafe::textOf(v));
            if (knownCodes().contains(code) || code == QLatin1String("other_device")) return code;
        }
        if (e.status == 410) return QStringLiteral("ended");
        if (e.status == 503) return QStringLiteral("unavailable");
    } catch (...) {
    }
    return {};
}

// A limit of 0 or less means it is not known, and the text without a number is chosen. Codes
// outside the known set get the general failure text.
QString gcallCodeText(const QString& code, int maxVideo, int max) {
    if (code == QLatin1String("full"))
        return max > 0 ? i18n::t("gcall.err.full", {{"n", max}}) : i18n::t("gcall.err.fullNoN");
    if (code == QLatin1String("cam_full"))
        return maxVideo > 0 ? i18n::t("gcall.err.cam_full", {{"n", maxVideo}}) : i18n::t("gcall.err.cam_fullNoN");
    if (code == QLatin1String("other_device")) return i18n::t("gcall.otherDevice");
    if (knownCodes().contains(code)) return i18n::t(QStringLiteral("gcall.err.") + code);
    return i18n::t("gcall.err.failed");
}

// The limits come as max, then maxVideo, while gcallCodeText takes them the other way round. A
// null error or one of another type ends in the general failure text.
QString gcallErrText(std::exception_ptr error, int max, int maxVideo) {
    const QString code = gcallErrCode(error);
    try {
        if (error) std::rethrow_exception(error);
    } catch (const api::BizException& e) {
        if (!code.isEmpty()) {
            const Json body = e.data ? *e.data : Json();
            return gcallCodeText(code, positiveNumber(body, "maxVideo", maxVideo), positiveNumber(body, "max", max));
        }
        // A server without the group-call routes answers its bare routing
        // text: the service is not there, which users are told in their words.
        if ((e.status == 404 && e.message == QLatin1String("no route")) ||
            (e.status == 405 && e.message == QLatin1String("method not allowed")))
            return gcallCodeText(QStringLiteral("unavailable"), maxVideo, max);
        // A refusal without a known code still carries the server's own message, which is shown
        // through tServer.
        if (!e.message.isEmpty()) return i18n::tServer(e.message);
    } catch (...) {
    }
    return i18n::t("gcall.err.failed");
}

}  // namespace gcall_models
}  // namespace fenk::gcalls
