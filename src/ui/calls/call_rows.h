#pragma once
// A friend's call rows on the profile: voice call, video call, and the
// ringtone of their calls (its current choice as the row's value).
#include <qcoro/qcorotask.h>
#include <QWidget>

#include <functional>
#include <optional>

namespace fenk::calls {
class RingtonePrefs;
}

namespace fenk::ui::settings {
class MeRow;
}

namespace fenk::ui::calls {

class CallRows : public QWidget {
    Q_OBJECT
public:
    using Start = std::function<QCoro::Task<std::optional<QString>>(QString peer, QString kind)>;
    CallRows(QString userID, fenk::calls::RingtonePrefs& prefs, Start start, QWidget* parent = nullptr);
    void refreshTone();

private:
    QCoro::Task<> call(QString kind);
    QCoro::Task<> pickTone();

    QString userID_;
    fenk::calls::RingtonePrefs& prefs_;
    Start start_;
    settings::MeRow* tone_ = nullptr;
};

}  // namespace fenk::ui::calls
