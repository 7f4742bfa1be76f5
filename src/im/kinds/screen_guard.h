#pragma once
// Screenshot hooks of burn chats: the screenshot event stream, the holders
// that want capture blocked, and the throttle of screenshot tips.
#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>

namespace fenk {

// Raised by a platform hook when the user takes a screenshot; nothing on the
// desktop feeds it yet.
class ScreenshotWatch : public QObject {
    Q_OBJECT
public:
    static ScreenshotWatch& I();
signals:
    void taken();
};

// Objects that want screen capture blocked while they are held.
class SecureScreen {
public:
    static void hold(const void* holder, bool on);
    static bool held();
    static int holders();
};

// At most one screenshot tip per key every 3 s.
class ShotThrottle {
public:
    explicit ShotThrottle(std::function<qint64()> now = {});
    bool allow(const QString& key);
    static ShotThrottle& I();

private:
    std::function<qint64()> now_;
    QHash<QString, qint64> last_;
};

}  // namespace fenk
