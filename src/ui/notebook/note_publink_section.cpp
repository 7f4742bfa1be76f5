/*
 * Holds the state of one note's public link and the controls that change it. The constructor
 * starts load(), which fetches a NotePublink record into state_, and rebuild() then makes the rows
 * from that record. A tap goes through a question such as askExpiry() to put(), or to run()
 * directly, and the record that the request returns replaces the old one. busy_ lets one change
 * through at a time, and since rebuild() discards the widgets each time, whatever must last
 * belongs in state_ or busy_, not in a row. The coroutines test an Alive guard after an await
 * before they touch the section again.
 */
#include "ui/notebook/note_publink_section.h"

#include "notes/book/note_access.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/kit/switch.h"
#include "ui/notebook/notebook_env.h"
#include "ui/settings/settings_rows.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "ui/widgets/small_views.h"
#include "util/detach.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace fenk::ui::notebook {

using fenk::notes::NotePublink;
using fenk::notes::book_requests::PublinkExpiry;
using i18n::t;
namespace book = fenk::notes::book_requests;
using settings::MeRow;
using settings::MeRowParts;
using settings::SettingsIcon;

namespace {

// Alpha comes first in this form, so half-transparent black gives "#80000000". The plain colour
// name would lose the alpha.
QString colorCss(const QColor& c) { return c.name(QColor::HexArgb); }

// The label has no parent yet; the layout it is added to gives it one, and with it an owner.
QLabel* smallText(const QString& text, const QColor& color, int px) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(colorCss(color)).arg(px));
    return l;
}

// A title, its hint under it, and a switch at the right.
QWidget* switchRow(const QString& title, const QString& hint, Switch* toggle) {
    const Tg& tg = TgX::tg();
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(16, 8, 16, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(smallText(title, tg.textMain, 15));
    // Without a hint no label is made, so the row keeps no blank line under its title.
    if (!hint.isEmpty()) texts->addWidget(smallText(hint, tg.textMuted, 12));
    row->addLayout(texts, 1);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    return w;
}

// One row of the expiry sheet: value is what the sheet closes with, name ends the row's object
// name and stays the same in any language, label is the translation key.
struct ExpiryChoice {
    PublinkExpiry value;
    const char* name;
    const char* label;
};
// The order here is the order of the rows in the sheet.
constexpr ExpiryChoice kExpiries[] = {{PublinkExpiry::never, "never", "notePublink.never"},
                                      {PublinkExpiry::day1, "day1", "notePublink.day1"},
                                      {PublinkExpiry::day7, "day7", "notePublink.day7"},
                                      {PublinkExpiry::day30, "day30", "notePublink.day30"}};

}  // namespace

QString publinkExpiryText(const std::optional<QDateTime>& expiresAt, const QDateTime& now) {
    if (!expiresAt) return t("notePublink.never");
    // The exact moment of expiry already counts as expired.
    if (*expiresAt <= now) return t("notePublink.expired");
    // Both years are compared in local time. An expiry at 23:30 UTC on 31 December is 00:30 on 1
    // January at UTC+1, so there it belongs to the new year and shows the year until local time
    // gets there too.
    const QDateTime local = expiresAt->toLocalTime();
    const QString format = local.date().year() == now.toLocalTime().date().year() ? QStringLiteral("MM-dd HH:mm")
                                                                                  : QStringLiteral("yyyy-MM-dd HH:mm");
    return t("notePublink.until", {{"time", local.toString(format)}});
}

