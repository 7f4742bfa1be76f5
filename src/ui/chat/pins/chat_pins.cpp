/*
 * Keeps one chat's pinned messages in step with the server and drives the pin bar, the pinned list
 * and the pin marks on rows. A timer and the user's own pin actions lead to _refreshPins, which
 * replaces _pins and then has _resolvePins fetch messages that are not loaded. Each change of
 * state ends in the changed signal, which also lays out rows whose mark differs. What the bar and
 * the list offer is _pins filtered by _pinShown. The work runs in coroutines, so after a co_await
 * the code checks that the object still exists before touching members.
 */
#include "ui/chat/pins/chat_pins.h"

#include "api/biz_api.h"
#include "api/errors.h"
#include "api/reply_reader.h"
#include "im/kinds/burn_rules.h"
#include "im/kinds/msg_rules.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/find_message.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/search/chat_search.h"
#include "ui/chat/pins/pin_bar.h"
#include "ui/chat/pins/pinned_list_page.h"
#include "ui/chat/message_list.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/widgets/common.h"

namespace fenk::ui::chat::frame {

namespace {
// Content type of a message that was taken back: such a message gets no edited text and no
// summary, and its pin is not shown.
constexpr int kRevokeNotice = 2101;
}

// The page is the QObject parent, so it outlives this object and the page_ reference stays valid.
ChatPins::ChatPins(ChatPage& page) : QObject(&page), page_(page) {
    page.addFeature(this);
    connect(this, &ChatPins::changed, this, &ChatPins::relayoutPinnedRows);
}

// Coroutines ask this after a wait, before they show anything or start more work: the page may
// have been closed, or dispose() called, in the meantime.
bool ChatPins::shown() const {
    return !disposed_ && isOpen(&page_);
}

// The stored hide mark is read first, so that it is in place before the first pins arrive. The
// first query is a full one; the timer's queries send the last version.
void ChatPins::start() {
    _loadPinHide();
    launch(&page_, _refreshPins(true));
    _pinsTimer = Clock::I().periodic(kRefreshMs, this, [this] { launch(&page_, _refreshPins()); });
}

void ChatPins::dispose() {
    disposed_ = true;
    _pinsTimer.cancel();
}

// One refresh runs at a time. A call during a running one only sets _pinsAgain and returns at
// once, so awaiting it does not mean new pins have arrived; however many such calls come, one more
// refresh follows. An empty version, sent when full is true, asks without reference to what is
// held.
QCoro::Task<> ChatPins::_refreshPins(bool full) {
    if (!shown()) co_return;
    if (_pinsBusy) {
        _pinsAgain = true;
        co_return;
    }
    _pinsBusy = true;
    Alive alive(this);
    Im& im = page_.im();
    try {
        auto ready = im.untilReady();
        co_await std::move(ready);
        // Returning without clearing _pinsBusy is right here, since the member is gone with its
        // object.
        if (!alive) co_return;
        auto query = im.biz().queryMsgPins(page_.who().cid, full ? QString() : _pinsVersion);
        const Json reply = co_await std::move(query);
        if (!alive) co_return;
        if (disposed_) {
            _pinsBusy = false;
            co_return;
        }
        const PinQuery q = PinQuery::fromJson(reply);
        _pinsVersion = q.version;
        if (!q.same) {
            // A pin newer than all those held sends the bar back to its first entry; a list that
            // only lost pins, or kept its newest, leaves the cursor alone.
            if (pins::newestPinAt(q.pins) > pins::newestPinAt(_pins)) _pinCursor = 0;
            _pins = q.pins;
            _canPinAll = q.canPinAll;
            // Sent before the messages are fetched, so listeners get the new list without waiting;
            // _resolvePins sends it again once the texts are known.
            emit changed();
            auto resolving = _resolvePins();
            co_await std::move(resolving);
            if (!alive) co_return;
        }
    } catch (...) {
        // Pins stay as they were; the next tick tries again.
        if (!alive) co_return;
    }
    _pinsBusy = false;
    if (_pinsAgain && shown()) {
        _pinsAgain = false;
        launch(&page_, _refreshPins());
    }
}

// Finds the messages behind the pins and writes their summaries. A pin already in _pinMsgs or
// among the loaded messages is not asked for; the rest go in one request for this conversation. A
// failed request is not fatal: the summaries are still written for what is known, and the ids
// still missing are asked for at the next run.
QCoro::Task<> ChatPins::_resolvePins() {
    Alive alive(this);
    Im& im = page_.im();
    Json ids = Json::array();
    // Fetched before: known without walking the loaded messages (this runs after every page).
    for (const Pin& p : _pins)
        if (!_pinMsgs.contains(p.clientMsgID) && !_pinMsg(p.clientMsgID) && !ids.contains(p.clientMsgID.toStdString()))
            ids.push_back(p.clientMsgID.toStdString());
    if (!ids.empty() && im.ready()) {
        try {
            auto finding = im.client().messageManager().findMessageList(Json::array(
                {{{"conversationID", page_.who().cid.toStdString()}, {"clientMsgIDList", ids}}}));
            const Json reply = co_await std::move(finding);
            if (!alive) co_return;
            const Json* items = reply.is_object() && reply.contains("findResultItems")
                                    ? &reply["findResultItems"] : nullptr;
            // One conversation was asked for, so only the first result item matters. The shape is
            // checked step by step because the reply is plain JSON.
            if (items && items->is_array() && !items->empty() && (*items)[0].is_object()) {
                const Json list = api::list((*items)[0], "messageList");
                for (const Json& raw : list) {
                    if (!raw.is_object()) continue;
                    const QString id = api::str(raw, "clientMsgID");
                    if (id.isEmpty()) continue;
                    Json m = raw;
                    // The fetched message may lack an edit known to this session, so the edited
                    // text is put in before it is stored.
                    if (im.edits.contains(id) && kinds::contentType(m) != kRevokeNotice)
                        m = msg_rules::withEditedText(m, im.edits.value(id));
                    _pinMsgs.insert(id, ImMessage(std::move(m)));
                }
            }
        } catch (...) {
            if (!alive) co_return;
        }
    }
    const auto me = im.userID();
    for (const Pin& p : _pins) {
        const auto m = _pinMsg(p.clientMsgID);
        // Pins without a known message keep whatever summary they had.
        if (!m || m->contentType() == kRevokeNotice) continue;
        pins::pinSummaries().insert(p.clientMsgID, msg_rules::summaryOf(m->json(), me));
    }
    if (shown()) emit changed();
}

// Loaded messages win over fetched copies, since those in _pinMsgs are not updated after the
// fetch. The walk starts at the end of the list, and the result is a copy that stays valid when
// the list changes.
std::optional<imsdk::ImMessage> ChatPins::_pinMsg(const QString& clientMsgID) const {
    const std::string id = clientMsgID.toStdString();
    const auto& msgs = page_.messages();
    for (auto it = msgs.rbegin(); it != msgs.rend(); ++it)
        if (it->clientMsgID() == id) return *it;
    auto found = _pinMsgs.constFind(clientMsgID);
    if (found != _pinMsgs.constEnd()) return *found;
    return std::nullopt;
}

std::optional<Pin> ChatPins::_pinOf(const QString& clientMsgID) const {
    for (const Pin& p : _pins)
        if (p.clientMsgID == clientMsgID) return p;
    return std::nullopt;
}

QSet<QString> ChatPins::_pinnedIDs() const {
    QSet<QString> out;
    for (const Pin& p : _pins) out.insert(p.clientMsgID);
    return out;
}

bool ChatPins::isPinned(const QString& clientMsgID) const {
    for (const Pin& p : _pins)
        if (p.clientMsgID == clientMsgID) return true;
    return false;
}

// With no pins the row state is left as it came, which saves a search for every row.
void ChatPins::fillRow(const ImMessage& m, RowState& s) const {
    if (!_pins.isEmpty()) s.pinned = isPinned(QString::fromStdString(m.clientMsgID()));
}

// Runs on every changed signal, including those for a moved cursor or a hidden bar, so it stops
// early when the set of ids is the same. Otherwise only the difference is laid out again: from {a,
// b} to {b, c}, rows c and a are invalidated and b is left alone.
void ChatPins::relayoutPinnedRows() {
    const QSet<QString> now = _pinnedIDs();
    if (now == markedRows_) return;
    MessageList* list = page_.list();
    for (const QString& id : now)
        if (!markedRows_.contains(id)) list->invalidate(id);
    for (const QString& id : markedRows_)
        if (!now.contains(id)) list->invalidate(id);
    markedRows_ = now;
    list->refresh();
}

// Decides whether a pin can still lead to a message. A known message counts unless it was revoked
// or is due to burn. An unknown one gets the benefit of the doubt until the history is loaded to
// its end from more than the cache, or the loaded messages have passed its seq.
bool ChatPins::_pinShown(const Pin& pin) const {
    if (_pinsUnreachable.contains(pin.clientMsgID) || page_.listState().revoked.contains(pin.clientMsgID)) return false;
    if (const auto m = _pinMsg(pin.clientMsgID))
        return m->contentType() != kRevokeNotice && !page_.im().burn().isDue(pin.clientMsgID);
    if (page_.listState().noMore && !page_.listState().cacheOnly) return false;
    return !find_message::passed(page_.messages(), pin.seq);
}

QList<Pin> ChatPins::_shownPins() const {
    QList<Pin> out;
    for (const Pin& p : _pins)
        if (_pinShown(p)) out.append(p);
    return out;
}

bool ChatPins::_pinBarOn() const {
    // The hide mark is checked against all pins, not just those shown.
    return !pins::pinBarHidden(_pinsHiddenAt, _pins) && !_shownPins().isEmpty();
}

bool ChatPins::_mayPinAll() const {
    // The server's answer decides once there is one. Until then a group member may not pin for
    // everyone, while a direct chat follows _pinForBothOffered.
    if (_canPinAll) return *_canPinAll;
    return page_.who().isGroup() ? false : _pinForBothOffered();
}

bool ChatPins::_pinForBothOffered() const {
    return burn::burnOffered(true, page_.frame()->peerIsBot(), page_.who().isGroup(),
                             page_.who().peer.value_or(QString()));
}

bool ChatPins::_canUnpin(const QString& clientMsgID) const {
    const auto pin = _pinOf(clientMsgID);
    if (!pin) return false;
    // A pin for oneself can always be removed; one for all needs the right to pin for all.
    return pin->forAll ? _mayPinAll() : true;
}

std::optional<QString> ChatPins::menuEntryFor(const ImMessage& m) const {
    const QString id = QString::fromStdString(m.clientMsgID());
    const bool revoked = page_.listState().revoked.contains(id);
    return pins::pinMenuId(m.json(), _canUnpin(id), _pinnedIDs().contains(id), revoked);
}

// The message is taken by value because the coroutine outlives the caller's statement while the
// dialog is open.
QCoro::Task<> ChatPins::_pin(ImMessage m) {
    Alive alive(this);
    const QString hint =
        page_.who().isGroup()
            ? i18n::t("chat.pin.forAllHintGroup")
            : i18n::t("chat.pin.forAllHintDm",
                      {{"name", page_.conv().showName().empty()
                                    ? i18n::t("im.serviceText.other")
                                    : QString::fromStdString(page_.conv().showName())}});
    const bool allowAll = _mayPinAll();
    // In a group without the right to pin for all this is {false, false, true}; in a direct chat
    // without it, all three are false.
    PinScopeOffer offer{allowAll, allowAll, page_.who().isGroup() || allowAll};
    auto asking = askPinScope(&page_, hint, offer);
    const std::optional<bool> forAll = co_await std::move(asking);
    // An empty forAll means no scope was chosen, so nothing is pinned.
    if (!alive || !forAll || !shown()) co_return;
    const QString id = QString::fromStdString(m.clientMsgID());
    try {
        auto pinning = page_.im().biz().pinMessage(page_.who().cid, id, m.seq(), *forAll);
        co_await std::move(pinning);
        if (!alive) co_return;
        // Stored before the refresh, so the new pin has its text as soon as it appears in the
        // list.
        pins::pinSummaries().insert(id, msg_rules::summaryOf(m.json(), page_.im().userID()));
        _pinCursor = 0;
        auto refresh = _refreshPins(true);
        co_await std::move(refresh);
    } catch (const api::PinLimitException& e) {
        if (alive && shown()) common::toast(&page_, i18n::t("chat.pin.tooMany", {{"n", QString::number(e.max)}}));
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (alive && shown()) common::toast(&page_, err);
    }
}

QCoro::Task<> ChatPins::_unpin(QString clientMsgID) {
    Alive alive(this);
    const auto pin = _pinOf(clientMsgID);
    // A pin no longer in the list is treated as one for all.
    const QString scope = !pin || pin->forAll ? QStringLiteral("all") : QStringLiteral("self");
    try {
        auto unpinning = page_.im().biz().unpinMessage(page_.who().cid, scope, false, clientMsgID);
        co_await std::move(unpinning);
        if (!alive || !shown()) co_return;
        // Taken out locally so the bar changes at once; the full refresh after it then brings the
        // server's list.
        _pins.removeIf([&](const Pin& p) { return p.clientMsgID == clientMsgID; });
        emit changed();
        auto refresh = _refreshPins(true);
        co_await std::move(refresh);
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (alive && shown()) common::toast(&page_, err);
    }
}

// The result tells the caller whether the server took the pins off: a cancelled dialog and a
// failed request both give false. The refresh is launched rather than awaited, so the answer does
// not wait for it.
QCoro::Task<bool> ChatPins::_unpinAll(QString scope) {
    Alive alive(this);
    const auto [everyone, mine] = pins::unpinAllChoices(_shownPins(), _mayPinAll());
    const bool self = scope == "self";
    common::ConfirmOptions options;
    options.danger = true;
    options.ok = i18n::t(self ? "chat.pin.unpinMine" : "chat.pin.unpinEveryone");
    const QString title = self ? i18n::t("chat.pin.unpinMineConfirm", {{"n", QString::number(mine)}})
                               : i18n::t("chat.pin.unpinEveryoneConfirm", {{"n", QString::number(everyone)}});
    auto asking = common::confirm(&page_, title, options);
    const bool ok = co_await std::move(asking);
    if (!alive || !ok) co_return false;
    try {
        auto unpinning = page_.im().biz().unpinMessage(page_.who().cid, scope, true);
        co_await std::move(unpinning);
        if (!alive) co_return false;
        launch(&page_, _refreshPins(true));
        co_return true;
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (alive && shown()) common::toast(&page_, err);
    }
    co_return false;
}

QCoro::Task<> ChatPins::_openPinList() {
    Alive alive(this);
    const QList<Pin> shownPins = _shownPins();
    std::vector<PinnedRow> rows;
    // The rows are a snapshot: later changes to _pins do not reach the open list through them.
    for (const Pin& p : shownPins) rows.push_back({_pinMsg(p.clientMsgID), p});
    const auto [everyone, mine] = pins::unpinAllChoices(shownPins, _mayPinAll());
    PinnedListPage::Action unpinMine, unpinEveryone;
    // The list page holds these actions and may call them after this object is gone, so they go
    // through a QPointer and not through this. An action stays empty when it would remove no pin.
    QPointer<ChatPins> self(this);
    if (mine >= 1)
        unpinMine = [self]() -> QCoro::Task<bool> {
            if (!self) co_return false;
            auto doing = self->_unpinAll("self");
            co_return co_await std::move(doing);
        };
    if (everyone >= 1)
        unpinEveryone = [self]() -> QCoro::Task<bool> {
            if (!self) co_return false;
            auto doing = self->_unpinAll("all");
            co_return co_await std::move(doing);
        };
    auto* nav = page_.navigator();
    if (!nav) co_return;
    auto* list = new PinnedListPage(std::move(rows), page_.who().me, unpinMine, unpinEveryone);
    auto pushing = nav->pushFor<Pin>(list);
    // Waits until the list page is left; a pin comes back only when one was picked there.
    const std::optional<Pin> picked = co_await std::move(pushing);
    if (!alive || !picked || !shown()) co_return;
    auto jumping = _jumpToPin(*picked);
    co_await std::move(jumping);
}

QCoro::Task<> ChatPins::_jumpToPin(Pin pin) {
    Alive alive(this);
    if (auto* search = page_.frame()->search(); search && search->searching()) search->_closeSearch();
    auto jumping = page_.jumpTo(pin.clientMsgID, pin.seq);
    const std::optional<bool> found = co_await std::move(jumping);
    // Only a definite false marks the pin as unreachable, which makes _pinShown drop it. An empty
    // result says nothing about the message, so the pin stays.
    if (!alive || !found || *found || !shown()) co_return;
    _pinsUnreachable.insert(pin.clientMsgID);
    emit changed();
}

void ChatPins::_tapPinBar() {
    const QList<Pin> shownPins = _shownPins();
    if (shownPins.isEmpty()) return;
    // The shown list may have shrunk since the last tap, so the cursor is clamped first. With
    // three pins and a cursor of 2 the tap jumps to index 2 and the cursor wraps to 0; a leftover
    // cursor of 5 does the same.
    const int i = std::clamp(_pinCursor, 0, int(shownPins.size()) - 1);
    _pinCursor = (i + 1) % int(shownPins.size());
    emit changed();
    launch(&page_, _jumpToPin(shownPins[i]));
}

QCoro::Task<> ChatPins::_closePinBar() {
    Alive alive(this);
    const QList<Pin> shownPins = _shownPins();
    if (shownPins.isEmpty()) co_return;
    const Pin first = shownPins.first();
    // Someone who may not unpin for everyone can only hide the bar on their own side, and needs no
    // confirmation for that.
    if (first.forAll && !_mayPinAll()) {
        _hidePinBar();
        co_return;
    }
    common::ConfirmOptions options;
    options.ok = i18n::t("chat.pin.unpin");
    auto asking = common::confirm(&page_, i18n::t("chat.pin.unpin"), options);
    const bool ok = co_await std::move(asking);
    if (!alive || !ok) co_return;
    auto unpinning = _unpin(first.clientMsgID);
    co_await std::move(unpinning);
}

// The mark is the time of the newest pin held now, from which pinBarHidden judges the bar. It is
// saved per user and conversation; without a user id it lasts only as long as this object.
void ChatPins::_hidePinBar() {
    const qint64 t = pins::newestPinAt(_pins);
    _pinsHiddenAt = t;
    emit changed();
    const QString me = page_.who().me;
    if (!me.isEmpty()) Preferences::I().setInt(pins::pinHideKey(me, page_.who().cid), t);
}

void ChatPins::_loadPinHide() {
    const QString me = page_.who().me;
    if (me.isEmpty()) return;
    const QString key = pins::pinHideKey(me, page_.who().cid);
    // Without a stored value _pinsHiddenAt keeps its initial value, and no change is signalled.
    if (!Preferences::I().contains(key)) return;
    _pinsHiddenAt = Preferences::I().getInt(key);
    emit changed();
}

}  // namespace fenk::ui::chat::frame

#include "moc_chat_pins.cpp"
