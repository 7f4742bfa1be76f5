/*
 * Translates live events between JSON text and the LiveEvent variant. Parsing picks the
 * alternative by "type" and reads its fields leniently, while text that is too long, not an object
 * or of an unknown type gives no event. Writing visits the variant and uses the keys the parser
 * reads, so both sides must be changed together.
 */
#include "notes/live/live_events.h"

#include "notes/live/collab.h"
#include "util/json_bounded.h"
#include "util/json_safe.h"

namespace fenk::notes {

namespace {

// A missing field and one of another type both read as "", so callers cannot tell them apart.
QString stringField(const Json& record, std::string_view key) {
    const Json& v = jsafe::member(record, key);
    return v.is_string() ? QString::fromStdString(v.get_ref<const std::string&>()) : QString();
}

LiveUser readUser(const Json& entry) {
    return {stringField(entry, "cid"), stringField(entry, "user"), NoteSel::fromJson(jsafe::member(entry, "sel"))};
}

Json selJson(const std::optional<NoteSel>& sel) { return sel ? sel->toJson() : Json(); }

}  // namespace

QString NoteSel::toString() const { return QStringLiteral("NoteSel(%1, %2)").arg(index).arg(length); }

Json NoteSel::toJson() const { return Json{{"index", index}, {"length", length}}; }

std::optional<NoteSel> NoteSel::fromJson(const Json& value) {
    // Null or any other non-object means no selection, which matches the null that selJson writes
    // for an absent one.
    if (!value.is_object()) return std::nullopt;
    return NoteSel{jsafe::integer(value, "index"), jsafe::integer(value, "length")};
}

std::optional<LiveEvent> parseLiveEvent(const QString& text) {
    // Tested before the conversion and the parse, so oversized text costs no further work.
    if (text.size() > kMaxLiveEventChars) return std::nullopt;
    const Json j = parseJsonOrDiscarded(text.toStdString());
    // A failed parse also ends here, since a discarded value is not an object.
    if (!j.is_object()) return std::nullopt;
    const QString type = stringField(j, "type");
    if (type == QLatin1String("hello")) {
        LiveHello hello;
        hello.v = jsafe::integer(j, "v");
        const Json& delta = jsafe::member(j, "delta");
        // An unset delta differs from an empty one: null leaves it unset, while a delta that
        // cannot be read is set and empty.
        if (!delta.is_null()) hello.delta = collab::deltaFromWire(delta);
        hello.role = stringField(j, "role");
        hello.resume = jsafe::flag(j, "resume");
        for (const Json& entry : jsafe::list(j, "users")) {
            // An entry without a cid is skipped, and the rest of the list is still read.
            if (!entry.is_object() || stringField(entry, "cid").isEmpty()) continue;
            hello.users.append(readUser(entry));
        }
        return hello;
    }
    if (type == QLatin1String("op")) {
        // An unreadable delta does not drop the event: it arrives with an empty delta and its
        // version.
        return LiveOp{jsafe::integer(j, "v"), collab::deltaFromWire(jsafe::member(j, "delta")), stringField(j, "user"),
                      stringField(j, "cid")};
    }
    if (type == QLatin1String("presence")) {
        return LivePresence{stringField(j, "cid"), stringField(j, "user"), NoteSel::fromJson(jsafe::member(j, "sel")),
                            jsafe::flag(j, "gone")};
    }
    if (type == QLatin1String("meta")) {
        LiveMeta meta{stringField(j, "title"), stringField(j, "editedBy"), {}};
        for (const Json& tag : jsafe::list(j, "tags"))
            if (tag.is_string()) meta.tags.append(QString::fromStdString(tag.get_ref<const std::string&>()));
        return meta;
    }
    if (type == QLatin1String("comment")) {
        const Json& comment = jsafe::member(j, "comment");
        // Here a missing payload refuses the whole event; the other known types are returned even
        // with fields missing.
        if (!comment.is_object()) return std::nullopt;
        return LiveComment{stringField(j, "op"), comment};
    }
    if (type == QLatin1String("bye")) return LiveBye{};
    return std::nullopt;
}

Json liveEventJson(const LiveEvent& event) {
    // One overload for each alternative: std::visit does not compile when the variant gains a type
    // that no overload accepts.
    struct Writer {
        Json operator()(const LiveHello& e) const {
            Json users = Json::array();
            for (const LiveUser& u : e.users)
                users.push_back({{"cid", sstr(u.cid)}, {"user", sstr(u.user)}, {"sel", selJson(u.sel)}});
            Json out{{"type", "hello"}, {"v", e.v}};
            // Written as null when unset, which the parser turns back into an unset delta.
            out["delta"] = e.delta ? collab::deltaToWire(*e.delta) : Json();
            out["role"] = sstr(e.role);
            out["resume"] = e.resume;
            out["users"] = std::move(users);
            return out;
        }
        Json operator()(const LiveOp& e) const {
            return {{"type", "op"}, {"v", e.v}, {"delta", collab::deltaToWire(e.delta)}, {"user", sstr(e.user)},
                    {"cid", sstr(e.cid)}};
        }
        Json operator()(const LivePresence& e) const {
            Json out{{"type", "presence"}, {"cid", sstr(e.cid)}, {"user", sstr(e.user)}};
            out["sel"] = selJson(e.sel);
            // The key is written only for a client that has left; otherwise it is absent, not
            // false.
            if (e.gone) out["gone"] = true;
            return out;
        }
        Json operator()(const LiveMeta& e) const {
            Json tags = Json::array();
            for (const QString& t : e.tags) tags.push_back(sstr(t));
            return {{"type", "meta"}, {"title", sstr(e.title)}, {"tags", tags}, {"editedBy", sstr(e.editedBy)}};
        }
        Json operator()(const LiveComment& e) const {
            return {{"type", "comment"}, {"op", sstr(e.op)}, {"comment", e.comment}};
        }
        Json operator()(const LiveBye&) const { return {{"type", "bye"}}; }
    };
    return std::visit(Writer{}, event);
}

}  // namespace fenk::notes
