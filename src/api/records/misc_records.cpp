/*
 * Reads favorites, link previews and announcements from JSON. Only the nested objects of a
 * favorite go through objectOrFail, which tells a missing object from one of the wrong type.
 */
#include "api/records/misc_records.h"

#include "api/origin.h"
#include "api/records/iso_time.h"
#include "api/reply_reader.h"

namespace fenk::api {

namespace {
// The member when it is an object, an empty object when absent or null.
Json objectOrFail(const Json& j, std::string_view key) {
    const Json& v = member(j, key);
    if (v.is_null()) return Json::object();
    return needObject(j, key);
}
}  // namespace

Favorite Favorite::fromJson(const Json& j) {
    Favorite f;
    f.id = str(j, "id");
    f.kind = str(j, "kind");
    f.summary = str(j, "summary");
    const Json payload = objectOrFail(j, "payload");
    f.from = str(payload, "from");
    f.message = objectOrFail(payload, "message");
    // A missing or unreadable time leaves createdAt unset and does not fail the favorite.
    f.createdAt = localTimeOf(member(j, "createdAt"));
    return f;
}

LinkPreview LinkPreview::fromJson(const Json& j) {
    const QString image = str(j, "image");
    return {str(j, "title"), str(j, "description"),
            image.startsWith(QLatin1Char('/')) ? Origin::base() + image : QString(),
            str(j, "site")};
}

Announcement Announcement::fromJson(const Json& j) {
    return {str(j, "id"), str(j, "title"), str(j, "body")};
}

}  // namespace fenk::api
