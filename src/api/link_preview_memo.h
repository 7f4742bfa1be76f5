#pragma once
// The process-wide memo of link previews: the newest 300 URLs, each with its
// pending or finished result, so one URL is asked for once while it stays.
#include "api/records/misc_records.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <deque>
#include <optional>

namespace fenk::api {

class LinkPreviewMemo {
public:
    using Result = QFuture<std::optional<LinkPreview>>;
    static constexpr int kCapacity = 300;

    static LinkPreviewMemo& I();
    std::optional<Result> find(const QString& url) const;
    // Stores the result as the newest entry; the oldest goes beyond the capacity.
    void put(const QString& url, Result result);

private:
    QHash<QString, Result> byUrl_;
    std::deque<QString> order_;  // oldest first
};

}  // namespace fenk::api
