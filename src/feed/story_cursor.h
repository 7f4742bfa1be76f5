#pragma once
// The story viewer's position in its groups (one user's stories each), and
// the stepper that turns a wheel or trackpad gesture into one step.
#include "feed/story_records.h"

#include <functional>
#include <optional>

namespace fenk::stories {

class StoryCursor {
public:
    // Without a start index: the group's first unseen story (0 when all seen).
    StoryCursor(QList<StoryGroup> groups, int group, std::optional<int> start = std::nullopt);

    QList<StoryGroup>& groups() { return groups_; }
    const QList<StoryGroup>& groups() const { return groups_; }
    int group() const { return group_; }
    int index() const { return index_; }
    bool valid() const;
    const Story& current() const;
    const StoryGroup& currentGroup() const { return groups_[group_]; }

    // Next story, else the next group's first unseen one; false at the end.
    bool next();
    // Previous story, else the previous group's last one; false at the start.
    bool prev();
    // Moves to group g (valid) at its first story.
    void moveTo(int g, int index = 0);
    // Drops every story with that id from the current group (a group left
    // empty goes); false when no group is left.
    bool remove(const QString& storyID);
    // Puts story in place of the one with its id in the current group.
    void replace(const Story& story);

private:
    QList<StoryGroup> groups_;
    int group_ = 0, index_ = 0;
};

class WheelStepper {
public:
    static constexpr double kThreshold = 40;
    static constexpr qint64 kGapMs = 220;
    WheelStepper(std::function<void(int)> step, std::function<qint64()> now)
        : step_(std::move(step)), now_(std::move(now)) {}
    // True when this delta made a step (+1 for a positive sum).
    bool add(double delta);
    void reset() {
        sum_ = 0;
        fired_ = false;
    }

private:
    std::function<void(int)> step_;
    std::function<qint64()> now_;
    double sum_ = 0;
    std::optional<qint64> last_;
    bool fired_ = false;
};

}  // namespace fenk::stories
