#pragma once
// Every request the local back end received, in arrival order, whether or not
// a route answered it.
#include "backend/http_types.h"

#include <QObject>

namespace fenk::backend {

class RequestLog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void append(const HttpRequest& request);
    void clear() { entries_.clear(); }
    // A program keeps no log (only the signal is told).
    void setKeeping(bool keep) { keeping_ = keep; }

    const QList<HttpRequest>& all() const { return entries_; }
    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    // The newest request; throws std::out_of_range when there is none.
    const HttpRequest& last() const;
    // Requests whose decoded path equals path (any method when method is empty).
    QList<HttpRequest> matching(const QString& path, const QByteArray& method = {}) const;
    // Returns everything recorded so far and starts a fresh log.
    QList<HttpRequest> take();

signals:
    void recorded(const fenk::backend::HttpRequest& request);

private:
    QList<HttpRequest> entries_;
    bool keeping_ = true;
};

}  // namespace fenk::backend
