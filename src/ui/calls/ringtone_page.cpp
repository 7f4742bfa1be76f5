/*
 * Builds one row per tone and keeps a check mark on the chosen one. An empty friendID_ makes the
 * page read and write the tone of all calls, otherwise that friend's; an empty tone id stands for
 * the default row, which only a friend's page has. The sound goes through the shared Ringer, so
 * both hiding and destroying the page stop it.
 */
#include "ui/calls/ringtone_page.h"

#include "calls/ringtone_prefs.h"
#include "calls/ringtones.h"
#include "services/i18n.h"
#include "ui/settings/settings_rows.h"
#include "ui/theme/theme_controller.h"

#include <QLabel>
#include <QVBoxLayout>

namespace fenk::ui::calls {

using fenk::calls::Ringer;
namespace ringtones = fenk::calls::ringtones;

namespace ringtone_page {
// The text key is built from the id, so each id in toneIDs() needs a matching "call.ringtone."
// text.
QString toneLabel(const QString& id) {
    return id.isEmpty() ? i18n::t("call.ringtone.default") : i18n::t(QStringLiteral("call.ringtone.") + id);
}
}  // namespace ringtone_page

RingtonePage::RingtonePage(fenk::calls::RingtonePrefs& prefs, QString friendID, QWidget* parent)
    : MePage(i18n::t("call.ringtone.title"), parent), prefs_(prefs), friendID_(std::move(friendID)) {
    setObjectName(QStringLiteral("ringtonePage"));
    selected_ = friendID_.isEmpty() ? prefs_.global() : prefs_.friendTone(friendID_);
    QList<QWidget*> rows;
    auto addRow = [&](const QString& id) {
        const QString key = QStringLiteral("tone-") + (id.isEmpty() ? QStringLiteral("default") : id);
        auto* row = new settings::MeRow(key, settings::SettingsIcon::volume, ringtone_page::toneLabel(id), {},
                                        [this, id] { choose(id); });
        row->setObjectName(key);
        rows_.insert(id, row);
        rows << row;
    };
    column()->addSpacing(12);
    if (!friendID_.isEmpty()) {
        column()->addWidget(new settings::MeFoot(i18n::t("call.ringtone.friendHint")));
        addRow(QString());
    }
    for (const QString& id : ringtones::toneIDs()) addRow(id);
    column()->addWidget(settings::meRowGroup(rows));
    column()->addWidget(new settings::MeFoot(i18n::t("call.ringtone.preview")));
    column()->addStretch(1);
    mark();
}

RingtonePage::~RingtonePage() {
    Ringer::I().stop();
}

void RingtonePage::hideEvent(QHideEvent* event) {
    Ringer::I().stop();
    MePage::hideEvent(event);
}

// selected_ is set first because mark() reads it. The default row has no tone of its own to play,
// so choosing it just silences the one playing.
void RingtonePage::choose(const QString& id) {
    selected_ = id;
    mark();
    if (friendID_.isEmpty()) prefs_.setGlobal(id);
    else prefs_.setFriend(friendID_, id);
    if (id.isEmpty()) Ringer::I().stop();
    else Ringer::I().play(id, false);
}

// Goes over all rows, so the earlier check is removed in the same pass. The accent colour is read
// when the mark is made.
void RingtonePage::mark() {
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        if (it.key() != selected_) {
            it.value()->setBadge(nullptr);
            continue;
        }
        auto* check = new QLabel(QStringLiteral("✓"));
        check->setObjectName(QStringLiteral("tone-check"));
        check->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 600;")
                                 .arg(TgX::tg(this).accent.name()));
        it.value()->setBadge(check);
    }
}

}  // namespace fenk::ui::calls

#include "moc_ringtone_page.cpp"
