/*
 * Walks through groups of stories with a pair of indexes, and turns a stream of wheel deltas into
 * single steps. Going forward into a group lands on its startIndex(), going back lands on its last
 * story. Where the indexes point at no story, valid() is false and current() gives a blank one.
 */
#include "feed/story_cursor.h"

#include <cmath>

namespace fenk::stories {

// groups_ is declared before group_, so it is already filled when its size is read. With no groups
// the upper bound is 0 instead of -1, as std::clamp needs low <= high.
StoryCursor::StoryCursor(QList<StoryGroup> groups, int group, std::optional<int> start)
    : groups_(std::move(groups)), group_(std::clamp(group, 0, std::max(0, int(groups_.size()) - 1))) {
    if (groups_.isEmpty()) return;
    const int last = std::max(0, int(currentGroup().stories.size()) - 1);
    index_ = start ? std::clamp(*start, 0, last) : currentGroup().startIndex();
}

bool StoryCursor::valid() const {
    return group_ >= 0 && group_ < groups_.size() && index_ >= 0 && index_ < groups_[group_].stories.size();
}

const Story& StoryCursor::current() const {
    static const Story none;
    return valid() ? groups_[group_].stories[index_] : none;
}

bool StoryCursor::next() {
    if (groups_.isEmpty()) return false;
    if (index_ + 1 < currentGroup().stories.size()) {
        ++index_;
        return true;
    }
    if (group_ + 1 < groups_.size()) {
        ++group_;
        index_ = currentGroup().startIndex();
        return true;
    }
    return false;
}

bool StoryCursor::prev() {
    if (groups_.isEmpty()) return false;
    if (index_ > 0) {
        --index_;
        return true;
    }
    if (group_ > 0) {
        --group_;
        index_ = std::max(0, int(currentGroup().stories.size()) - 1);
        return true;
    }
    return false;
}

void StoryCursor::moveTo(int g, int index) {
    if (g < 0 || g >= groups_.size()) return;
    group_ = g;
    index_ = std::clamp(index, 0, std::max(0, int(currentGroup().stories.size()) - 1));
}

bool StoryCursor::remove(const QString& storyID) {
    if (groups_.isEmpty()) return false;
    QList<Story> left = currentGroup().stories;
    left.removeIf([&](const Story& s) { return s.id == storyID; });
    if (!left.isEmpty()) {
        groups_[group_] = currentGroup().copyWith(std::move(left));
        // Removing the story at index 1 of 3 leaves index 1, now the following story; removing the
        // one at index 2 moves back to 1.
        index_ = std::min(index_, int(currentGroup().stories.size()) - 1);
        return true;
    }
    groups_.removeAt(group_);
    if (groups_.isEmpty()) return false;
    group_ = std::min(group_, int(groups_.size()) - 1);
    index_ = currentGroup().startIndex();
    return true;
}

void StoryCursor::replace(const Story& story) {
    if (groups_.isEmpty()) return;
    for (Story& s : groups_[group_].stories)
        if (s.id == story.id) s = story;
}

bool WheelStepper::add(double delta) {
    const qint64 now = now_();
    // The gap is counted from the latest delta, ignored ones included, so one long gesture makes
    // one step: 15, 15, 15 steps at 45, and the rest is dropped until a pause of 220 ms.
    if (!last_ || now - *last_ >= kGapMs) reset();
    last_ = now;
    if (fired_) return false;
    sum_ += delta;
    if (std::abs(sum_) < kThreshold) return false;
    fired_ = true;
    const int direction = sum_ > 0 ? 1 : -1;
    sum_ = 0;
    step_(direction);
    return true;
}

}  // namespace fenk::stories
