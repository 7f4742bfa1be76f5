/*
 * Runs the pair requests as coroutines: gather what is needed from the user, then hand the request
 * as a callable to pairCall, which awaits it, toasts the outcome and reloads the pairs store.
 * invitePairPick passes the chosen friend to invitePair, whose sheet in turn opens pickAnniversary
 * for the start day. The page or the account can go away while a dialog or request is pending, so
 * the flows keep QPointers to the context widget and the UsSpace and test them after a wait.
 * Declining goes out without a question; withdrawing asks for confirmation first.
 */
#include "ui/us/pair_flows.h"

#include "api/biz_api.h"
#include "api/reply_reader.h"
#include "engine/clock.h"
#include "im/couple/couple.h"
#include "im/pairs/pairs.h"
#include "im/session/im.h"
#include "im/social/social_stores.h"
#include "services/i18n.h"
#include "ui/contacts/contacts_rules.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/kit/switch.h"
#include "ui/pickers/pickers.h"
#include "ui/us/us_state.h"
#include "ui/widgets/common.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::ui::us {

namespace {

// A titled on/off row: the title on the left, the theme's switch on the right.
Switch* pairSwitchRow(QVBoxLayout* col, const QString& title, const char* name) {
    auto* line = new QHBoxLayout;
    auto* label = new QLabel(title);
    label->setWordWrap(true);
    // The stretch of 1 gives the label the spare width, so a long title wraps and the switch stays
    // at the right edge.
    line->addWidget(label, 1);
    auto* sw = new Switch;
    sw->setObjectName(name);
    sw->setCheckable(true);
    // The visible title is a separate QLabel, so the switch needs the text itself for screen
    // readers to announce it.
    sw->setAccessibleName(title);
    line->addWidget(sw);
    col->addLayout(line);
    return sw;
}

}  // namespace

using i18n::t;

