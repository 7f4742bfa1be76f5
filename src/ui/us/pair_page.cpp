/*
 * Shows one pair from the pairs store and sends the user's changes to the back end. When the store
 * or the looked-up name changes, rebuild clears the column and lays it out again, so row widgets
 * must not be used once a request has started. Changes go through run, which sets busy_, rebuilds
 * with the controls disabled, awaits the call and rebuilds once more. Of the rows, only the
 * timeline is carried from one build to the next. When the pair is gone from the store, leave
 * takes the page off the navigator.
 */
#include "ui/us/pair_page.h"

#include "api/biz_api.h"
#include "engine/clock.h"
#include "im/couple/couple.h"
#include "im/pairs/pairs.h"
#include "im/session/im.h"
#include "im/social/social_stores.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/menu.h"
#include "ui/kit/navigator.h"
#include "ui/kit/switch.h"
#include "ui/me/me_row.h"
#include "ui/us/pair_distance.h"
#include "ui/us/pair_flows.h"
#include "ui/us/pair_history_page.h"
#include "ui/us/peer_info.h"
#include "ui/us/us_state.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::ui::us {

using i18n::t;

namespace {

// The order here is the order of the menu in proposeKind. The same strings are compared with the
// pair's kind and sent to proposePair, so a changed spelling would break both.
const char* const kPairKinds[] = {"couple", "family", "bestie", "bro", "close"};

QLabel* centred(const QString& text, const char* role = nullptr) {
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    if (role) l->setProperty("role", role);
    return l;
}

// The two faces with the pair's mark between them: the heart for a couple,
// the kind's emoji otherwise.
class PairFacesRow : public QWidget {
public:
    PairFacesRow(QString me, QString myName, QString myFace, QString mark, QColor tint, QString peer, QString peerName,
                 QString peerFace)
        : me_(std::move(me)), myName_(std::move(myName)), myFace_(std::move(myFace)), mark_(std::move(mark)),
          tint_(std::move(tint)), peer_(std::move(peer)), peerName_(std::move(peerName)), peerFace_(std::move(peerFace)) {
        setObjectName("pair-faces");
        setFixedHeight(88);
        avatars_ = new AvatarPainter([this] { update(); }, this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Everything is placed from the middle outwards. With a width of 360, cx is 180: the faces
        // take 72 to 144 and 216 to 288, the mark 152 to 208, with 8 free on both sides of it. The
        // faces are 72 high and start at 8, which leaves 8 below them in the fixed height of 88.
        const int cx = width() / 2, top = 8;
        avatars_->paint(p, QRect(cx - 28 - 8 - 72, top, 72, 72), me_, myName_, myFace_);
        avatars_->paint(p, QRect(cx + 28 + 8, top, 72, 72), peer_, peerName_, peerFace_);
        QFont f = font();
        f.setPixelSize(30);
        p.setFont(f);
        p.setPen(tint_);
        p.drawText(QRect(cx - 28, top, 56, 72), Qt::AlignCenter, mark_);
    }

private:
    QString me_, myName_, myFace_, mark_;
    QColor tint_;
    QString peer_, peerName_, peerFace_;
    AvatarPainter* avatars_;
};

// The test for both flags has to come first, because either of the single tests after it would
// match that case too.
QString publicSubtitle(const api::Pair& p) {
    if (p.mePublic && p.peerPublic) return t("pairs.publicBoth");
    if (p.mePublic) return t("pairs.publicOnMe");
    if (p.peerPublic) return t("pairs.publicOnPeer");
    return t("pairs.publicHint");
}

}  // namespace

// who_ must be set before rebuild runs, since rebuild reads the name and face through it. Its
// callback does not run while PeerName is being constructed, so it cannot find who_ still null.
// The store's signal is connected before load starts, so a change that load brings is not missed;
// the first rebuild shows whatever the store holds by then.
PairPage::PairPage(UsSpace& space, QString peer, QWidget* parent)
    : me::MePage(t("pairs.detail"), parent), space_(space), peer_(std::move(peer)) {
    setObjectName("pairPage");
    who_ = new PeerName(space_.im(), peer_, [this](const QString&, const QString&) {
        if (!left_) rebuild();
    }, this);
    connect(&space_.stores().pairs(), &pairs::Pairs::changed, this, [this] {
        if (!space_.stores().pairs().of(peer_))
            leave();
        else
            rebuild();
    });
    rebuild();
    launch(this, space_.stores().pairs().load());
}

// Falls back to a general wording while no name is known, where PeerName::name() would give the
// raw id.
QString PairPage::peerName() const {
    const auto at = who_->resolved();
    return at && !at->name.isEmpty() ? at->name : t("im.serviceText.other");
}

QString PairPage::peerFace() const {
    return who_->face();
}

// Both end and the store's changed signal can get here for the same ending; left_ lets only the
// first one through. The page pops only while it is on top, because pop would otherwise take away
// the page lying over it.
void PairPage::leave() {
    if (left_) return;
    left_ = true;
    if (Navigator* nav = Navigator::of(this); nav && nav->top() == this) nav->pop();
}

void PairPage::rebuild() {
    // The timeline section stays out of the clearing: it reloads only when made anew.
    if (timeline_) {
        // Without a parent the section survives clearColumn, but nothing owns it until it is added
        // to the column again. A new early return below must therefore delete it, as the one for a
        // missing pair does.
        column()->removeWidget(timeline_);
        timeline_->hide();
        timeline_->setParent(nullptr);
    }
    clearColumn();
    const api::Pair* found = space_.stores().pairs().of(peer_);
    if (!found) {
        if (timeline_) timeline_->deleteLater();
        return;
    }
    // A copy, so that the rest of the build does not depend on a pointer into the store.
    const api::Pair p = *found;
    QVBoxLayout* col = column();
    col->addSpacing(16);
    const QString mark = p.kind == QLatin1String("couple") ? QStringLiteral("❤") : pairs::pairEmoji(p.kind);
    const auto& self = space_.im().selfInfo.get();
    const QString me = space_.im().userID.get().value_or(QString());
    col->addWidget(new PairFacesRow(me, self ? QString::fromStdString(self->nickname()) : QString(),
                                    self ? QString::fromStdString(self->faceURL()) : QString(), mark,
                                    pairs::pairTint(p.kind), peer_, peerName(), peerFace()));
    col->addWidget(centred(peerName(), "muted"));
    auto* days = centred(t("couple.daysBig", {{"n", QString::number(couple::daysTogether(p.since, Clock::I().now()))}}));
    days->setObjectName("pair-days");
    days->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: 700;"));
    col->addWidget(days);
    col->addWidget(centred(p.kind == QLatin1String("couple") ? t("couple.since", {{"date", p.since}})
                                                             : t("pairs.since") + QStringLiteral(" · ") + p.since,
                           "muted"));
    if (const auto pending = couple::pendingText(p)) {
        auto* box = new QWidget;
        box->setObjectName("pair-pending");
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(16, 8, 16, 8);
        line->addWidget(new QLabel(*pending), 1);
        auto button = [this, line](const char* name, const QString& text, std::function<QCoro::Task<Json>()> act,
                                   QString ok) {
            auto* b = new QPushButton(text);
            b->setObjectName(name);
            b->setEnabled(!busy_);
            // The coroutine takes its data as parameters, which are copied into its frame.
            // Captures would live in the lambda object, which is gone after this statement while
            // the coroutine is still waiting.
            connect(b, &QPushButton::clicked, this, [this, act, ok] { launch(this, [](PairPage* self, auto a, QString o) -> QCoro::Task<> {
                auto running = self->run(std::move(a), std::move(o));
                co_await std::move(running);
            }(this, act, ok)); });
            line->addWidget(b);
        };
        // The request closures hold the Im pointer and a copy of the id instead of the page, so
        // running them does not touch the page or the rows that rebuild replaces.
        Im* im = &space_.im();
        const QString peer = peer_;
        // The side that proposed the change can only take it back; the other side can reject or
        // agree. Withdrawing and rejecting are the same rejectPair call and differ only in the
        // button.
        if (p.pending && p.pending->byMe) {
            button("pair-withdraw", t("pairs.withdraw"), [im, peer] { return im->biz().rejectPair(peer); }, {});
        } else {
            button("pair-reject", t("pairs.reject"), [im, peer] { return im->biz().rejectPair(peer); }, {});
            button("pair-agree", t("pairs.agree"), [im, peer] { return im->biz().agreePair(peer); }, t("pairs.changed"));
        }
        col->addWidget(box);
    }
    auto* kind = new me::MeRow("pair-kind", me::MeGlyph::Edit, t("pairs.changeKind"));
    kind->setValue(pairs::pairEmoji(p.kind) + QLatin1Char(' ') + pairs::pairKindName(p.kind));
    kind->setEnabled(!busy_);
    connect(kind, &QAbstractButton::clicked, this, [this] { proposeKind(); });

    auto* since = new me::MeRow("pair-since", me::MeGlyph::Edit, t("pairs.changeSince"));
    since->setValue(p.since);
    since->setEnabled(!busy_);
    connect(since, &QAbstractButton::clicked, this, [this] { proposeSince(); });

    auto* publicRow = new QWidget;
    publicRow->setObjectName("pair-public-row");
    auto* pubLine = new QHBoxLayout(publicRow);
    pubLine->setContentsMargins(16, 10, 16, 10);
    auto* pubText = new QVBoxLayout;
    pubText->addWidget(new QLabel(t("pairs.public")));
    auto* sub = new QLabel(publicSubtitle(p));
    sub->setObjectName("pair-public-sub");
    sub->setProperty("role", "muted");
    pubText->addWidget(sub);
    pubLine->addLayout(pubText, 1);
    auto* sw = new Switch;
    sw->setObjectName("pair-public");
    sw->setCheckable(true);
    sw->setChecked(p.mePublic);
    sw->setEnabled(!busy_);
    connect(sw, &QAbstractButton::clicked, this, [this, sw](bool on) {
        // The click has already flipped the switch, so this puts it back: from off, on is true and
        // the switch shows off again until a rebuild reads mePublic. It has to come before
        // setPublic, whose request rebuilds the column and replaces this switch. setChecked does
        // not emit clicked, so the handler is not entered again.
        sw->setChecked(!on);  // the reloaded pair decides
        setPublic(on);
    });
    pubLine->addWidget(sw);
    col->addWidget(me::meGroup({kind, since, new PairDistance(space_.im(), peer_), publicRow}));
    // This goes by p.isPublic, not by the mePublic flag that the switch shows.
    if (!p.isPublic) col->addWidget(centred(QStringLiteral("🔒 ") + t("pairs.onlyUs"), "muted"));
    auto* endRow = new me::MeRow("pair-end", me::MeGlyph::Logout, t("pairs.end"), me::MeRow::Look{.danger = true});
    endRow->setEnabled(!busy_);
    connect(endRow, &QAbstractButton::clicked, this, [this] { end(); });
    // The key joins the values that decide whether the timeline is made anew. A rebuild that only
    // turns busy_ on or off gives the same key and keeps the widget. When the looked-up name
    // replaces the general wording, the key differs and a second section is made. A new value that
    // should refresh the timeline has to be added here.
    const QString key = QStringList{p.kind, p.since, p.isPublic ? "1" : "0", peerName()}.join('\n');
    if (!timeline_ || key != timelineKey_) {
        if (timeline_) timeline_->deleteLater();
        timeline_ = new PairTimelineSection(space_, peer_, peerName(), peerFace(), std::nullopt);
        timelineKey_ = key;
        ++timelinesMade_;
    }
    col->addWidget(timeline_);
    // The section was hidden explicitly when it was taken out, so adding it to the layout is not
    // enough to make it visible again.
    timeline_->show();
    col->addSpacing(12);
    col->addWidget(me::meGroup({endRow}));
    col->addStretch(1);
}

// The first rebuild draws the controls disabled, the second one enables them again, also after a
// failed call. The page may be destroyed during the await, so members are touched only behind the
// alive check, and the result is returned either way. Callers have to check for themselves that
// the page still exists. If the pair ended meanwhile, left_ is set and the last rebuild is
// skipped.
QCoro::Task<bool> PairPage::run(std::function<QCoro::Task<Json>()> action, QString ok) {
    QPointer<PairPage> alive(this);
    busy_ = true;
    rebuild();
    UsSpace& space = space_;
    auto calling = pairCall(this, space, std::move(action), std::move(ok));
    const bool done = co_await std::move(calling);
    if (alive) {
        busy_ = false;
        if (!left_) rebuild();
    }
    co_return done;
}

void PairPage::proposeKind() {
    const api::Pair* p = space_.stores().pairs().of(peer_);
    if (!p || busy_) return;
    std::vector<MenuItem> items;
    for (const char* k : kPairKinds)
        items.push_back({QString::fromLatin1(k), pairs::pairEmoji(k) + QLatin1Char(' ') + pairs::pairKindName(k) +
                                                     (p->kind == QLatin1String(k) ? QStringLiteral("  ✓") : QString())});
    // The current kind is handed over as a copy, because the store may replace its pairs while the
    // menu is open and p would then dangle.
    launch(this, [](PairPage* self, std::vector<MenuItem> items, QString current) -> QCoro::Task<> {
        QPointer<PairPage> alive(self);
        auto choosing = showMenu(self, QPoint(self->width() / 2, self->height() / 3), std::move(items));
        const std::optional<QString> kind = co_await std::move(choosing);
        // A dismissed menu, the kind the pair already has, or a page that is gone ends this
        // without a request.
        if (!kind || *kind == current || !alive) co_return;
        Im* im = &self->space_.im();
        const QString peer = self->peer_, chosen = *kind;
        auto running = self->run([im, peer, chosen] { return im->biz().proposePair(peer, chosen, QString()); });
        const bool done = co_await std::move(running);
        if (!done || !alive) co_return;
        // The pair is looked up afresh after the call to tell whether the change took effect or
        // waits for the peer. Going from family to bestie, a pair with kind bestie and nothing
        // pending gives "pairs.changed"; one still on family with a pending change gives
        // "pairs.proposed".
        const api::Pair* now = self->space_.stores().pairs().of(peer);
        const bool applied = now && !now->pending && now->kind == chosen;
        common::toast(self, t(applied ? "pairs.changed" : "pairs.proposed"));
    }(this, std::move(items), p->kind));
}

// Follows the same steps as proposeKind, with the date picker in place of the menu: the picked day
// goes into proposePair's last argument and the kind is left empty. Picking the date already set
// sends nothing.
void PairPage::proposeSince() {
    const api::Pair* p = space_.stores().pairs().of(peer_);
    if (!p || busy_) return;
    launch(this, [](PairPage* self, QString current) -> QCoro::Task<> {
        QPointer<PairPage> alive(self);
        auto picking = pickAnniversary(self, current);
        const std::optional<QString> day = co_await std::move(picking);
        if (!day || *day == current || !alive) co_return;
        Im* im = &self->space_.im();
        const QString peer = self->peer_, chosen = *day;
        auto running = self->run([im, peer, chosen] { return im->biz().proposePair(peer, QString(), chosen); });
        const bool done = co_await std::move(running);
        if (!done || !alive) co_return;
        const api::Pair* now = self->space_.stores().pairs().of(peer);
        const bool applied = now && !now->pending && now->since == chosen;
        common::toast(self, t(applied ? "pairs.changed" : "pairs.proposed"));
    }(this, p->since));
}

void PairPage::setPublic(bool on) {
    const api::Pair* p = space_.stores().pairs().of(peer_);
    if (!p || busy_) return;
    // The warning is needed only when a couple is made public while the user has another couple
    // besides this peer. Switching off, or any other kind, goes straight to the request.
    const bool ask = on && p->kind == QLatin1String("couple") && space_.stores().pairs().status().hasOtherCouple(peer_);
    launch(this, [](PairPage* self, bool on, bool ask) -> QCoro::Task<> {
        QPointer<PairPage> alive(self);
        if (ask) {
            auto asking = common::confirm(self, t("pairs.publicWarnTitle"), {t("pairs.publicWarnText"), t("pairs.publicOk"), false});
            const bool sure = co_await std::move(asking);
            if (!sure || !alive) co_return;
        }
        Im* im = &self->space_.im();
        const QString peer = self->peer_;
        auto running = self->run([im, peer, on] { return im->biz().setPairPublic(peer, on); });
        // The result is not needed here: run rebuilds after the call, and the switch then shows
        // what the store says.
        co_await std::move(running);
    }(this, on, ask));
}

void PairPage::end() {
    if (busy_) return;
    launch(this, [](PairPage* self) -> QCoro::Task<> {
        QPointer<PairPage> alive(self);
        auto asking = common::confirm(self, t("pairs.end"), {t("pairs.endConfirm", {{"name", self->peerName()}}), t("pairs.end"), true});
        const bool sure = co_await std::move(asking);
        if (!sure || !alive) co_return;
        Im* im = &self->space_.im();
        const QString peer = self->peer_;
        auto running = self->run([im, peer] { return im->biz().endPair(peer); }, t("pairs.ended"));
        const bool done = co_await std::move(running);
        // The store may already have reported the pair as gone during the call and made the page
        // leave; leave then does nothing the second time.
        if (done && alive) self->leave();
    }(this));
}

}  // namespace fenk::ui::us

#include "moc_pair_page.cpp"