NotePublinkSection::NotePublinkSection(QString noteID, QWidget* parent) : QWidget(parent), noteID_(std::move(noteID)) {
    setObjectName(QStringLiteral("publink-section"));
    box_ = new QVBoxLayout(this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(0);
    // A constructor cannot await, so the load runs detached and the section stays empty until the
    // answer is in.
    fenk::detach(load(), "publink load");
}

// A failed load leaves state_ unset and sends no signal. busy_ is not touched here, as there are
// no controls to disable before the first record.
QCoro::Task<> NotePublinkSection::load() {
    Alive alive(this);
    try {
        auto loading = book::notePublink(notebookBiz(), noteID_);
        NotePublink link = co_await std::move(loading);
        // The section may have been destroyed during the await; from here on its members can be
        // used only if it still lives.
        if (!alive) co_return;
        state_ = std::move(link);
        rebuild();
        // Sent last, so a listener that reads state() or looks at the rows finds the new ones.
        emit stateChanged();
    } catch (...) {
        // A section that cannot load stays empty.
    }
}

// Carries out one change from start to end. A call made while another change is under way returns
// without a request or a toast. The request is taken by value, so it stays alive in this coroutine
// across the await.
QCoro::Task<> NotePublinkSection::run(std::function<QCoro::Task<NotePublink>()> request, QString done) {
    if (busy_) co_return;
    Alive alive(this);
    // Set before rebuild(), which reads it to make the new controls disabled while the request
    // runs.
    busy_ = true;
    rebuild();
    try {
        auto running = request();
        NotePublink link = co_await std::move(running);
        if (!alive) co_return;
        // The answer replaces the whole record, so the rows show what the request returned and not
        // what was clicked.
        state_ = std::move(link);
        if (!done.isEmpty()) common::toast(this, done);
    } catch (const std::exception& e) {
        // state_ is still the old record here, so the rebuild below turns a clicked switch back to
        // where it was.
        if (alive) common::toast(this, common::errText(e));
    }
    if (!alive) co_return;
    // Cleared before rebuild(), otherwise the fresh controls would come out disabled.
    busy_ = false;
    rebuild();
    emit stateChanged();
}

// An expiry or password left as nullopt means the caller has nothing to say about it. That differs
// from PublinkExpiry::never and from an empty password, which are values of their own.
QCoro::Task<> NotePublinkSection::put(bool on, std::optional<PublinkExpiry> expiry, std::optional<QString> password,
                                      std::optional<bool> showAuthor) {
    // The author flag is sent with each change, so it has to be filled in. If the author is hidden
    // and only the expiry changes, false is sent again; before the first record it is true.
    const bool author = showAuthor.value_or(state_ ? state_->showAuthor : true);
    const QString id = noteID_;
    // The closure holds copies and not the section. The empty toast text passed after it keeps a
    // successful change silent, as the rebuilt rows show the result.
    auto running = run(
        [id, on, expiry, password, author] {
            return book::putNotePublink(notebookBiz(), id, expiry, on, password, author);
        },
        {});
    co_await std::move(running);
}

// Makes the rows anew from state_ and busy_. No record gives nothing, and sharing switched off
// gives a single notice row. Someone who cannot manage the link sees the heading and address while
// it is on, and nothing while it is off. A manager sees the heading and switch while it is off,
// and the other rows once it is on.
void NotePublinkSection::rebuild() {
    while (QLayoutItem* item = box_->takeAt(0)) {
        // Hidden at once: the old rows linger until deleted.
        if (item->widget()) {
            item->widget()->hide();
            // Deleted later because a click on a switch leads through put() and run() into this
            // very call, while that switch is still sending its signal.
            item->widget()->deleteLater();
        }
        // takeAt() hands over the layout item but not its widget, so the two are disposed of
        // separately.
        delete item;
    }
    if (!state_) return;
    const NotePublink& s = *state_;
    const Tg& tg = TgX::tg(this);
    // Tested first, so it wins even over a link that is on and a user who may manage it.
    if (s.shareOff) {
        box_->addWidget(new MeRow(QStringLiteral("publink-share-off"), SettingsIcon::link, t("notePublink.title"),
                                  MeRowParts{.sub = t("noteShare.shareOff")}));
        return;
    }
    if (!s.canManage && !s.on) return;
    auto* head = new SectionHeader(t("notePublink.title"));
    head->setContentsMargins(16, 14, 16, 4);
    box_->addWidget(head);
    if (s.canManage) {
        auto* on = new Switch;
        on->setObjectName(QStringLiteral("publink-on"));
        on->setCheckable(true);
        on->setChecked(s.on);
        on->setEnabled(!busy_);
        // clicked comes from the user's action, not from setChecked(), so showing a state never
        // sends a request.
        connect(on, &QAbstractButton::clicked, this, [this](bool v) {
            // Switching on names an expiry, never; switching off sends none.
            fenk::detach(put(v, v ? std::optional(PublinkExpiry::never) : std::nullopt, std::nullopt), "publink");
        });
        box_->addWidget(switchRow(t("notePublink.title"), t("notePublink.hint"), on));
    }
    // Not tied to canManage: a reader gets the address and the copy button too.
    if (s.on && !s.url.isEmpty()) {
        auto* urlRow = new QWidget;
        urlRow->setObjectName(QStringLiteral("publink-url"));
        auto* row = new QHBoxLayout(urlRow);
        row->setContentsMargins(16, 8, 8, 8);
        auto* address = smallText(s.url, tg.accent, 14);
        address->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Room for two lines and 4 pixels, so a line spacing of 18 gives 40. A longer address is
        // cut on screen, but the copy button still takes it whole.
        address->setMaximumHeight(address->fontMetrics().lineSpacing() * 2 + 4);
        row->addWidget(address, 1);
        auto* copy = new QPushButton(t("noteShare.copyLink"));
        copy->setObjectName(QStringLiteral("publink-copy"));
        copy->setToolTip(t("noteShare.copyLink"));
        copy->setFlat(true);
        // s refers into state_, which a later change replaces, so the click handler needs a text
        // of its own.
        const QString url = s.url;
        connect(copy, &QPushButton::clicked, this, [this, url] {
            QApplication::clipboard()->setText(url);
            common::toast(this, t("common.copied"));
        });
        row->addWidget(copy);
        box_->addWidget(urlRow);
    }
    if (!s.canManage || !s.on) return;
    // Makes a click handler from a member coroutine. busy_ is read at the click, and run() reads
    // it again later, since another change may begin while a sheet or dialog is open.
    auto tap = [this](auto f) { return [this, f] { if (!busy_) fenk::detach((this->*f)(), "publink"); }; };
    // The text is worked out against the time of this rebuild and stands until the next one.
    auto* expiry = new MeRow(QStringLiteral("publink-expiry"), SettingsIcon::timer, t("notePublink.expiry"),
                             MeRowParts{.value = publinkExpiryText(s.expiresAt, QDateTime::currentDateTime())},
                             tap(&NotePublinkSection::askExpiry));
    auto* password = new MeRow(QStringLiteral("publink-password"), SettingsIcon::padlock, t("notePublink.password"),
                               MeRowParts{.value = t(s.hasPassword ? "notePublink.passwordOn" : "notePublink.passwordOff")},
                               tap(&NotePublinkSection::askPassword));
    auto* author = new Switch;
    author->setObjectName(QStringLiteral("publink-author"));
    author->setCheckable(true);
    author->setChecked(s.showAuthor);
    // Sends on as true because this row exists only while the link is on.
    connect(author, &QAbstractButton::clicked, this,
            [this](bool v) { fenk::detach(put(true, std::nullopt, std::nullopt, v), "publink"); });
    // For information only: it has no tap handler, takes no focus and is left out of the enabling
    // below.
    auto* views = new MeRow(QStringLiteral("publink-views"), SettingsIcon::eye, t("notePublink.views"),
                            MeRowParts{.value = QString::number(s.views)});
    views->setFocusPolicy(Qt::NoFocus);
    auto* regenerate = new MeRow(QStringLiteral("publink-regenerate"), SettingsIcon::update,
                                 t("notePublink.regenerateLink"), {}, tap(&NotePublinkSection::askRegenerate));
    // The list type is spelled out because MeRow and Switch pointers have no common type to
    // deduce.
    for (QWidget* control : std::initializer_list<QWidget*>{expiry, password, author, regenerate})
        control->setEnabled(!busy_);
    box_->addWidget(expiry);
    box_->addWidget(password);
    box_->addWidget(switchRow(t("notePublink.showAuthor"), {}, author));
    box_->addWidget(views);
    box_->addWidget(regenerate);
}

// The sheet closes with the chosen value, which goes on to put() with no word about the password.
// Closing it without a choice sends nothing.
QCoro::Task<> NotePublinkSection::askExpiry() {
    Alive alive(this);
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("publink-expiry-sheet"));
    auto* col = new QVBoxLayout(sheet);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(0);
    for (const ExpiryChoice& c : kExpiries) {
        auto* row = new QPushButton(t(c.label));
        row->setObjectName(QStringLiteral("publink-expiry-") + QLatin1String(c.name));
        row->setFlat(true);
        row->setMinimumHeight(48);
        const PublinkExpiry value = c.value;
        // Closes with a PublinkExpiry, the type showSheet() is asked for below.
        connect(row, &QPushButton::clicked, row, [row, value] { closeModal(row, value); });
        col->addWidget(row);
    }
    auto asking = showSheet<PublinkExpiry>(this, sheet);
    const auto chosen = co_await std::move(asking);
    if (!alive || !chosen) co_return;
    auto putting = put(true, *chosen, std::nullopt);
    co_await std::move(putting);
}

