/*
 * Translates the composer's text while the user types and turns it into the outgoing text at
 * sending. A text change reaches _draftSoon, which ignores repeats and restarts a timer; the timer
 * runs _runDraft, which asks the back end and stores the answer through set, whose changed signal
 * refreshes composer and bar. _draftGen numbers the requests, so an answer is stored only while
 * its request is the latest. outgoingText reuses a stored result for the same source, or runs a
 * request of its own.
 */
#include "ui/chat/translate/draft_translation.h"

#include "api/biz_api.h"
#include "im/pipeline/tr_settings.h"
#include "im/pipeline/translator.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/chat_page.h"
#include "ui/composer/composer.h"
#include "ui/composer/composer_field.h"
#include "ui/kit/lifetime.h"
#include "ui/widgets/common.h"

#include <QBoxLayout>
#include <QPlainTextEdit>

#include <algorithm>

namespace fenk::ui::chat::translate {

namespace {
// No trimmed composer text equals it: the next look counts as a change.
const QString kDraftControl = QString(QChar(0));
}  // namespace

DraftTranslation::DraftTranslation(ChatPage& page) : QObject(&page), page_(page) {
    page.addFeature(this);
    connect(&page, &ChatPage::rebuilt, this, &DraftTranslation::refreshBar);
}

void DraftTranslation::opened() {
    const auto again = [this] {
        page_.refreshComposer();
        refreshBar();
    };
    connect(&Tr::I(), &Tr::changed, this, again);
    connect(this, &DraftTranslation::changed, this, again);
    connect(page_.composer()->field(), &QPlainTextEdit::textChanged, this, &DraftTranslation::_draftSoon);
}

void DraftTranslation::refreshBar() {
    // isVisibleTo asks whether the composer would show if its slot did, so a page that is not on
    // screen yet does not count as a hidden composer.
    const bool shown = on() && Tr::I().available && page_.composer()->isVisibleTo(page_.composerSlot());
    if (shown && !bar_) {
        // Made the first time it shows: most chats never draft-translate, and
        // its lists and fonts were a good part of the chat's opening work.
        QWidget* area = page_.composerSlot();
        bar_ = makeDraftBar(*this, area);
        // Right over the composer, under anything the other features put there.
        if (auto* column = qobject_cast<QBoxLayout*>(area->layout()))
            column->insertWidget(std::max(0, column->indexOf(page_.composer())), bar_);
    }
    // Until the bar is first needed there is nothing to update; once made it is hidden and shown,
    // not built again.
    if (!bar_) return;
    if (shown) refreshDraftBar(bar_, *this);
    bar_->setVisible(shown);
}

void DraftTranslation::fillComposer(ComposerArgs& a) {
    a.draftOn = on();
    if (Tr::I().available && Tr::I().draftButton && !a.disabledReason) a.onToggleDraft = [this] { _toggleDraft(); };
}

QString DraftTranslation::words() const {
    return page_.composer() ? page_.composer()->text().trimmed() : QString();
}

// The result is taken by value because _runDraft passes _draftResult itself, which is assigned
// here.
void DraftTranslation::set(bool busy, std::optional<DraftResult> result) {
    _draftBusy = busy;
    _draftResult = std::move(result);
    emit changed();
}

void DraftTranslation::_draftSoon() {
    const QString w = words();
    // Words are trimmed, so a space typed at the end neither restarts the timer nor drops the
    // result.
    if (w == _draftWords) return;
    _draftWords = w;
    _draftTimer.cancel();
    if (_draftTr && !w.isEmpty()) {
        // Each change restarts the wait: keys at 0 and 300 ms lead to one request at 900 ms.
        _draftTimer = Clock::I().singleShot(kDebounceMs, this, [this, w] {
            launch(&page_, [](DraftTranslation* self, QString text) -> QCoro::Task<> {
                auto running = self->_runDraft(std::move(text));
                co_await std::move(running);
            }(this, w));
        });
        return;
    }
    ++_draftGen;  // a running request becomes stale
    if (_draftResult || _draftBusy) set(false, std::nullopt);
}

QCoro::Task<std::optional<DraftResult>> DraftTranslation::_runDraft(QString text) {
    Alive alive(this);
    // If request 1 is still running when request 2 starts, its answer finds 1 != 2 and is not
    // stored, though its own caller still receives it.
    const quint64 gen = ++_draftGen;
    set(true, _draftResult);
    try {
        auto asking = page_.im().biz().translateDraft(text, Tr::I().draftTarget());
        const Json reply = co_await std::move(asking);
        // A field that is missing or not a string becomes an empty string instead of an exception.
        auto field = [&](const char* key) {
            auto it = reply.find(key);
            return it != reply.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
        };
        DraftResult r{text, field("text"), field("via")};
        // Alive comes first in the test, since _draftGen belongs to this object and may be gone
        // after the wait.
        if (alive && gen == _draftGen) set(false, r);
        co_return r;
    } catch (...) {
        if (alive && gen == _draftGen) set(false, std::nullopt);
        co_return std::nullopt;
    }
}

// The text must be trimmed like words(), or it never matches the stored source and is translated
// again.
QCoro::Task<std::optional<QString>> DraftTranslation::outgoingText(QString text) {
    if (!_draftTr) co_return text;
    Alive alive(this);
    // A waiting timer would otherwise ask again for text that is already on its way out.
    _draftTimer.cancel();
    std::optional<DraftResult> r;
    if (_draftResult && _draftResult->source == text) {
        r = _draftResult;
    } else {
        auto running = _runDraft(text);
        r = co_await std::move(running);
    }
    if (!r) {
        if (alive) common::toast(&page_, i18n::t("translate.composeFailed"));
        co_return std::nullopt;
    }
    if (alive) _draftResult.reset();  // the bar shows the hint at its next refresh
    co_return fenk::translate::composeBody(r->source, r->text, r->via, Tr::I().draftSend);
}

// Switching off goes through _draftSoon too: it starts no timer, makes a running request stale and
// clears the result.
void DraftTranslation::_toggleDraft() {
    _draftTr = !_draftTr;
    emit changed();
    _draftWords = kDraftControl;
    _draftSoon();
}

// The old result is in the old language, so it goes at once. The new target is read when the timer
// fires, after setDraftLang has been started.
void DraftTranslation::chooseLang(const QString& code) {
    set(_draftBusy, std::nullopt);
    launch(&page_, [](QString c) -> QCoro::Task<> {
        try {
            auto saving = Tr::I().setDraftLang(std::move(c));
            co_await std::move(saving);
        } catch (...) {
            // The local choice stays; saving it on the server may fail quietly.
        }
    }(code));
    _draftWords = kDraftControl;
    _draftSoon();
}

// Asks for no new translation: the mode matters only in outgoingText, where the body is composed.
void DraftTranslation::chooseSend(const QString& mode) {
    launch(&page_, [](QString m) -> QCoro::Task<> {
        try {
            auto saving = Tr::I().setDraftSend(std::move(m));
            co_await std::move(saving);
        } catch (...) {
            // As above: the mode applies at sending even when not saved.
        }
    }(mode));
    emit changed();
}

void DraftTranslation::closing() {
    _draftTimer.cancel();
    // An answer that arrives after closing finds a newer number and changes nothing.
    ++_draftGen;
}

}  // namespace fenk::ui::chat::translate

#include "moc_draft_translation.cpp"
