/*
 * Runs the search mode of one chat, from typed text to a jump in the message list. Typed text
 * waits on a timer, then _runSearch gives the pager a new fetch function and asks for the first
 * page; the pager's changed signal leads back to refresh(). That method derives what the widgets
 * show from _searching, _showResults and the pager, so code that alters these calls it afterwards.
 * A hit reached by pick, Enter or arrow ends in _showRow, which has the page jump to it. build()
 * must run first, since refresh() uses the widgets without null checks.
 */
#include "ui/chat/search/chat_search.h"

#include "api/biz_api.h"
#include "im/pipeline/msg_pager.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/search/search_results.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/lifetime.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace fenk::ui::chat::frame {

namespace {

// The button is made without a parent; adding it to the navigator's row layout puts it under nav_.
QToolButton* searchTool(const char* name, const QString& text, const QString& tip) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFont(uiFont(18));
    b->setFixedSize(40, 40);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

ChatSearch::ChatSearch(ChatPage& page) : QObject(&page), page_(page) {
    build();
}

ChatSearch::~ChatSearch() = default;

// Defined here because the header just forward-declares SearchResults, and turning its pointer
// into a QWidget* needs the full class.
QWidget* ChatSearch::results() const {
    return results_;
}

// Creates the pager on first use, so callers can rely on getting one even before a query has run.
// Its first fetch function gives an empty page; _runSearch hands over the real one through
// restart(). The result list calls this from reload(), so the first refresh() already brings the
// pager into being.
MsgPager& ChatSearch::finder() {
    if (!finder_) {
        finder_ = new MsgPager([](qint64) -> QCoro::Task<MsgPage> { co_return MsgPage{}; }, 20, this);
        connect(finder_, &MsgPager::changed, this, &ChatSearch::refresh);
    }
    return *finder_;
}

void ChatSearch::build() {
    bar_ = new QWidget;
    bar_->setObjectName("chatSearchBar");
    bar_->setFixedHeight(52);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(6, 0, 8, 0);
    row->setSpacing(0);
    auto* back = new IconButton(IconButton::Glyph::Back);
    back->setObjectName("chatSearchBack");
    row->addWidget(back);
    field_ = new QLineEdit;
    field_->setObjectName("chatSearchField");
    field_->setPlaceholderText(i18n::t("chatSearch.placeholder"));
    field_->setFrame(false);
    field_->setFont(uiFont(17));
    // The colours are written into a style sheet and a palette as fixed values, so they don't
    // follow the theme by themselves. This runs once now and again on each theme change. The
    // placeholder takes the main text colour at 70% opacity.
    auto paintField = [this] {
        const Tg& tg = TgX::tg(bar_);
        QColor hint = tg.textMain;
        hint.setAlphaF(0.7);
        field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(tg.textMain.name()));
        QPalette pal = field_->palette();
        pal.setColor(QPalette::PlaceholderText, hint);
        field_->setPalette(pal);
    };
    paintField();
    themes().changed.watch(bar_, [paintField](const quint64&) { paintField(); });
    field_->setMaxLength(200);
    row->addWidget(field_, 1);
    auto* clear = new IconButton(IconButton::Glyph::Close);
    clear->setObjectName("chatSearchClear");
    clear->setToolTip(i18n::t("chatSearch.clear"));
    clear->hide();
    row->addWidget(clear);
    connect(back, &QAbstractButton::clicked, this, &ChatSearch::_closeSearch);
    // textEdited fires for the user's own edits, not for clear() or setText(), so emptying the
    // field in _closeSearch starts no new timer. The clear button listens to textChanged instead,
    // because it must hide after those calls too.
    connect(field_, &QLineEdit::textEdited, this, &ChatSearch::_searchChanged);
    connect(field_, &QLineEdit::textChanged, clear, [clear](const QString& t) { clear->setVisible(!t.isEmpty()); });
    connect(field_, &QLineEdit::returnPressed, this, &ChatSearch::_searchSubmit);
    connect(clear, &QAbstractButton::clicked, this, [this] {
        field_->clear();
        // clear() emits no textEdited, so the handler is called by hand; without it the old hits
        // would stay beside an empty field.
        _searchChanged(QString());
        field_->setFocus();
    });
    bar_->hide();

