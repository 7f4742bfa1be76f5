/*
 * Builds a page of three mode rows and a text field, fills both from the back end and writes them
 * back together on Done. The unsaved state is mode_ and the field's text; the rows only mirror
 * mode_, which showMode() sets. Done can be pressed once loaded_ is set and while saving_ is not,
 * so refreshDone() has to follow a change to either. The page can be destroyed while load() or
 * save() waits, so both test an Alive guard before they touch members again.
 */
#include "ui/settings/nudge_settings_page.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/biz_api.h"
#include "im/session/im.h"
#include "ui/auth/auth_env.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/me/me_row.h"
#include "ui/settings/page_rows.h"
#include "ui/settings/settings_rows.h"
#include "ui/theme/theme.h"
#include "ui/widgets/common.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::settings {

using i18n::t;

NudgeSettingsPage::NudgeSettingsPage(QWidget* parent) : MePage(t("nudgeSettings.title"), parent) {
    setObjectName("nudgeSettingsPage");
    done_ = new QPushButton(t("common.done"), this);
    done_->setObjectName("nudge-done");
    done_->setProperty("variant", "text");
    addBarAction(done_);
    connect(done_, &QPushButton::clicked, this, [this] { launch(this, save()); });

    QVBoxLayout* col = column();
    col->addWidget(new SectionHeader(t("nudgeSettings.whoCan")));
    QList<QWidget*> rows;
    for (const auto& [value, key] : {std::pair{"all", "nudgeSettings.modeAll"},
                                     std::pair{"friends", "nudgeSettings.modeFriends"},
                                     std::pair{"off", "nudgeSettings.modeOff"}}) {
        auto* row = new SettingRow(QString("nudge-mode-") + value, t(key), {.end = RowEnd::check});
        row->setProperty("nudgeMode", QString(value));
        // A click flips a checkable row's own mark first; showMode() then sets the mark on all
        // three rows, so pressing the chosen row leaves it checked.
        connect(row, &QAbstractButton::clicked, this, [this, v = QString(value)] { showMode(v); });
        modeRows_ << row;
        rows << row;
    }
    col->addWidget(meRowGroup(rows));
    col->addWidget(new MeFoot(t("nudgeSettings.foot")));

    content_ = new QWidget;
    auto* content = new QVBoxLayout(content_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(new SectionHeader(t("nudgeSettings.contentTitle")));
    auto* box = new QWidget;
    box->setAttribute(Qt::WA_StyledBackground);
    box->setProperty("surface", "bg");
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(metrics::kListPaddingH, 10, metrics::kListPaddingH, 8);
    text_ = new QPlainTextEdit(box);
    text_->setObjectName("nudge-text");
    text_->setFrameShape(QFrame::NoFrame);
    // Three to five lines tall; the page below it does not stretch it.
    const int line = text_->fontMetrics().lineSpacing();
    text_->setMinimumHeight(line * 3 + 12);
    text_->setMaximumHeight(line * 5 + 12);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    counter_ = new QLabel(box);
    counter_->setProperty("role", "muted");
    counter_->setAlignment(Qt::AlignRight);
    boxLayout->addWidget(text_);
    boxLayout->addWidget(counter_);
    content->addWidget(box);
    content->addWidget(new MeFoot(t("nudgeSettings.contentFoot")));
    col->addWidget(content_);
    col->addSpacing(24);
    col->addStretch(1);

    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        QString s = text_->toPlainText();
        // QString::size() counts UTF-16 units: a paste that brings the text to 205 is cut to 200
        // and the counter reads 200/200. The blocker keeps setPlainText() from running this
        // handler again. That call also leaves the cursor at the start, hence the move to the end.
        if (s.size() > kMaxNudgeText) {
            s.truncate(kMaxNudgeText);
            const QSignalBlocker block(text_);
            text_->setPlainText(s);
            text_->moveCursor(QTextCursor::End);
        }
        counter_->setText(QStringLiteral("%1/%2").arg(s.size()).arg(kMaxNudgeText));
    });
    text_->setPlaceholderText(t("nudgeSettings.defaultPh"));
    counter_->setText(QStringLiteral("0/%1").arg(kMaxNudgeText));
    showMode(mode_);
    refreshDone();
    launch(this, load());
}

// setChecked() does not emit clicked, so this can run from a row's click without looping. A mode
// that matches no row leaves all rows unchecked.
void NudgeSettingsPage::showMode(const QString& mode) {
    mode_ = mode;
    for (SettingRow* row : modeRows_) row->setChecked(row->property("nudgeMode").toString() == mode);
    // Switching to "off" hides the field and keeps its text.
    content_->setVisible(mode != QLatin1String("off"));
}

void NudgeSettingsPage::refreshDone() {
    done_->setEnabled(loaded_ && !saving_);
}

QCoro::Task<> NudgeSettingsPage::load() {
    Alive alive(this);
    try {
        auto fetch = auth::im().biz().nudgePrefs();
        const api::NudgePrefs prefs = co_await fetch;
        if (!alive) co_return;
        showMode(prefs.mode);
        // This fires textChanged, so the counter follows and a stored text over the limit is cut
        // like a typed one.
        text_->setPlainText(prefs.text);
        defaultText_ = prefs.defaultText;
        text_->setPlaceholderText(defaultText_.isEmpty() ? t("nudgeSettings.defaultPh") : defaultText_);
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
    }
    // The catch block does not return, so the page may already be gone when the failure path
    // arrives here.
    if (!alive) co_return;
    loaded_ = true;
    refreshDone();
}

QCoro::Task<> NudgeSettingsPage::save() {
    // No await lies between this test and setting saving_, so a second press during a write
    // returns here and sends nothing.
    if (!loaded_ || saving_) co_return;
    saving_ = true;
    refreshDone();
    Alive alive(this);
    bool saved = false;
    try {
        // A text of spaces alone is sent as an empty string.
        auto put = auth::im().biz().putNudgePrefs(mode_, text_->toPlainText().trimmed());
        co_await put;
        saved = true;
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
    }
    if (!alive) co_return;
    saving_ = false;
    refreshDone();
    // After a failed write the page stays open with its text and with Done enabled, so the user
    // can try again.
    if (!saved) co_return;
    common::toast(this, t("common.saved"));
    finish();
}

}  // namespace fenk::ui::settings

#include "moc_nudge_settings_page.cpp"
