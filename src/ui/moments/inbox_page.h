#pragma once
// The interaction inbox: likes, replies, mentions and story comments on the
// user's moments, newest first, each with a preview of the post concerned.
// Opening it marks it read. Pages go by the time of the last note shown; the
// back end reads that time inclusively, so notes sharing the boundary
// millisecond are never lost, and a note seen twice is shown once.
#include "im/moments/moment_records.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

namespace fenk::ui::moments {

class InboxList;

class InboxPage : public Page {
    Q_OBJECT
public:
    static constexpr int kPage = 20;
    explicit InboxPage(QWidget* parent = nullptr);

    const QList<fenk::moments::MomentNote>& notes() const { return notes_; }
    bool loading() const { return loading_; }
    bool done() const { return done_; }
    const std::optional<QString>& error() const { return error_; }
    InboxList* list() const { return list_; }

    QCoro::Task<> load(bool more = false);

signals:
    void changed();

private:
    friend class InboxList;
    QList<fenk::moments::MomentNote> notes_;
    bool loading_ = false, done_ = false;
    std::optional<QString> error_{};
    InboxList* list_;
};

// What a post lookup of the inbox ended with.
enum class Lookup { pending, found, gone, failed };

}  // namespace fenk::ui::moments
