// The library is built with its threads on; its headers must see the same.
#define SIMDJSON_THREADS_ENABLED 1
#include "feed/story_feed_text.h"

#include "api/errors.h"
#include "api/reply_reader.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fenk::stories {
namespace {

namespace dom = simdjson::dom;

// Anything but a string gives empty text. The length is passed on, so a NUL character inside the
// text does not cut it short.
QString textOfElement(dom::element e) {
    std::string_view s;
    if (e.get_string().get(s) != simdjson::SUCCESS) return {};
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// As jsafe::asInteger: whole numbers as they are (unsigned ones past the
// largest signed one clamped), fractions cut toward zero; anything else 0.
qint64 integerOfElement(dom::element e) {
    switch (e.type()) {
    case dom::element_type::INT64:
        return qint64(e.get_int64().value_unsafe());
    // simdjson uses this type only for integers too large for a signed 64-bit one.
    case dom::element_type::UINT64: {
        const uint64_t u = e.get_uint64().value_unsafe();
        return u > uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    case dom::element_type::DOUBLE: {
        // Cutting comes before the range tests: 12.9 gives 12 and -12.9 gives -12.
        const double d = std::trunc(e.get_double().value_unsafe());
        if (!std::isfinite(d)) return 0;
        // The bound is 2^63, one more than the largest qint64. Casting a double of that size or
        // more would be undefined behaviour, so it is clamped before the cast below.
        if (d >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
        if (d <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    default:
        return 0;
    }
}

// Only a JSON true counts; 1 and "true" fail get_bool() and read as false.
bool isTrue(dom::element e) {
    bool b = false;
    return e.get_bool().get(b) == simdjson::SUCCESS && b;
}

// The rare members with richer rules (overlays, music) go through their
// JSON-tree readers, so both roads read them alike.
Json treeOf(dom::element e) {
    // Writes the element back to text and parses that again. It costs a second parse, but only for
    // the members that need it. The last argument turns exceptions off.
    return Json::parse(simdjson::minify(e), nullptr, false);
}

StoryMedia mediaOf(dom::element e) {
    StoryMedia m;
    dom::object o;
    if (e.get_object().get(o) != simdjson::SUCCESS) return m;
    for (const dom::key_value_pair field : o) {
        const std::string_view key = field.key;
        if (key == "type") {
            std::string_view t;
            // Every other value, a wrong type included, reads as an image.
            const bool video = field.value.get_string().get(t) == simdjson::SUCCESS && t == "video";
            m.type = video ? QStringLiteral("video") : QStringLiteral("img");
        } else if (key == "url") {
            m.url = textOfElement(field.value);
        } else if (key == "thumb") {
            m.thumb = textOfElement(field.value);
        } else if (key == "w") {
            m.w = integerOfElement(field.value);
        } else if (key == "h") {
            m.h = integerOfElement(field.value);
        } else if (key == "dur") {
            m.dur = integerOfElement(field.value);
        }
    }
    return m;
}

StoryVisibility visibilityOf(dom::element e) {
    StoryVisibility v;
    dom::object o;
    if (e.get_object().get(o) != simdjson::SUCCESS) return v;
    for (const dom::key_value_pair field : o) {
        if (field.key == "mode") {
            const QString mode = textOfElement(field.value);
            v.mode = mode.isEmpty() ? QStringLiteral("public") : mode;
        } else if (field.key == "users") {
            // Cleared before the type is checked, so a repeated "users" replaces the earlier list
            // even when the later one is not an array.
            v.users.clear();
            dom::array users;
            if (field.value.get_array().get(users) != simdjson::SUCCESS) continue;
            for (const dom::element u : users)
                if (u.is_string()) v.users << textOfElement(u);
        }
    }
    return v;
}

// Walks the members once instead of looking each up by name. A simdjson look-up scans the object
// from its start and stops at the first match, while here a repeated member overwrites the earlier
// one. Each branch therefore has to replace its field and not add to it.
Story storyOf(dom::object o) {
    Story s;
    for (const dom::key_value_pair field : o) {
        const std::string_view key = field.key;
        const dom::element value = field.value;
        if (key == "id") {
            s.id = textOfElement(value);
        } else if (key == "owner") {
            s.owner = textOfElement(value);
        } else if (key == "media") {
            // mediaOf() starts from a new record, so a repeated "media" keeps nothing of the
            // first.
            s.media = mediaOf(value);
        } else if (key == "filter") {
            s.filter = textOfElement(value);
        } else if (key == "overlays") {
            s.overlays.clear();
            dom::array list;
            if (value.get_array().get(list) != simdjson::SUCCESS) continue;
            for (const dom::element item : list)
                if (item.is_object()) s.overlays << StoryOverlay::fromJson(treeOf(item));
        } else if (key == "visibility") {
            s.visibility = visibilityOf(value);
        } else if (key == "at") {
            s.at = integerOfElement(value);
        } else if (key == "expires") {
            s.expires = integerOfElement(value);
        } else if (key == "seen") {
            s.seen = isTrue(value);
        } else if (key == "views") {
            s.views = integerOfElement(value);
        } else if (key == "likes") {
            s.likes = integerOfElement(value);
        } else if (key == "comments") {
            s.comments = integerOfElement(value);
        } else if (key == "music") {
            // Reset first, so that an object followed by a repeated "music" of null ends with no
            // music.
            s.music.reset();
            if (value.is_object()) s.music = feed::NoteMusic::fromJson(treeOf(value));
        }
    }
    return s;
}

QList<Story> storiesOf(dom::element e) {
    QList<Story> out;
    dom::array list;
    if (e.get_array().get(list) != simdjson::SUCCESS) return out;
    // Only a hint for the reservation: simdjson caps the size it reports for very long arrays, and
    // the loop below does not depend on it.
    out.reserve(qsizetype(list.size()));
    for (const dom::element item : list) {
        dom::object o;
        if (item.get_object().get(o) == simdjson::SUCCESS) out << storyOf(o);
    }
    // Oldest first; StoryGroup::newest() relies on the last story having the greatest time. The
    // sort is stable, so stories with equal times keep their order in the reply.
    std::stable_sort(out.begin(), out.end(), [](const Story& a, const Story& b) { return a.at < b.at; });
    return out;
}

StoryGroup groupOf(dom::object o) {
    StoryGroup g;
    bool unseenFlag = false;
    for (const dom::key_value_pair field : o) {
        if (field.key == "user")
            g.userID = textOfElement(field.value);
        else if (field.key == "stories")
            g.stories = storiesOf(field.value);
        else if (field.key == "unseen")
            unseenFlag = isTrue(field.value);
        else if (field.key == "latest")
            g.latest = integerOfElement(field.value);
    }
    // Worked out after the loop, because "unseen" and "stories" may come in either order. A true
    // flag stands even when every listed story is seen, and a false one gives way to a single
    // unseen story.
    g.unseen = unseenFlag || std::any_of(g.stories.begin(), g.stories.end(), [](const Story& s) { return !s.seen; });
    return g;
}

QList<StoryGroup> groupsOf(dom::element e) {
    QList<StoryGroup> out;
    dom::array list;
    if (e.get_array().get(list) != simdjson::SUCCESS) return out;
    out.reserve(qsizetype(list.size()));
    for (const dom::element item : list) {
        dom::object o;
        if (item.get_object().get(o) != simdjson::SUCCESS) continue;
        StoryGroup g = groupOf(o);
        // The same test as in StoryFeed::fromJson: a group needs both a user and at least one
        // story to be kept.
        if (!g.userID.isEmpty() && !g.stories.isEmpty()) out << std::move(g);
    }
    return out;
}

// The tree road: what the one-pass reader leaves (and the same errors).
StoryFeed feedThroughTree(const QByteArray& text) {
    // With exceptions off, text that does not parse gives a discarded value, which the next line
    // turns into BadReply.
    const Json reply = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (reply.is_discarded()) throw api::BadReply(QStringLiteral("the reply is labelled JSON but does not parse"));
    if (reply.is_null()) return {};
    return StoryFeed::fromJson(api::needObject(reply));
}

}  // namespace

StoryFeed storyFeedFromText(const QByteArray& text) {
    // Tested before anything is parsed or allocated, so an oversized reply costs no more than its
    // own bytes.
    if (text.size() > kMaxFeedBytes) throw api::BadReply(QStringLiteral("the stories reply is too large"));
    if (text.trimmed().isEmpty()) return {};
    // The parser owns the memory that root and all elements under it point into, so it must live
    // until the feed is built. The feed itself holds copies and may outlive it.
    dom::parser parser;
    if (parser.allocate(size_t(text.size()), kMaxFeedDepth) != simdjson::SUCCESS)
        throw api::BadReply(QStringLiteral("the stories reply is too large"));
    dom::element root;
    // The true lets simdjson copy the text into a padded buffer of its own. It reads in blocks
    // that may run past the end of the input, and a QByteArray does not promise that much room.
    const auto parsed = parser.parse(text.constData(), size_t(text.size()), true).get(root);
    // Ends here and does not try the tree road, which sets no depth limit of its own.
    if (parsed == simdjson::DEPTH_ERROR) throw api::BadReply(QStringLiteral("the stories reply is nested too deeply"));
    // Covers both text that is no JSON, for which the tree road throws, and valid JSON that
    // simdjson refuses, such as an integer of 25 digits.
    if (parsed != simdjson::SUCCESS) return feedThroughTree(text);
    if (root.is_null()) return {};
    dom::object top;
    // An array, text or number at the top goes to the tree road too, so that api::needObject()
    // raises the error.
    if (root.get_object().get(top) != simdjson::SUCCESS) return feedThroughTree(text);
    StoryFeed feed;
    QList<StoryGroup> groups;
    for (const dom::key_value_pair field : top) {
        if (field.key == "mine")
            feed.mine = storiesOf(field.value);
        else if (field.key == "friends")
            groups = groupsOf(field.value);
    }
    // Sorted once after the loop, when a repeated "friends" has already replaced the earlier list.
    feed.groups = sortStoryGroups(std::move(groups));
    return feed;
}

}  // namespace fenk::stories