QCoro::Task<> NotePublinkSection::askPassword() {
    Alive alive(this);
    auto asking = showDialog<QString>(this, new PublinkPasswordDialog(state_ && state_->hasPassword));
    const auto password = co_await std::move(asking);
    // This tests for an answer, not for text. An empty string is an answer, the wish to remove the
    // password, and goes on to put().
    if (!alive || !password) co_return;
    auto putting = put(true, std::nullopt, *password);
    co_await std::move(putting);
}

QCoro::Task<> NotePublinkSection::askRegenerate() {
    Alive alive(this);
    auto asking = common::confirm(this, t("notePublink.regenerateTitle"),
                                  {t("notePublink.regenerateBody"), t("notePublink.regenerate"), true});
    // The await comes first on purpose: alive says something useful only once the question has
    // been answered.
    if (!co_await std::move(asking) || !alive) co_return;
    const QString id = noteID_;
    // Goes to run() directly, as no setting changes. The toast text is shown only if the request
    // succeeds.
    auto running = run([id] { return book::regenerateNotePublink(notebookBiz(), id); }, t("notePublink.regenerated"));
    co_await std::move(running);
}

PublinkPasswordDialog::PublinkPasswordDialog(bool hasPassword, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("publink-pw-dialog"));
    const Tg& tg = TgX::tg();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 12);
    col->setSpacing(8);
    auto* title = smallText(t("notePublink.passwordTitle"), tg.textMain, 17);
    col->addWidget(title);
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("publink-pw-field"));
    field_->setMaxLength(8);
    field_->setPlaceholderText(t("notePublink.passwordHint"));
    // This only suggests a digit keyboard where there is an on-screen one; the filter below does
    // the actual work.
    field_->setInputMethodHints(Qt::ImhDigitsOnly);
    col->addWidget(field_);
    auto* under = new QHBoxLayout;
    error_ = smallText({}, tg.danger, 12);
    error_->setObjectName(QStringLiteral("publink-pw-error"));
    count_ = smallText(QStringLiteral("0/8"), tg.textMuted, 12);
    count_->setAlignment(Qt::AlignRight);
    under->addWidget(error_, 1);
    under->addWidget(count_);
    col->addLayout(under);
    // Anything but ASCII digits is dropped as it is typed or pasted.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        QString digits;
        for (const QChar c : text)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
        digits.truncate(8);
        // Text is set again only if something was dropped, because setText() moves the cursor. It
        // does not send textEdited, so this handler does not call itself.
        if (digits != text) {
            // Moves the cursor back by the number of dropped characters. With "12a34" and the
            // cursor after the "a", 3 - (5 - 4) = 2 keeps it between 2 and 3. The clamp covers
            // results outside the text.
            const int at = field_->cursorPosition() - int(text.size() - digits.size());
            field_->setText(digits);
            field_->setCursorPosition(std::clamp(at, 0, int(digits.size())));
        }
        // Counts what the field holds now, after the filter, so "12a3" shows 3/8.
        count_->setText(QStringLiteral("%1/8").arg(field_->text().size()));
        error_->clear();
    });
    connect(field_, &QLineEdit::returnPressed, this, &PublinkPasswordDialog::save);
    auto* buttons = new QHBoxLayout;
    // Removal is offered only if there is a password to remove. It closes with an empty string,
    // whereas Cancel closes with no value.
    if (hasPassword) {
        auto* remove = new QPushButton(t("notePublink.passwordRemove"));
        remove->setObjectName(QStringLiteral("publink-pw-remove"));
        remove->setFlat(true);
        connect(remove, &QPushButton::clicked, this, [this] { closeModal(this, QString()); });
        buttons->addWidget(remove);
    }
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t("common.cancel"));
    cancel->setObjectName(QStringLiteral("publink-pw-cancel"));
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, [this] { closeModal(this, {}); });
    auto* ok = new QPushButton(t("common.save"));
    ok->setObjectName(QStringLiteral("publink-pw-save"));
    ok->setFlat(true);
    connect(ok, &QPushButton::clicked, this, &PublinkPasswordDialog::save);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    col->addLayout(buttons);
    field_->setFocus();
}

