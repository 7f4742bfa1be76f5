#pragma once
// The moments section of a user's profile: a row to the album with the two
// latest pictures (or the latest text), and for a friend the friend's tags and
// the two switches about that friend.
#include <QWidget>

namespace fenk::ui::settings {
class SettingRow;
}

namespace fenk::ui::moments {

class ProfileMoments : public QWidget {
    Q_OBJECT
public:
    ProfileMoments(QString userID, bool isFriend, QWidget* parent = nullptr);
    const QStringList& thumbs() const { return thumbs_; }
    const QString& latestText() const { return latest_; }
    QWidget* albumRow() const { return album_; }
    settings::SettingRow* hideFromRow() const { return hideFrom_; }
    settings::SettingRow* hideThemRow() const { return hideThem_; }

signals:
    void loaded();

private:
    void refresh();
    void toggle(bool hideFrom, bool on);

    QString userID_;
    QStringList thumbs_;
    QString latest_;
    QWidget* album_;
    settings::SettingRow* tags_ = nullptr;
    settings::SettingRow* hideFrom_ = nullptr;
    settings::SettingRow* hideThem_ = nullptr;
};

}  // namespace fenk::ui::moments
