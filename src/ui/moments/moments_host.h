#pragma once
// What the post tiles of one screen share with its comment bar: the post
// whose like/comment popup is open (one at a time) and what the comment bar
// writes to (none hides the bar).
#include "im/moments/moment_records.h"
#include "util/observable.h"

#include <QObject>

namespace fenk::ui::moments {

using fenk::moments::MomentComment;
using fenk::moments::MomentPost;

struct CommentTarget {
    MomentPost post{};
    std::optional<MomentComment> replyTo{};
    quint64 serial = 0;  // every tap makes a new target
    bool operator==(const CommentTarget& other) const { return serial == other.serial; }
    static CommentTarget make(const MomentPost& post, std::optional<MomentComment> replyTo = {});
};

class MomentsHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Observable<std::optional<QString>> menuFor;
    Observable<std::optional<CommentTarget>> target;
};

}  // namespace fenk::ui::moments