QString PublinkPasswordDialog::errorText() const { return error_->text(); }

// Enter and the Save button both end here. A refused text leaves the dialog open with the digits
// in place, and the next edit clears the message.
void PublinkPasswordDialog::save() {
    const QString text = field_->text().trimmed();
    if (!fenk::notes::note_access::validPublinkPassword(text)) {
        error_->setText(t("notePublink.passwordBad"));
        return;
    }
    closeModal(this, text);
}

// The section loads by itself and may stay empty, while the hint below it is there from the start.
// Both are made without a parent and get one from the body layout.
NotePublinkPage::NotePublinkPage(QString noteID, QWidget* parent) : Page(t("notePublink.title"), "grouped", parent) {
    setObjectName(QStringLiteral("note-publink-page"));
    section_ = new NotePublinkSection(std::move(noteID));
    bodyLayout()->addWidget(section_);
    auto* hint = smallText(t("notePublink.editorHint"), TgX::tg(this).textMuted, 12);
    hint->setObjectName(QStringLiteral("publink-editor-hint"));
    hint->setContentsMargins(16, 8, 16, 8);
    bodyLayout()->addWidget(hint);
    bodyLayout()->addStretch(1);
}

}  // namespace fenk::ui::notebook

#include "moc_note_publink_section.cpp"
