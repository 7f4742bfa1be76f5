#pragma once
// Pages through message hits that the back end finds (search inside a chat,
// shared-media tabs). Answers of an earlier query are dropped by generation.
#include "api/records/msg_page.h"

#include <qcoro/qcorotask.h>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace fenk {

class MsgPager : public QObject {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<MsgPage>(qint64 cursor)>;

    explicit MsgPager(Fetch fetch, int want = 20, QObject* parent = nullptr);

    const QList<imsdk::ImMessage>& hits() const { return hits_; }
    qint64 cursor() const { return cursor_; }
    bool loaded() const { return loaded_; }
    bool loading() const { return loading_; }
    bool error() const { return error_; }
    bool done() const { return done_; }
    int index() const { return index_; }
    int want() const { return want_; }

    // Loads up to `want` further hits; joins a load already running.
    QCoro::Task<> more();
    void restart(Fetch fetch);  // a new query
    void clear();
    void select(int i);
    std::optional<imsdk::ImMessage> newer();
    QCoro::Task<std::optional<imsdk::ImMessage>> older();
    QString label() const;
    bool empty() const { return loaded_ && done_ && hits_.isEmpty(); }
    void dispose();

signals:
    void changed();
    void loadFinished();  // internal: wakes callers joining a running load

private:
    struct Running {
        bool finished = false;
    };
    QCoro::Task<> load();
    void notify();

    Fetch fetch_;
    int want_;
    QList<imsdk::ImMessage> hits_;
    qint64 cursor_ = 0;
    quint64 gen_ = 0;
    bool loaded_ = false, loading_ = false, error_ = false, done_ = false;
    bool disposed_ = false;
    int index_ = -1;
    std::shared_ptr<Running> more_;  // the load in progress
};

}  // namespace fenk
