/*
 * Lists the keyboard shortcuts and lets the user record new ones. The page holds no shortcut
 * state: rebuild reads DesktopKeys, and changes made there come back through its observers and
 * rebuild the column. A click starts a coroutine that opens a ShortcutRecorder in a dialog, waits
 * for a combo, checks it and hands it to DesktopKeys. The screenshot key takes a longer path,
 * since it is paused while recording and its registration can fail. The page may close during a
 * wait, so the coroutines test Alive before touching it again.
 */
#include "ui/settings/shortcut_settings_page.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/desktop_keys.h"
#include "desktop/shortcut_rules.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/me/me_row.h"
#include "ui/settings/page_rows.h"
#include "ui/settings/settings_rows.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/tokens.h"
#include "ui/widgets/common.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::settings {

using i18n::t;
using shortcuts::ShortcutAction;

namespace {

// Sets the order of the editable rows; an action left out of this list gets no row.
constexpr ShortcutAction kShortcutActionOrder[] = {ShortcutAction::search, ShortcutAction::prev,
                                                   ShortcutAction::next,   ShortcutAction::close,
                                                   ShortcutAction::newChat, ShortcutAction::settings};

// A fixed shortcut has a muted chip, and rebuild connects no click handler to its row.
SettingRow* shortcutRow(const QString& key, const QString& title, const QString& chip, bool fixed) {
    return new SettingRow(key, title, {.end = RowEnd::chip, .endText = chip, .mutedChip = fixed});
}

}  // namespace

ShortcutRecorder::ShortcutRecorder(const QString& what, QWidget* parent) : QWidget(parent) {
    setObjectName("shortcutRecorder");
    setFocusPolicy(Qt::StrongFocus);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 18);
    col->setSpacing(0);
    auto* title = new QLabel(t("app.me.shortcutSettingsPage.setTitle", {{"what", what}}), this);
    title->setFont(uiFont(17, 600));
    col->addWidget(title);
    col->addSpacing(6);
    auto* hint = new QLabel(t("app.me.shortcutSettingsPage.pressNew"), this);
    hint->setProperty("role", "muted");
    col->addWidget(hint);
    col->addSpacing(16);
    shown_ = new QLabel(QStringLiteral("…"), this);
    shown_->setObjectName("recordedCombo");
    shown_->setAlignment(Qt::AlignCenter);
    shown_->setFont(uiFont(22, 600));
    shown_->setAttribute(Qt::WA_StyledBackground);
    // The colour is written into the style sheet, so a theme change has to set the sheet again; a
    // repaint would keep the old fill.
    themes().changed.bind(shown_, [this](const quint64&) {
        shown_->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px; padding: 14px 0;")
                                  .arg(TgX::tg(this).fill.name()));
    });
    col->addWidget(shown_);
    col->addSpacing(18);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t("common.cancel"), this);
    cancel->setObjectName("recorder-cancel");
    // Neither button may take the focus: key presses must keep reaching the recorder, and Space
    // must not press a button.
    cancel->setFocusPolicy(Qt::NoFocus);
    save_ = new QPushButton(t("common.save"), this);
    save_->setObjectName("recorder-save");
    save_->setProperty("variant", "primary");
    save_->setFocusPolicy(Qt::NoFocus);
    save_->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    col->addLayout(buttons);
    // An empty std::any carries no combo, which callers treat as a cancel.
    connect(cancel, &QPushButton::clicked, this, [this] { closeModal(this, std::any{}); });
    connect(save_, &QPushButton::clicked, this, [this] {
        if (combo_) closeModal(this, *combo_);
    });
}

// Each full combo replaces the one before, so the last one pressed is what Save returns. Pressing
// a lone modifier afterwards leaves the recorded combo and the Save button as they were.
void ShortcutRecorder::record(int key, Qt::KeyboardModifiers modifiers) {
    const auto combo = shortcuts::comboOf(key, modifiers.testFlag(Qt::AltModifier), modifiers.testFlag(Qt::ControlModifier),
                                          modifiers.testFlag(Qt::MetaModifier), modifiers.testFlag(Qt::ShiftModifier));
    if (!combo) return;  // a lone modifier
    combo_ = combo;
    shown_->setText(shortcuts::comboLabel(*combo));
    save_->setEnabled(true);
}