namespace {

// Each string is sent as the kind of the request and also looks up the chip's emoji and name; the
// chips appear in this order.
const char* const kKinds[] = {"couple", "family", "bestie", "bro", "close"};

// The result the invite sheet hands back when Send is pressed. A sheet closed without it yields an
// empty optional instead, so no field has to mean "cancelled".
struct InviteChoice {
    QString kind{};
    bool isPublic = false;
    QString since{};  // empty: from the day it is accepted
};

QPushButton* sheetButton(const char* name, const QString& text, const char* variant) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setProperty("variant", variant);
    // Without this, Qt makes a push button inside a QDialog auto-default, and Enter could press
    // it.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

QCoro::Task<bool> pairCall(QWidget* context, UsSpace& space, std::function<QCoro::Task<Json>()> action, QString ok) {
    QPointer<QWidget> alive(context);
    QPointer<UsSpace> spaceAlive(&space);
    // Records the outcome of the action alone; the reload further down does not change what the
    // caller gets back.
    bool done = false;
    try {
        auto running = action();
        co_await std::move(running);
        done = true;
        // An empty ok text means silent success, which is how withdrawing and declining use this
        // function.
        if (alive && !ok.isEmpty()) common::toast(context, ok);
    } catch (const std::exception& e) {
        if (alive) common::toast(context, common::errText(e));
    }
    // The account may have ended while the call ran.
    if (!spaceAlive) co_return done;
    // Reached after a failed request as well, so the store is brought up to date whether or not
    // the server accepted the action.
    auto reloading = space.stores().pairs().load();
    co_await std::move(reloading);
    co_return done;
}

QCoro::Task<> invitePairPick(QWidget* context, UsSpace& space) {
    QPointer<QWidget> alive(context);
    QPointer<UsSpace> spaceAlive(&space);
    // Read once, before the picker opens: the set handed over is a snapshot and does not follow
    // changes made to the store while the user is choosing.
    const QStringList peers = space.stores().pairs().peers();
    auto picking = pickers::pickFriend(context, space.im(), QSet<QString>(peers.begin(), peers.end()), t("us.invitePick"));
    const std::optional<Json> friendRecord = co_await std::move(picking);
    // Stops when no friend was picked, or when the widget or the account went away in the
    // meantime; context and space are dangling references in the last two cases.
    if (!friendRecord || !alive || !spaceAlive) co_return;
    // The IM core nests the friend's record; its readers know the shape.
    auto inviting = invitePair(context, space, contacts_tab::friendUserID(*friendRecord),
                               contacts_tab::friendName(*friendRecord));
    co_await std::move(inviting);
}

QCoro::Task<> invitePair(QWidget* context, UsSpace& space, QString peer, QString peerName) {
    // Checked before any widget is built, so a friend record without a user ID ends the flow with
    // nothing shown.
    if (peer.isEmpty()) co_return;
    QPointer<QWidget> alive(context);
    QPointer<UsSpace> spaceAlive(&space);
    auto* sheet = new QWidget;
    sheet->setObjectName("pairInviteSheet");
    auto* col = new QVBoxLayout(sheet);
    auto* title = new QLabel(t("pairs.inviteTitle", {{"name", peerName}}));
    title->setProperty("role", "headline");
    col->addWidget(title);
    auto* hintLine = new QLabel(t("pairs.inviteHint"));
    hintLine->setProperty("role", "muted");
    col->addWidget(hintLine);
    auto* kinds = new QHBoxLayout;
    // Parented to the sheet because a QButtonGroup does not own its buttons and no layout takes it
    // over; it has to live until the send handler reads it.
    auto* group = new QButtonGroup(sheet);
    for (const char* kind : kKinds) {
        auto* b = new QPushButton(pairs::pairEmoji(kind) + QStringLiteral("\n") + pairs::pairKindName(kind));
        b->setObjectName(QStringLiteral("kind-") + kind);
        b->setCheckable(true);
        // The chip look marks the chosen kind in every theme (a plain button's checked state is invisible).
        b->setProperty("variant", "chip");
        b->setMinimumHeight(58);
        // "couple" starts checked, so Send has a kind to return even if the user touches no chip.
        b->setChecked(QLatin1String(kind) == QLatin1String("couple"));
        // The property carries the raw kind for the send handler, since the button's text is the
        // emoji and the translated name.
        b->setProperty("kind", QString::fromLatin1(kind));
        group->addButton(b);
        kinds->addWidget(b);
    }
    group->setExclusive(true);
    col->addLayout(kinds);
    Switch* publicBox = pairSwitchRow(col, t("pairs.public"), "pair-public");
    auto* publicHint = new QLabel(t("pairs.publicHint"));
    publicHint->setProperty("role", "muted");
    col->addWidget(publicHint);
    auto* sinceRow = new QPushButton(t("pairs.since") + QStringLiteral(" · ") + t("pairs.sinceToday"));
    sinceRow->setObjectName("pair-since");
    sinceRow->setProperty("variant", "plain");
    sinceRow->setToolTip(t("pairs.sinceHint"));
    col->addWidget(sinceRow);
    // The row itself stores the chosen day, in its dynamic property "since". Until a day is picked
    // the property is unset and reads as an empty string, which is exactly the "from the day it is
    // accepted" case of InviteChoice.
    QObject::connect(sinceRow, &QPushButton::clicked, sinceRow, [sinceRow] {
        // The lambda captures nothing and takes the row as a parameter: parameters are copied into
        // the coroutine frame, while captures would die with the temporary lambda at the first
        // suspension.
        launch(sinceRow, [](QPushButton* row) -> QCoro::Task<> {
            QPointer<QPushButton> alive(row);
            // Passing the stored day back in makes a second visit to the picker start from the
            // earlier choice.
            auto picking = pickAnniversary(row, row->property("since").toString());
            const std::optional<QString> day = co_await std::move(picking);
            // Cancelling the picker leaves the earlier day and the row's text as they were.
            if (!day || !alive) co_return;
            row->setProperty("since", *day);
            row->setText(t("pairs.since") + QStringLiteral(" · ") + *day);
        }(sinceRow));
    });
    auto* send = sheetButton("pair-send", t("pairs.send"), "filled");
    col->addWidget(send);
    // The captured pointers all belong to the same sheet as the send button, and the connection
    // ends with that button, so they are valid whenever this runs.
    QObject::connect(send, &QPushButton::clicked, send, [send, group, publicBox, sinceRow] {
        QAbstractButton* chosen = group->checkedButton();
        closeModal(send, InviteChoice{chosen ? chosen->property("kind").toString() : QStringLiteral("couple"),
                                      publicBox->isChecked(), sinceRow->property("since").toString()});
    });
    auto asking = showSheet<InviteChoice>(context, sheet);
    const std::optional<InviteChoice> choice = co_await std::move(asking);
    if (!choice || !alive || !spaceAlive) co_return;
    // Taken after the check above and used inside pairCall before its first suspension, because
    // QCoro tasks start running as soon as they are called.
    Im* im = &space.im();
    auto sending = pairCall(
        context, space,
        [im, peer, choice]() { return im->biz().invitePair(peer, choice->kind, choice->isPublic, choice->since); },
        t("pairs.sent"));
    co_await std::move(sending);
}

QCoro::Task<> cancelPairInvite(QWidget* context, UsSpace& space, QString peer) {
    QPointer<QWidget> alive(context);
    QPointer<UsSpace> spaceAlive(&space);
    auto asking = common::confirm(context, t("pairs.cancel"), {{}, t("pairs.cancel"), false});
    const bool sure = co_await std::move(asking);
    // Both "no" and a vanished page or account end here, before any request is made.
    if (!sure || !alive || !spaceAlive) co_return;
    Im* im = &space.im();
    // No ok text is passed, so a successful withdrawal shows no toast; the store reload is what
    // updates the screens.
    auto cancelling = pairCall(context, space, [im, peer]() { return im->biz().cancelPair(peer); });
    co_await std::move(cancelling);
}

QCoro::Task<std::optional<QString>> pickAnniversary(QWidget* context, QString current) {
    const QDate today = couple::localDay(Clock::I().now());
    // Text that is empty or cannot be parsed falls back to today. A later day is pulled back: with
    // today the 10th and a current day of the 12th, the calendar opens on the 10th.
    QDate initial = couple::parseDay(current).value_or(today);
    if (initial > today) initial = today;
    auto* box = new QWidget;
    box->setObjectName("pairSincePicker");
    auto* col = new QVBoxLayout(box);
    auto* title = new QLabel(t("pairs.since"));
    title->setProperty("role", "headline");
    col->addWidget(title);
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName("pair-since-calendar");
    // The upper bound keeps future days from being selected, which is the promise made to callers;
    // today is fixed when the dialog opens.
    calendar->setDateRange(QDate(1970, 1, 1), today);
    calendar->setSelectedDate(initial);
    col->addWidget(calendar);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = sheetButton("pair-since-cancel", t("common.cancel"), "plain");
    auto* ok = sheetButton("pair-since-ok", t("common.ok"), "text");
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
    // Closes with an empty result, which callers read as "keep what you had".
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeModal(cancel, {}); });
    QObject::connect(ok, &QPushButton::clicked, ok,
                     [ok, calendar] { closeModal(ok, couple::formatDay(calendar->selectedDate())); });
    auto asking = showDialog<QString>(context, box);
    co_return co_await std::move(asking);
}

