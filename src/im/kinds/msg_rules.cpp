/*
 * Derives previews, readable text, light records and edit or revoke permission from a message's
 * JSON. Most decisions start from contentType, with special payloads tested before the general
 * case because they share types with ordinary messages. summaryOf falls back on textOf for its
 * default case, and copyTextOf prefers the caption where the kind has one. Edits return a new JSON
 * value and leave the input alone.
 */
#include "im/kinds/msg_rules.h"
#include "im/kinds/run_lite.h"

#include "engine/clock.h"
#include "api/records/bot_payload.h"
#include "im/kinds/burn_rules.h"
#include "im/kinds/caption.h"
#include "im/kinds/live_tips.h"
#include "im/kinds/pins.h"
#include "im/kinds/rich.h"
#include "services/stickers.h"
#include "services/i18n.h"
#include "services/text_summary.h"

namespace fenk::msg_rules {

using namespace kinds;

namespace {
QString elemText(const Msg& m, const char* elemName, const char* key) {
    const Json* e = elem(m, elemName);
    return e ? str(*e, key) : QString();
}

// The first reader that recognises the payload wins, so the order settles messages that more than
// one would accept. Readers without a registered hook answer none and are passed over.
QString customSummary(const Msg& m, const Me& me) {
    if (auto t = hookGroupCallSummary(m)) return *t;
    if (auto t = bot::botTextOf(m)) return *t;
    if (auto t = hookStoryReplySummary(m)) return *t;
    if (auto t = hookCallSummary(m, me)) return *t;
    if (auto title = hookNoteCardTitle(m))
        return i18n::t("notes.summary", {{"title", *title}}).trimmed();
    if (auto article = rich::parseArticle(m))
        return i18n::t("im.summary.article", {{"title", article->title}}).trimmed();
    return i18n::t("im.summary.message");
}
}  // namespace

QString summaryOf(const Msg& m, const Me& me, bool hideBurn, const OptText& peerName) {
    // Live tips and note mentions come before the service test, which would otherwise claim those
    // that are also tips.
    if (auto t = live::liveSummaryOf(m, me)) return *t;
    if (auto t = hookNoteMentionSummary(m, me, peerName)) return *t;
    const int type = contentType(m);
    if (type >= 1000 || pins::isFenkTip(m)) return serviceText(m, me, peerName);
    // Tested before isBurn and without regard to hideBurn, so a once message keeps its own preview
    // in both modes.
    if (burn::isOnce(m)) return i18n::t("chat.once.preview");
    if (hideBurn && burn::isBurn(m)) return i18n::t("chat.burn.preview");
    switch (type) {
        case 115:
            return i18n::t("app.im.msgRules.sticker");
        case 108:
            // Trimming removes a blank that the template may leave at the end when there is no
            // nickname.
            return i18n::t("im.summary.card", {{"name", elemText(m, "cardElem", "nickname")}})
                .trimmed();
        case 109: {
            auto place = rich::parsePlace(m);
            return i18n::t("im.summary.location", {{"name", place ? place->name : QString()}})
                .trimmed();
        }
        case 110:
            return customSummary(m, me);
        default: {
            const Json* file = elem(m, "fileElem");
            OptText fileName = file ? strOpt(*file, "fileName") : std::nullopt;
            QString s = text_util::summarize(type, fileName, textOf(m));
            const QString cap = caption::captionOf(m);
            if (!cap.isEmpty()) s += ' ' + cap;
            return s;
        }
    }
}

// Empty means that the type has no text to read; captions are not included, so callers that want
// them ask caption::captionOf.
QString textOf(const Msg& m) {
    switch (contentType(m)) {
        case 101:
            // A sticker can travel as a text message, so its readable form replaces the raw
            // content.
            if (auto sticker = stickers::stickerReadText(m)) return *sticker;
            return elemText(m, "textElem", "content");
        case 106:
            return elemText(m, "atTextElem", "text");
        case 110:
            if (auto t = hookGroupCallSummary(m)) return *t;
            return bot::botTextOf(m).value_or(QString());
        case 114:
            return elemText(m, "quoteElem", "text");
        case 117:
            return elemText(m, "advancedTextElem", "text");
        default:
            return {};
    }
}

QString copyTextOf(const Msg& m) {
    return caption::captionKind(m) ? caption::captionOf(m) : textOf(m);
}

MsgLite liteOf(const Msg& m) {
    MsgLite lite = runLiteOf(m);
    lite.message = imsdk::ImMessage(m);
    return lite;
}

// Leaves the message field unfilled; liteOf adds the full record on top.
MsgLite runLiteOf(const Msg& m) {
    MsgLite lite;
    lite.sendID = sendID(m);
    // createTime is a fallback for a missing sendTime; with neither, time keeps the default of
    // MsgLite.
    if (has(m, "sendTime"))
        lite.time = num(m, "sendTime", 0);
    else if (has(m, "createTime"))
        lite.time = num(m, "createTime", 0);
    lite.contentType = int(num(m, "contentType", 101));
    lite.status = int(num(m, "status", 2));
    lite.isRead = isTrue(m, "isRead");
    lite.isTip = pins::isFenkTip(m);
    return lite;
}

Json withEditedText(const Msg& m, const QString& text) {
    Json copy = m.is_object() ? m : Json::object();
    // A captioned kind keeps its text in ex, so the content elements stay as they are. When no ex
    // text results, the field is set to JSON null.
    if (caption::captionKind(m)) {
        const std::string ex = exText(m);
        auto newEx = caption::exWithCaption(ex.empty() ? std::nullopt : std::optional(ex), text);
        copy["ex"] = newEx ? Json(*newEx) : Json(nullptr);
        return copy;
    }
    const std::string data = sstr(text);
    // New text that parses as a bot payload turns the message into a bot message, whatever it was
    // before.
    if (auto payload = bot::parseBotPayload(data)) return bot::asBotMessage(m, data, *payload);
    // Plain text replacing a bot payload also changes the type, or the message would still be read
    // as custom. The type is then read again from copy, so such an edit ends up in textElem.
    if (bot::botPayloadOf(m)) {
        copy["contentType"] = 101;
        copy["customElem"] = nullptr;
    }
    // Starts from the old element so that its other fields survive the edit.
    auto edited = [&](const char* name, const char* key) {
        const Json* old = elem(copy, name);
        Json e = old ? *old : Json::object();
        e[key] = data;
        copy[name] = e;
    };
    switch (int(num(copy, "contentType", 0))) {
        case 114:
            edited("quoteElem", "text");
            break;
        case 106:
            edited("atTextElem", "text");
            break;
        default:
            edited("textElem", "content");
    }
    return copy;
}

// Bot payloads count here but are not in canEdit's list, so the two can disagree.
bool editableKind(const Msg& m) {
    const int t = contentType(m);
    return t == 101 || t == 106 || t == 114 || caption::captionKind(m) ||
           bot::botPayloadOf(m).has_value();
}

bool canEdit(const Msg& m, const Me& me, bool enabled, int minutes) {
    if (!enabled || !me || sendID(m) != *me || num(m, "status", 0) != 2) return false;
    const int t = contentType(m);
    if (!(t == 101 || t == 106 || t == 114 || caption::captionKind(m))) return false;
    if (burn::isOnce(m) || stickers::stickerOf(m)) return false;
    // The limit is inclusive: with 2 minutes, an age of 120,000 ms still passes. A missing
    // sendTime reads as 0 and looks far too old. Widening to qint64 first avoids int overflow.
    return Clock::I().nowMs() - num(m, "sendTime", 0) <= qint64(minutes) * 60'000;
}

bool canRevoke(const Msg& m, const Me& me, int roleLevel, qint64 windowMs) {
    if (num(m, "status", 0) != 2 || contentType(m) >= 1000) return false;
    // The user's own message is settled here by age alone, so a high roleLevel does not extend the
    // window.
    if (me && sendID(m) == *me) return Clock::I().nowMs() - num(m, "sendTime", 0) <= windowMs;
    // For messages from others there is no time limit, but the session type must be 3 and
    // roleLevel at least 60: 59 is refused.
    return num(m, "sessionType", 0) == 3 && roleLevel >= 60;
}

}  // namespace fenk::msg_rules
