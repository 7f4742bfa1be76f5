#pragma once
// The other devices the account is signed in on, with their platform and
// when they were last active; signs one, or all of them, out.
#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>

#include <functional>
#include <optional>

#include "api/records/user_records.h"
#include "ui/me/me_page.h"
#include "ui/widgets/common.h"
#include "util/json.h"

namespace fenk::ui::me {

class DevicesPage : public MePage {
    Q_OBJECT
public:
    explicit DevicesPage(QWidget* parent = nullptr);

    bool loading() const { return loading_; }
    const QList<api::DeviceInfo>& devices() const { return devices_; }
    QCoro::Task<> load();
    QCoro::Task<> kick(api::DeviceInfo device);
    QCoro::Task<> kickOthers();

    // The row title of a platform name as the back end gives it.
    static QString nameOf(const QString& platform);
    // "today 09:05", "3 days ago" or "2024/3/5" for a last sign-in, seen at now.
    static QString whenText(const std::optional<QDateTime>& time, const QDateTime& now);

private:
    QString me() const;
    void build();
    // Asks, runs the sign-out call, reports done and reloads; a failure is
    // reported and keeps the list.
    QCoro::Task<> signOut(QString title, common::ConfirmOptions ask,
                          std::function<QCoro::Task<Json>()> call, QString done);

    QList<api::DeviceInfo> devices_;
    bool loading_ = true;
    quint64 generation_ = 0;
};

}  // namespace fenk::ui::me
