/*
 * Keeps lookup sets and member positions in step with a JSON object of stories, so a story can be
 * found without scanning them. Adds and removes adjust the sets in place; a different object or an
 * unexpected member count leads to a full rebuild. Positions are only hints: an erase shifts later
 * members, so a lookup by id checks the key at the remembered place and renumbers on a mismatch.
 */
#include "backend/stories/story_index.h"

#include "backend/media/upload_sweep.h"
#include "util/json_safe.h"

namespace fenk::backend {

namespace {

Json::object_t* storiesStorage(Json& stories) {
    return stories.is_object() ? stories.get_ptr<Json::object_t*>() : nullptr;
}

std::string storyIdOf(const Json& story) {
    return jsafe::text(story, "id");
}

bool storyOnSquare(const Json& story) {
    return jsafe::text(jsafe::object(story, "visibility"), "mode") == "square";
}

}  // namespace

QSet<QString> StoryIndex::filesOf(const Json& story) {
    QSet<QString> out;
    upload_sweep::collectFileIds(jsafe::member(story, "media"), out);
    return out;
}

void StoryIndex::follow(Json& stories) {
    Json::object_t* object = storiesStorage(stories);
    // Compares only the storage address and the member count; two nulls also count as in step.
    if (object == object_ && (!object || object->size() == count_)) return;
    rebuild(stories);
}

void StoryIndex::index(const Json& story, std::size_t place) {
    const std::string id = storyIdOf(story);
    place_[id] = place;
    byOwner_[jsafe::text(story, "owner")].insert({jsafe::integer(story, "at"), id});
    if (storyOnSquare(story)) square_.insert({jsafe::integer(story, "at"), id});
    byExpiry_.insert({jsafe::integer(story, "expires"), id});
    for (const QString& f : filesOf(story)) files_[f.toStdString()] = id;
}

void StoryIndex::rebuild(Json& stories) {
    byOwner_.clear();
    square_.clear();
    byExpiry_.clear();
    files_.clear();
    place_.clear();
    placesStale_ = false;
    Json::object_t* object = storiesStorage(stories);
    object_ = object;
    count_ = object ? object->size() : 0;
    if (!object) return;
    std::size_t i = 0;
    for (auto& [key, story] : *object) {
        // A member whose key differs from its own id is left out of the sets, yet i still advances
        // so that later positions stay right.
        if (story.is_object() && storyIdOf(story) == key) index(story, i);
        ++i;
    }
}

void StoryIndex::added(Json& stories, const Json& story) {
    Json::object_t* object = storiesStorage(stories);
    const std::string id = storyIdOf(story);
    // The size test comes before back(), so back() is never called on an empty object.
    if (!object || object != object_ || object->size() != count_ + 1 || object->back().first != id) {
        rebuild(stories);
        return;
    }
    count_ = object->size();
    index(story, object->size() - 1);
}

void StoryIndex::removing(const Json& story) {
    const std::string id = storyIdOf(story);
    const std::string owner = jsafe::text(story, "owner");
    // The set keys are recomputed from the story, so its owner, at and expires must still be what
    // they were when it was indexed.
    const Key at{jsafe::integer(story, "at"), id};
    if (const auto it = byOwner_.find(owner); it != byOwner_.end()) {
        it->second.erase(at);
        if (it->second.empty()) byOwner_.erase(it);
    }
    square_.erase(at);
    byExpiry_.erase({jsafe::integer(story, "expires"), id});
    // When two stories name one file, the one indexed last holds the entry; removing the other
    // must leave it.
    for (const QString& f : filesOf(story))
        if (const auto it = files_.find(f.toStdString()); it != files_.end() && it->second == id) files_.erase(it);
    place_.erase(id);
    // Lowered ahead of the erase, so the story must be gone from the object before the next
    // follow(), or the count differs and a rebuild indexes it again.
    if (count_ > 0) --count_;
    placesStale_ = true;
}

void StoryIndex::places(Json& stories) {
    place_.clear();
    placesStale_ = false;
    Json::object_t* object = storiesStorage(stories);
    if (!object) return;
    std::size_t i = 0;
    for (auto& member : *object) place_.emplace(member.first, i++);
}

Json* StoryIndex::resolve(Json& stories, const std::string& id) {
    follow(stories);
    Json::object_t* object = storiesStorage(stories);
    if (!object) return nullptr;
    // With a, b, c at 0, 1, 2, erasing a leaves b remembered at 1, where c now sits; the first
    // pass renumbers and the second finds b at 0.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto place = place_.find(id);
        if (place == place_.end() && !placesStale_) return nullptr;
        if (place != place_.end() && place->second < object->size()) {
            auto& member = *(object->begin() + std::ptrdiff_t(place->second));
            if (member.first == id) return member.second.is_object() ? &member.second : nullptr;
        }
        places(stories);
    }
    return nullptr;
}

// The reference is to the live set, which removing() destroys along with the owner's last story,
// so copy the keys before removing in a loop.
const StoryIndex::Keys& StoryIndex::ofOwner(const std::string& owner) const {
    static const Keys none;
    const auto it = byOwner_.find(owner);
    return it == byOwner_.end() ? none : it->second;
}

std::string StoryIndex::storyOfFile(const QString& fileID) const {
    const auto it = files_.find(fileID.toStdString());
    return it == files_.end() ? std::string() : it->second;
}

}  // namespace fenk::backend
