#pragma once
// The order of the stored moments, kept beside "momentPosts": every post by
// (at, id), overall and per author, and where each sits in the posts object,
// so a page or an album reads the posts it shows and not every post ever
// made. Kept in step by the book's own adds and removes; made again from the
// posts when they were replaced (the data loaded again) or changed behind it.
#include "util/json.h"

#include <cstdint>
#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace fenk::backend {

class MomentsIndex {
public:
    using Key = std::pair<std::int64_t, std::string>;  // (at, id)
    using Keys = std::set<Key>;

    // Ready for these posts (the "momentPosts" object): made again when it
    // is not the object indexed or its size moved on behind the index.
    void follow(Json& posts);
    // posts[id] was just added (it is the object's last member).
    void added(Json& posts, const Json& post);
    // The post is about to be erased from posts.
    void removing(const Json& post);
    // After removing(): it was erased with the last member moved into its
    // place (moved: that member's id, empty when none moved).
    void refilled(Json& posts, const std::string& moved);
    // The stored post of an id; null when none.
    Json* resolve(Json& posts, const std::string& id);

    const Keys& all() const { return all_; }
    // An author's posts; an empty set when none.
    const Keys& byAuthor(const std::string& author) const;
    std::size_t size() const { return all_.size(); }
    // How often the whole index was made from the posts (tests check that
    // adds, removes and other data's changes never cause one).
    std::size_t rebuilds() const { return rebuilds_; }
    // How often every post's place was looked up again (after a removal
    // that shifted the posts, or a change behind the index).
    std::size_t placeScans() const { return placeScans_; }

private:
    void rebuild(Json& posts);
    void replace(Json& posts);

    const void* object_ = nullptr;  // the posts' storage indexed
    std::size_t count_ = 0;
    Keys all_;
    std::unordered_map<std::string, Keys> byAuthor_;
    std::unordered_map<std::string, std::size_t> place_;  // id -> position in the posts object
    bool placesStale_ = false;
    std::size_t removedAt_ = SIZE_MAX;  // where the post removing() was told of sat
    std::size_t rebuilds_ = 0;
    std::size_t placeScans_ = 0;
};

}  // namespace fenk::backend
