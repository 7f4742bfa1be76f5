#pragma once
// The ringtone picker: the tone of all calls, or one friend's own tone (with
// a "default" row that goes back to the tone of all calls). A tap saves the
// choice and plays the tone once; closing the page silences it.
#include "ui/me/me_page.h"

#include <QHash>

namespace fenk::calls {
class RingtonePrefs;
}

namespace fenk::ui::settings {
class MeRow;
}

namespace fenk::ui::calls {

namespace ringtone_page {
// "call.ringtone.default" for "", else the tone's name.
QString toneLabel(const QString& id);
}  // namespace ringtone_page

class RingtonePage : public me::MePage {
    Q_OBJECT
public:
    // friendID: empty for the tone of all calls.
    RingtonePage(fenk::calls::RingtonePrefs& prefs, QString friendID = {}, QWidget* parent = nullptr);
    ~RingtonePage() override;

    QString selected() const { return selected_; }
    void choose(const QString& id);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void mark();

    fenk::calls::RingtonePrefs& prefs_;
    QString friendID_;
    QString selected_;
    QHash<QString, settings::MeRow*> rows_;
};

}  // namespace fenk::ui::calls