QCoro::Task<> answerPairInvite(QWidget* context, UsSpace& space, api::PairInvite invite, bool accept) {
    QPointer<QWidget> alive(context);
    QPointer<UsSpace> spaceAlive(&space);
    Im* im = &space.im();
    const QString peer = invite.user;
    // Declining needs no further input, so it is sent at once and the public question below is
    // skipped.
    if (!accept) {
        auto declining = pairCall(context, space, [im, peer]() { return im->biz().declinePair(peer); });
        co_await std::move(declining);
        co_return;
    }
    // Stays false for an invitation that was not public: the question is asked only when the
    // inviter wanted the pair public.
    bool isPublic = false;
    if (invite.isPublic) {
        auto* box = new QWidget;
        box->setObjectName("pairAcceptPublic");
        auto* col = new QVBoxLayout(box);
        auto* title = new QLabel(t("pairs.acceptPublic"));
        title->setWordWrap(true);
        title->setProperty("role", "headline");
        col->addWidget(title);
        Switch* check = pairSwitchRow(col, t("pairs.public"), "pair-accept-public");
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* cancel = sheetButton("pair-accept-cancel", t("common.cancel"), "plain");
        auto* ok = sheetButton("pair-accept-ok", t("pairs.accept"), "text");
        row->addWidget(cancel);
        row->addWidget(ok);
        col->addLayout(row);
        QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeModal(cancel, {}); });
        QObject::connect(ok, &QPushButton::clicked, ok, [ok, check] { closeModal(ok, check->isChecked()); });
        auto asking = showDialog<bool>(context, box);
        const std::optional<bool> answer = co_await std::move(asking);
        // Two different kinds of "no" meet here. An empty answer means the dialog was cancelled
        // and nothing is sent; an answer of false still accepts the pair, but with isPublic false.
        if (!answer || !alive || !spaceAlive) co_return;
        isPublic = *answer;
    }
    auto accepting = pairCall(
        context, space, [im, peer, isPublic]() { return im->biz().acceptPair(peer, isPublic); }, t("pairs.now"));
    co_await std::move(accepting);
}

}  // namespace fenk::ui::us
