/*
 * Keeps sorted key sets over the stored posts, overall and by author, plus a map from id to
 * position in the posts object. follow(), which resolve() runs first, compares the storage's
 * address and member count with those indexed and rebuilds on a difference. A removal takes three
 * steps: removing() while the post is still readable, the erase itself, then refilled() to mend
 * the position map. Positions are hints, checked against the member's id before use.
 */
#include "backend/moments/moments_index.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace fenk::backend {

namespace {

Json::object_t* momentsStorage(Json& posts) {
    return posts.is_object() ? posts.get_ptr<Json::object_t*>() : nullptr;
}

std::string momentText(const Json& post, const char* key) {
    const auto it = post.find(key);
    return it != post.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t momentAt(const Json& post) {
    const auto it = post.find("at");
    return it != post.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

}  // namespace

void MomentsIndex::follow(Json& posts) {
    Json::object_t* object = momentsStorage(posts);
    if (object == object_ && (!object || object->size() == count_)) return;
    rebuild(posts);
}

void MomentsIndex::rebuild(Json& posts) {
    ++rebuilds_;
    all_.clear();
    byAuthor_.clear();
    place_.clear();
    placesStale_ = false;
    Json::object_t* object = momentsStorage(posts);
    object_ = object;
    count_ = object ? object->size() : 0;
    if (!object) return;
    // Sorted first, then appended at the sets' ends: a million posts in
    // random order would each pay a tree search and a cache miss.
    struct Entry {
        Key key;
        const std::string* author;
    };
    std::vector<Entry> entries;
    entries.reserve(object->size());
    place_.reserve(object->size());
    static const std::string nobody;
    std::size_t i = 0;
    for (auto& [id, post] : *object) {
        // Members that are not objects are counted too, because the position indexes the storage
        // itself; they get a place but no key.
        place_.emplace(id, i++);
        if (!post.is_object()) continue;
        const auto author = post.find("author");
        // The author is held by pointer into the posts, which stay untouched until the loop below
        // has used it. A post without a text author is filed under the empty name.
        entries.push_back({Key{momentAt(post), momentText(post, "id")},
                           author != post.end() && author->is_string() ? author->get_ptr<const std::string*>() : &nobody});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    for (Entry& e : entries) {
        Keys& mine = byAuthor_[*e.author];
        mine.emplace_hint(mine.end(), e.key);
        all_.emplace_hint(all_.end(), std::move(e.key));
    }
}

void MomentsIndex::replace(Json& posts) {
    ++placeScans_;
    place_.clear();
    std::size_t i = 0;
    for (auto& member : *momentsStorage(posts)) place_.emplace(member.first, i++);
    placesStale_ = false;
}

void MomentsIndex::added(Json& posts, const Json& post) {
    Json::object_t* object = momentsStorage(posts);
    const std::string id = momentText(post, "id");
    // Only one append since the last sync is taken in place: with count_ at 7, the object must
    // hold 8 members and end with this id. Anything else rebuilds, which picks up the new post as
    // well.
    if (!object || object != object_ || object->size() != count_ + 1 || object->back().first != id) {
        rebuild(posts);
        return;
    }
    count_ = object->size();
    place_[id] = object->size() - 1;
    Key key{momentAt(post), id};
    byAuthor_[momentText(post, "author")].insert(key);
    all_.insert(std::move(key));
}

void MomentsIndex::removing(const Json& post) {
    const Key key{momentAt(post), momentText(post, "id")};
    all_.erase(key);
    const auto author = byAuthor_.find(momentText(post, "author"));
    if (author != byAuthor_.end()) {
        author->second.erase(key);
        if (author->second.empty()) byAuthor_.erase(author);
    }
    const auto place = place_.find(key.second);
    // With stale places the recorded position may be off, so SIZE_MAX tells refilled() not to use
    // it.
    removedAt_ = place != place_.end() && !placesStale_ ? place->second : SIZE_MAX;
    if (place != place_.end()) place_.erase(place);
    // Lowered ahead of the erase, so the erase must come before the next follow(), which would
    // otherwise see a size mismatch and rebuild.
    if (count_ > 0) --count_;
    placesStale_ = true;  // the members after it move up one
}

void MomentsIndex::refilled(Json& posts, const std::string& moved) {
    Json::object_t* object = momentsStorage(posts);
    const std::size_t at = std::exchange(removedAt_, SIZE_MAX);
    if (!object || object != object_ || object->size() != count_ || at == SIZE_MAX) return;
    if (moved.empty()) {
        placesStale_ = at != object->size();  // it was the last: nothing moved
        return;
    }
    if (at >= object->size() || object->data()[at].first != moved) return;
    // Of five posts, erasing position 1 moves the last one from 4 to 1, so this single id needs a
    // new place and no scan is due.
    place_[moved] = at;
    placesStale_ = false;
}

Json* MomentsIndex::resolve(Json& posts, const std::string& id) {
    follow(posts);
    Json::object_t* object = momentsStorage(posts);
    if (!object) return nullptr;
    // Two rounds are enough: the first may meet an outdated position, replace() rescans, and the
    // second finds the id or returns null because the places are no longer stale.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto place = place_.find(id);
        if (place == place_.end() && !placesStale_) return nullptr;
        if (place != place_.end() && place->second < object->size()) {
            auto& member = *(object->begin() + std::ptrdiff_t(place->second));
            if (member.first == id) return member.second.is_object() ? &member.second : nullptr;
        }
        replace(posts);
    }
    return nullptr;
}

const MomentsIndex::Keys& MomentsIndex::byAuthor(const std::string& author) const {
    static const Keys none;
    const auto it = byAuthor_.find(author);
    return it == byAuthor_.end() ? none : it->second;
}

}  // namespace fenk::backend