bool ShortcutRecorder::event(QEvent* e) {
    // Every key is the recorder's: no shortcut, no Escape, no Enter acts meanwhile.
    if (e->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary KeyPress, handled below,
        // instead of triggering a matching shortcut.
        e->accept();
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        record(k->key(), k->modifiers());
        // Returning before QWidget::event also keeps Tab from moving the focus, so it can be
        // recorded like other keys.
        return true;
    }
    if (e->type() == QEvent::KeyRelease) return true;
    return QWidget::event(e);
}

void ShortcutRecorder::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Key events go to the focused widget, so without this the dialog would open but record
    // nothing until clicked.
    setFocus(Qt::OtherFocusReason);
}

ShortcutSettingsPage::ShortcutSettingsPage(QWidget* parent) : MePage(t("settings.shortcuts"), parent) {
    setObjectName("shortcutSettingsPage");
    // The constructor never calls rebuild directly; the first fill relies on bind running its
    // callback straight away.
    DesktopKeys::bindings().bind(this, [this](const shortcuts::Bindings&) { rebuild(); });
    DesktopKeys::screenshot().watch(this, [this](const QString&) { rebuild(); });
    DesktopKeys::screenshotOk().watch(this, [this](const bool&) { rebuild(); });
}

// Replaces every row, so pointers to rows must not be kept across a change of bindings.
void ShortcutSettingsPage::rebuild() {
    clearColumn();
    QVBoxLayout* col = column();
    col->addWidget(new SectionHeader(t("components.tabBar.chats")));
    const shortcuts::Bindings& bindings = DesktopKeys::bindings().get();
    const auto labels = shortcuts::actionLabels();
    QList<QWidget*> rows;
    for (ShortcutAction action : kShortcutActionOrder) {
        // An action may have no entry, and end() must not be dereferenced.
        const auto it = bindings.find(action);
        auto* row = shortcutRow("shortcut-" + shortcuts::storedKey(action), labels.value(action),
                                shortcuts::comboLabel(it != bindings.end() ? it->second : QString()), false);
        // The coroutine is tied to the page, not to the row, because a rebuild can remove the row
        // while the dialog is open.
        connect(row, &QAbstractButton::clicked, this, [this, action] { launch(this, rebind(int(action))); });
        rows << row;
    }
    rows << shortcutRow("shortcut-nth", t("app.me.shortcutSettingsPage.openNth"),
                        shortcuts::comboLabel("Mod+1") + QStringLiteral(" … 9"), true);
    rows << shortcutRow("shortcut-edit-last", t("app.me.shortcutSettingsPage.editLast"),
                        t("app.me.shortcutSettingsPage.editLastKey"), true);
    rows << shortcutRow("shortcut-newline", t("app.me.shortcutSettingsPage.newline"),
                        shortcuts::comboLabel("Shift+Enter"), true);
    col->addWidget(meRowGroup(rows));

    col->addWidget(new SectionHeader(t("app.me.shortcutSettingsPage.screenshotHeader")));
    // The title also reports the state: when screenshotOk is false, the row switches to the
    // "taken" wording.
    auto* shot = shortcutRow("shortcut-screenshot",
                             t(DesktopKeys::screenshotOk().get() ? "components.shortcutSettings.screenshot"
                                                                 : "app.me.shortcutSettingsPage.screenshotTaken"),
                             shortcuts::comboLabel(DesktopKeys::screenshot().get()), false);
    connect(shot, &QAbstractButton::clicked, this, [this] { launch(this, rebindHotKey()); });
    col->addWidget(meRowGroup({shot}));
    col->addSpacing(12);
    auto* reset = new QPushButton(t("components.shortcutSettings.resetDefault"));
    reset->setObjectName("shortcut-reset");
    reset->setProperty("variant", "text");
    // The explicit this-> is needed because the local button named reset hides the method.
    connect(reset, &QPushButton::clicked, this, [this] { launch(this, this->reset()); });
    col->addWidget(reset, 0, Qt::AlignHCenter);
    col->addSpacing(24);
    col->addStretch(1);
}

