#include "backend/request_log.h"

#include <stdexcept>

namespace fenk::backend {

void RequestLog::append(const HttpRequest& request) {
    if (keeping_) {
        // What was asked, not what it holds: a kept upload body or count of
        // uploads under way would otherwise outlive its request.
        HttpRequest kept = request;
        kept.bodyFile.reset();
        kept.ticket.reset();
        entries_.append(std::move(kept));
    }
    emit recorded(request);
}

const HttpRequest& RequestLog::last() const {
    if (entries_.isEmpty()) throw std::out_of_range("no request recorded");
    return entries_.last();
}

QList<HttpRequest> RequestLog::matching(const QString& path, const QByteArray& method) const {
    QList<HttpRequest> out;
    for (const HttpRequest& r : entries_)
        if (r.path() == path && (method.isEmpty() || r.method == method)) out << r;
    return out;
}

QList<HttpRequest> RequestLog::take() {
    QList<HttpRequest> out;
    out.swap(entries_);
    return out;
}

}  // namespace fenk::backend
