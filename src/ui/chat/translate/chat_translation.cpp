/*
 * Decides which messages of one open chat get translated and what their rows show. A scroll, a
 * rebuild or a change in Tr leads to seeSoon, which queues one seeRows for a later turn of the
 * event loop; seeRows withdraws rows that left the screen and, in automatic mode, asks the
 * Translator for the visible ones. Answers are read back through _trOf, which fillRow and the
 * message menu share, so hidden and outdated entries are filtered in one place. The coroutines
 * hold an Alive for the page and test it after waiting, before they touch the page again.
 */
#include "ui/chat/translate/chat_translation.h"

#include "api/biz_api.h"
#include "im/kinds/im_message_rules.h"
#include "im/pipeline/tr_settings.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/message_list.h"
#include "ui/chat/row_painter.h"
#include "ui/chat/translate/fix_dialog.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"

#include <QTimer>

namespace fenk::ui::chat::translate {

namespace {

QString trQs(const std::string& s) {
    return QString::fromStdString(s);
}

// These kinds are left out of the automatic rule, go through manualText when asked for by hand,
// and get no correction link.
bool trMediaKind(const ImMessage& m) {
    const qint64 t = m.contentType();
    return t == 102 || t == 104 || t == 105;
}

}  // namespace

ChatTranslation::ChatTranslation(ChatPage& page) : QObject(&page), page_(page) {
    page.addFeature(this);
}

ChatTranslation::~ChatTranslation() {
    closing();
}

// Hands out a reference to one static function object, so assigning to it replaces the dialog for
// every chat, not just for one.
ChatTranslation::FixDialog& ChatTranslation::fixDialog() {
    static FixDialog dialog = [](QWidget* context, QString initial) {
        return askFixedTranslation(context, std::move(initial));
    };
    return dialog;
}

void ChatTranslation::opened() {
    // The header's more menu switches this chat's automatic translation.
    frame::ChatFrame::moreActions().insert(QStringLiteral("autoTranslate"), [](ChatPage& page) {
        // Captures nothing and finds the feature through the page it is given, so the entry does
        // not depend on the chat that registered it.
        return page.feature<ChatTranslation>()->_toggleAuto();
    });
    Tr& tr = Tr::I();
    connect(&tr, &Tr::changed, this, &ChatTranslation::_trChanged);
    // The pointer is passed as a parameter because a coroutine copies its parameters into its
    // frame; a capture would stay in the lambda object, which is gone after this statement.
    launch(&page_, [](Tr* t) -> QCoro::Task<> {
        auto loading = t->load();
        co_await std::move(loading);
    }(&tr));
    MessageList* list = page_.list();
    connect(list, &MessageList::scrolled, this, &ChatTranslation::seeSoon);
    connect(&page_, &ChatPage::rebuilt, this, &ChatTranslation::seeSoon);
}

void ChatTranslation::closing() {
    // The destructor calls this again. The flag makes the second call do nothing, and it also
    // stops a look that is still queued.
    if (disposed_) return;
    disposed_ = true;
    // Rows leave with the screen: what is still queued for them is dropped.
    Translator& t = Tr::I().translator();
    for (const QString& id : std::as_const(seen_)) t.leave(id);
    seen_.clear();
}

// Shared by autoRule and the menu, so a message refused here is offered by neither.
bool ChatTranslation::_canTranslate(const ImMessage& m) const {
    if (!Tr::I().available) return false;
    if (m.status() != imsdk::kMsgSent || m.seq() <= 0) return false;
    const qint64 t = m.contentType();
    if (!(t == 101 || t == 106 || t == 114 || trMediaKind(m))) return false;
    if (msg_rules::copyTextOf(m).trimmed().isEmpty()) return false;
    // Channel posts drawn in the channel's name join this rule with channels.
    if (stickers::stickerOf(m)) return false;
    return true;
}

// Own messages and media kinds are excluded here but not in _canTranslate, so the menu can still
// translate them.
bool ChatTranslation::autoRule(const ImMessage& m) const {
    return Tr::I().isAuto(page_.who().cid) && trQs(m.sendID()) != page_.who().me &&
           !trMediaKind(m) && _canTranslate(m);
}

// _trOf compares an entry's source with the same copyTextOf, so both must keep using one form of
// the text.
TrMsg ChatTranslation::_trMsg(const ImMessage& m) const {
    return TrMsg{trQs(m.clientMsgID()), std::max<qint64>(0, m.seq()), msg_rules::copyTextOf(m)};
}

// The entry returned may still be loading or failed; callers that need the text must check its
// state.
std::optional<TrEntry> ChatTranslation::_trOf(const ImMessage& m) const {
    auto e = Tr::I().translator().entry(trQs(m.clientMsgID()));
    if (!e || e->hidden || e->state == TrState::none) return std::nullopt;
    // An edited message: the old translation no longer counts.
    if (e->source != msg_rules::copyTextOf(m)) return std::nullopt;
    return e;
}

// Gives nothing until the translation is done, so the original stays readable while it loads or
// after it fails.
std::optional<QString> ChatTranslation::_trOnly(const ImMessage& m) const {
    if (Tr::I().mode != QLatin1String("only")) return std::nullopt;
    auto e = _trOf(m);
    if (!e || e->state != TrState::done) return std::nullopt;
    return e->text.value_or(QString());
}

void ChatTranslation::fillRow(const ImMessage& m, RowState& s) const {
    const auto e = _trOf(m);
    if (!e) return;
    using Shown = RowTranslation::Shown;
    // _trOf has already removed the state none, so what is neither done nor loading is drawn as
    // failed.
    s.tr.shown = e->state == TrState::done      ? Shown::done
                 : e->state == TrState::loading ? Shown::loading
                                                : Shown::failed;
    s.tr.text = e->text.value_or(QString());
    s.tr.fixLink = !trMediaKind(m);
    if (auto only = _trOnly(m)) {
        s.trOnly = *only;
        s.hasTrOnly = true;
        s.tr.showText = false;
    }
}

// Takes the message by value: the copy lives in the coroutine frame, while the page's list may
// change during the wait.
QCoro::Task<> ChatTranslation::_translate(ImMessage m) {
    Alive alive(&page_);
    Tr& tr = Tr::I();
    const QString target = tr.target();
    QString answer;
    if (trMediaKind(m)) {
        auto asking = tr.translator().manualText(_trMsg(m), target);
        answer = co_await std::move(asking);
    } else {
        auto asking = tr.translator().manual(page_.who().cid, _trMsg(m), target);
        answer = co_await std::move(asking);
    }
    if (!alive) co_return;
    if (answer == QLatin1String("same")) common::toast(&page_, i18n::t("translate.same"));
}

QCoro::Task<> ChatTranslation::_fixTranslation(ImMessage m, QString text) {
    Alive alive(&page_);
    auto asking = fixDialog()(&page_, text);
    const std::optional<QString> fixed = co_await std::move(asking);
    if (!alive || !fixed) co_return;
    // The dialog can be replaced, so trimming and the limit are applied here again: 230 characters
    // become 200, and blank text sends nothing.
    const QString fix = fixed->trimmed().left(kMaxFix);
    if (fix.isEmpty()) co_return;
    const QString id = trQs(m.clientMsgID());
    try {
        auto sending = page_.im().biz().correctTranslation(
            page_.who().cid, id, std::max<qint64>(0, m.seq()), Tr::I().target(), fix);
        co_await std::move(sending);
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (alive) common::toast(&page_, err);
        co_return;
    }
    if (!alive) co_return;
    // Reached only after the server took the correction; when sending throws, the old translation
    // stays on screen.
    Tr::I().translator().setText(id, fix);
    common::toast(&page_, i18n::t("translate.fixSent"));
}

QCoro::Task<> ChatTranslation::_toggleAuto() {
    Alive alive(&page_);
    Tr& tr = Tr::I();
    // The new value is fixed before the wait, so the toast names what was saved even if the
    // setting changes meanwhile.
    const bool on = !tr.isAuto(page_.who().cid);
    try {
        auto saving = tr.setAuto(page_.who().cid, on);
        co_await std::move(saving);
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (alive) common::toast(&page_, err);
        co_return;
    }
    if (alive) common::toast(&page_, i18n::t(on ? "translate.autoEnabled" : "translate.autoDisabled"));
}

void ChatTranslation::hide(const ImMessage& m) {
    Tr::I().translator().hide(trQs(m.clientMsgID()));
}

void ChatTranslation::_trChanged() {
    if (disposed_) return;
    // Every row may show another translation now: laid out again, then looked at.
    for (const ImMessage& m : page_.messages()) page_.list()->invalidate(trQs(m.clientMsgID()));
    page_.list()->refresh();
    seeSoon();
}

void ChatTranslation::seeSoon() {
    // Several signals in one turn, such as a rebuild and two scrolls, share a single look.
    if (lookQueued_ || disposed_) return;
    lookQueued_ = true;
    // After the frame: building the list never asks by itself.
    QTimer::singleShot(0, this, [this] {
        // Cleared before looking, so a change signalled during seeRows can queue another look.
        lookQueued_ = false;
        seeRows();
    });
}

void ChatTranslation::seeRows() {
    if (disposed_) return;
    const QStringList keys = page_.list()->visibleKeys();
    QSet<QString> now(keys.begin(), keys.end());
    Translator& t = Tr::I().translator();
    // With a and b seen before and b and c visible now, only a is left. This runs before the
    // automatic check below, so rows are released after the mode is switched off too.
    for (const QString& gone : std::as_const(seen_))
        if (!now.contains(gone)) t.leave(gone);
    seen_ = now;
    if (!Tr::I().isAuto(page_.who().cid)) return;
    const QString target = Tr::I().target();
    for (const ImMessage& m : page_.messages()) {
        const QString id = trQs(m.clientMsgID());
        // Rows that stay on screen are asked for again at each look, not just the new ones.
        if (now.contains(id) && autoRule(m)) t.auto_(page_.who().cid, _trMsg(m), target);
    }
}

}  // namespace fenk::ui::chat::translate

#include "moc_chat_translation.cpp"