// Shows the recorder and gives its combo, or nothing on cancel. With global set, the screenshot
// key is paused first, so that pressing its current combo can be recorded instead of firing.
QCoro::Task<std::optional<QString>> ShortcutSettingsPage::record(QString what, bool global) {
    Alive alive(this);
    std::optional<QString> combo;
    if (global) {
        QCoro::Task<> pausing = DesktopKeys::pauseScreenshot(true);
        co_await std::move(pausing);
    }
    // The page may have closed while the screenshot key paused: no dialog over it then.
    if (alive) {
        QCoro::Task<std::optional<QString>> asking = showDialog<QString>(this, new ShortcutRecorder(what));
        combo = co_await std::move(asking);
    }
    // Not guarded by alive: this uses only DesktopKeys, and skipping it after the page has closed
    // would leave the key paused.
    if (global) {
        QCoro::Task<> resuming = DesktopKeys::pauseScreenshot(false);
        co_await std::move(resuming);
    }
    co_return combo;
}

QCoro::Task<> ShortcutSettingsPage::rebind(int action) {
    Alive alive(this);
    const QString label = shortcuts::actionLabels().value(ShortcutAction(action));
    QCoro::Task<std::optional<QString>> recording = record(label, false);
    const std::optional<QString> combo = co_await std::move(recording);
    // Both tests come before any use of the page: no combo means a cancel, and a dead page must
    // not be touched.
    if (!combo || !alive) co_return;
    applyBinding(action, *combo);
}

// A combo already in use is refused with a toast naming its user, and the old binding stays. On
// success the row is refreshed through the bindings observer, not from here.
void ShortcutSettingsPage::applyBinding(int action, const QString& combo) {
    const auto conflict = shortcuts::bindingConflict(ShortcutAction(action), combo, DesktopKeys::bindings().get());
    if (conflict) {
        common::toast(this, t("app.me.shortcutSettingsPage.usedFor",
                              {{"combo", shortcuts::comboLabel(combo)}, {"name", *conflict}}));
        return;
    }
    DesktopKeys::setBinding(ShortcutAction(action), combo);
}

QCoro::Task<> ShortcutSettingsPage::rebindHotKey() {
    Alive alive(this);
    QCoro::Task<std::optional<QString>> recording = record(t("components.shortcutSettings.screenshot"), true);
    const std::optional<QString> combo = co_await std::move(recording);
    if (!combo || !alive) co_return;
    QCoro::Task<> applying = applyHotKey(*combo);
    co_await std::move(applying);
}

// The combo is checked before registration is tried, so an unacceptable one never reaches
// DesktopKeys. It is taken by value because the failure message needs it after the wait.
QCoro::Task<> ShortcutSettingsPage::applyHotKey(QString combo) {
    if (!shortcuts::hotKeyAcceptable(combo)) {
        common::toast(this, t("app.me.shortcutSettingsPage.needModWin"));
        co_return;
    }
    Alive alive(this);
    QCoro::Task<bool> registering = DesktopKeys::setScreenshot(combo);
    const bool ok = co_await std::move(registering);
    // A failed registration is reported only if the page still exists.
    if (!ok && alive)
        common::toast(this, t("app.me.shortcutSettingsPage.takenBySystem", {{"combo", shortcuts::comboLabel(combo)}}));
}

// Restores the in-app bindings at once, then waits for the default screenshot key to register.
// Nothing of the page is used after the wait, so no Alive is needed.
QCoro::Task<> ShortcutSettingsPage::reset() {
    DesktopKeys::resetBindings();
    QCoro::Task<bool> registering = DesktopKeys::setScreenshot(QString::fromLatin1(DesktopKeys::kDefaultScreenshot));
    co_await std::move(registering);
}

}  // namespace fenk::ui::settings

#include "moc_shortcut_settings_page.cpp"
