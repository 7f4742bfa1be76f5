#pragma once
// What the story routes look up, kept beside data "stories": each owner's
// stories by (at, id), the square stories by (at, id), every story by
// (expires, id) for the expiry sweep, the uploaded files the stories name
// (a file goes to one story), and where each story sits in the object. Made
// from the stories on first use and again whenever they were replaced or
// changed behind the book; the book's own adds and removes keep it in step.
#include "util/json.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace fenk::backend {

class StoryIndex {
public:
    using Key = std::pair<std::int64_t, std::string>;  // (at or expires, id)
    using Keys = std::set<Key>;

    // Ready for these stories (the "stories" object).
    void follow(Json& stories);
    // stories[id] was just added as its last member.
    void added(Json& stories, const Json& story);
    // The story is about to be erased (or was, by a rebuild of the object).
    void removing(const Json& story);
    Json* resolve(Json& stories, const std::string& id);

    const Keys& ofOwner(const std::string& owner) const;
    const Keys& square() const { return square_; }
    const Keys& byExpiry() const { return byExpiry_; }
    // The story naming an uploaded file (its 32-hex id); empty when none.
    std::string storyOfFile(const QString& fileID) const;
    std::size_t size() const { return byExpiry_.size(); }

    // The file ids a story's media names.
    static QSet<QString> filesOf(const Json& story);

private:
    void rebuild(Json& stories);
    void index(const Json& story, std::size_t place);
    void places(Json& stories);

    const void* object_ = nullptr;
    std::size_t count_ = 0;
    std::unordered_map<std::string, Keys> byOwner_;
    Keys square_, byExpiry_;
    std::unordered_map<std::string, std::string> files_;  // file id -> story id
    std::unordered_map<std::string, std::size_t> place_;
    bool placesStale_ = false;
};

}  // namespace fenk::backend