    nav_ = new QWidget;
    nav_->setObjectName("chatSearchNav");
    nav_->setFixedHeight(kNavHeight);
    auto* navRow = new QHBoxLayout(nav_);
    navRow->setContentsMargins(8, 0, 8, 0);
    auto* toggle = searchTool("chatSearchToggle", QStringLiteral("☰"), i18n::t("chatSearch.results"));
    position_ = new QLabel;
    position_->setObjectName("chatSearchPosition");
    position_->setAlignment(Qt::AlignCenter);
    position_->setProperty("role", "soft");
    older_ = searchTool("chatSearchOlder", QStringLiteral("↑"), i18n::t("chatSearch.older"));
    newer_ = searchTool("chatSearchNewer", QStringLiteral("↓"), i18n::t("chatSearch.newer"));
    navRow->addWidget(toggle);
    navRow->addWidget(position_, 1);
    navRow->addWidget(older_);
    navRow->addWidget(newer_);
    connect(toggle, &QToolButton::clicked, this, [this] {
        _showResults = !_showResults;
        refresh();
    });
    connect(older_, &QToolButton::clicked, this, [this] { launch(&page_, _stepOlder()); });
    connect(newer_, &QToolButton::clicked, this, &ChatSearch::_stepNewer);
    nav_->hide();

    // The list is a plain child of the message area, in no layout. Its geometry is therefore set
    // by hand, in refresh() when it shows and in the event filter when the area resizes.
    results_ = new SearchResults(*this, page_.messageArea());
    page_.messageArea()->installEventFilter(this);
    connect(results_, &SearchResults::picked, this, &ChatSearch::_pickResult);
    results_->hide();
}

bool ChatSearch::_searchKey(QKeyEvent* e) {
    if (e->type() != QEvent::KeyPress) return false;
    if (!page_.frame()->isNewestScreen()) return false;
    if (_searching && e->key() == Qt::Key_Escape) {
        _closeSearch();
        return true;
    }
    // Masks out other flags, such as the keypad's, before the exact comparison. Ctrl+F matches,
    // while Ctrl+Shift+F does not and is left to others.
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (e->key() == Qt::Key_F && mods == Qt::ControlModifier) {
        if (_searching)
            field_->setFocus();
        else
            _openSearch();
        return true;
    }
    return false;
}

// The flag is set before the signal, so a listener that asks searching() gets the new mode. Focus
// comes last, once refresh() has made the bar visible.
void ChatSearch::_openSearch() {
    _searching = true;
    emit modeChanged();
    refresh();
    field_->setFocus();
}

// The timer is cancelled first so that a pending keystroke can't start a search after the mode has
// ended. _query must be emptied as well: _runSearch ignores a query equal to it, so typing the
// same words after reopening would otherwise find nothing.
void ChatSearch::_closeSearch() {
    _searchTimer.cancel();
    field_->clear();
    if (finder_) finder_->clear();
    _searching = false;
    _showResults = false;
    _query.clear();
    emit modeChanged();
    refresh();
}

// Restarts the wait on each edit and reads the field when the timer fires, so the argument isn't
// needed. Edits at 0, 200 and 300 ms lead to a single search at about 650 ms.
void ChatSearch::_searchChanged(const QString&) {
    _searchTimer.cancel();
    _searchTimer = Clock::I().singleShot(kDebounceMs, this, [this] { _runSearch(field_->text().trimmed()); });
}

// Enter skips the wait. If the trimmed text is the query already run, it picks the current hit
// instead, or the first one when none is current: an index of -1 becomes 0.
void ChatSearch::_searchSubmit() {
    _searchTimer.cancel();
    const QString q = field_->text().trimmed();
    if (q == _query) {
        if (finder_ && !finder_->hits().isEmpty()) _pickResult(std::max(0, finder_->index()));
        return;
    }
    _runSearch(q);
}

// Expects trimmed text, which both callers pass, so "cat" followed by a space doesn't search
// again. An empty query clears the pager and, through _showResults, hides the list.
void ChatSearch::_runSearch(const QString& query) {
    if (!isOpen(&page_) || query == _query) return;
    _query = query;
    _showResults = !query.isEmpty();
    MsgPager& pager = finder();
    if (query.isEmpty()) {
        pager.clear();
        refresh();
        return;
    }
    Im* im = &page_.im();
    const QString conv = page_.who().cid;
    QPointer<MsgPager> self(&pager);
    // The fetch function outlives this call, so it holds copies and a guarded pointer to the pager
    // instead of references to locals. It ignores its argument and reads the position from the
    // pager's cursor, or uses 0 if the pager is gone.
    pager.restart([im, conv, query, self](qint64) -> QCoro::Task<MsgPage> {
        const qint64 cursor = self ? self->cursor() : 0;
        auto asking = im->biz().searchMessages(conv, cursor, {}, 30, query);
        co_return co_await std::move(asking);
    });
    refresh();
    launch(&page_, pager.more());
}

// Reads the index back after select() and checks it against the hits, so an index without a hit
// gives an empty optional and no jump.
void ChatSearch::_pickResult(int index) {
    MsgPager& pager = finder();
    pager.select(index);
    _showResults = false;
    if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    refresh();
    const int i = pager.index();
    _showRow(i >= 0 && i < pager.hits().size() ? std::optional(pager.hits()[i]) : std::nullopt);
}

// Moving to an older hit may have to wait, and this object can be destroyed meanwhile. The guard
// is checked before any member is touched again. _stepNewer gets its hit directly and needs no
// such check.
QCoro::Task<> ChatSearch::_stepOlder() {
    Alive alive(this);
    _showResults = false;
    refresh();
    auto stepping = finder().older();
    const auto hit = co_await std::move(stepping);
    if (!alive) co_return;
    _showRow(hit);
}

void ChatSearch::_stepNewer() {
    _showResults = false;
    refresh();
    _showRow(finder().newer());
}

void ChatSearch::_showRow(const std::optional<imsdk::ImMessage>& hit) {
    if (!hit) return;
    const QString id = QString::fromStdString(hit->clientMsgID());
    const qint64 seq = hit->seq();
    // The lambda captures nothing and takes its data as parameters, because parameters are copied
    // into the coroutine's frame. Captures would live in the temporary lambda, which is gone once
    // the coroutine resumes after a wait.
    launch(&page_, [](ChatPage* page, QString clientMsgID, qint64 s) -> QCoro::Task<> {
        auto jumping = page->jumpTo(clientMsgID, s);
        co_await std::move(jumping);
    }(&page_, id, seq));
}

// In a channel every hit gets the same face. Name and picture fall back separately from the group
// record to the conversation, so a record with a name but no picture keeps its name. An empty
// picture address becomes nullopt.
HitFace ChatSearch::_resultFace(const imsdk::ImMessage& hit) const {
    if (page_.frame()->isChannel()) {
        const auto& g = page_.groupState().record;
        QString name = g ? QString::fromStdString(g->groupName()) : QString();
        if (name.isEmpty()) name = QString::fromStdString(page_.conv().showName());
        std::string face = g ? g->faceURL() : std::string();
        if (face.empty()) face = page_.conv().faceURL();
        return {true, page_.who().groupID.value_or(QString()), name,
                face.empty() ? std::nullopt : std::optional(QString::fromStdString(face))};
    }
    const std::string face = hit.senderFaceUrl();
    return {false, QString::fromStdString(hit.sendID()), QString::fromStdString(hit.senderNickname()),
            face.empty() ? std::nullopt : std::optional(QString::fromStdString(face))};
}

QString ChatSearch::positionText() const {
    if (!finder_) return {};
    return finder_->empty() ? i18n::t("chatSearch.noResults") : finder_->label();
}

// Index 0 is the newest hit and higher ones are older. With 30 hits and index 29 the arrow goes
// off only if the pager is loaded and done; otherwise it stays on, as a further page may hold
// older hits.
bool ChatSearch::olderEnabled() const {
    if (!finder_ || finder_->hits().isEmpty()) return false;
    const bool finished = finder_->loaded() && finder_->done();
    return !(finished && finder_->index() == finder_->hits().size() - 1);
}

bool ChatSearch::newerEnabled() const {
    return finder_ && finder_->index() > 0;
}

void ChatSearch::refresh() {
    bar_->setVisible(_searching);
    nav_->setVisible(_searching);
    position_->setText(positionText());
    older_->setEnabled(olderEnabled());
    newer_->setEnabled(newerEnabled());
    results_->setVisible(_searching && _showResults);
    // The size is set on every refresh because the event filter skips resizes while the list is
    // hidden.
    if (results_->isVisible()) {
        results_->setGeometry(page_.messageArea()->rect());
        results_->raise();
    }
    results_->reload();
}

bool ChatSearch::eventFilter(QObject* watched, QEvent* event) {
    // The result list covers the whole message area, whatever its size.
    if (event->type() == QEvent::Resize && watched == page_.messageArea() && results_->isVisible())
        results_->setGeometry(page_.messageArea()->rect());
    return QObject::eventFilter(watched, event);
}

void ChatSearch::dispose() {
    _searchTimer.cancel();
    if (finder_) finder_->dispose();
}

}  // namespace fenk::ui::chat::frame

#include "moc_chat_search.cpp"
