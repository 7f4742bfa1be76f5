/*
 * Shows one kind of shared message from a single pager, either in a picture grid or in a list of
 * rows, with a status page while there are no hits. The constructor picks the view and asks for
 * the first page; scrolling, the retry buttons and the gallery's loader ask for more. Pages come
 * back through the pager's changed signal, and refresh then rebuilds the view from the whole hit
 * list. A cell or row index is therefore also an index into the hits, and the click handlers rely
 * on that. Work that waits on a download, a menu or a page can outlast the tab, so it checks for
 * that before touching the tab again.
 */
#include "ui/shared_media/shared_kind_tab.h"

#include <QPointer>

#include <stdexcept>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/open_outside.h"
#include "desktop/system_bridge.h"
#include "im/pipeline/msg_pager.h"
#include "im/session/im_async.h"
#include "media/download_cache.h"
#include "media/media_rules.h"
#include "media/voice_playback.h"
#include "services/i18n.h"
#include "ui/chat/chat_jump.h"
#include "ui/chat/rows/media_items.h"
#include "ui/chat/rows/media_sources.h"
#include "ui/chat/rows/row_rules.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/menu.h"
#include "ui/media/media_gallery.h"
#include "ui/media/media_grid.h"
#include "ui/nav/links.h"
#include "ui/nav/nav.h"
#include "ui/shared_media/shared_rows.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"

namespace fenk::ui::shared_media {
namespace {

class SharedSpinner : public QWidget {
public:
    SharedSpinner() { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(TgX::tg(this).textMuted, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree: the arc starts at twelve o'clock and
        // runs 270 degrees clockwise, leaving the upper left quarter open.
        p.drawArc(QRectF(4, 4, 20, 20), 90 * 16, -270 * 16);
    }
};

// A missing key and a value that is not a string both give an empty string, so callers test for
// emptiness and need no exception handling.
QString sharedElemText(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

SharedKindTab::SharedKindTab(SharedTabArgs args, QWidget* parent) : QWidget(parent), args_(std::move(args)) {
    setObjectName("sharedTab_" + args_.kind);
    // Reads args_, not args, which has already been moved from in the initialiser list.
    pager_ = new MsgPager(args_.fetch, kWant, this);
    stack_ = new QStackedLayout(this);

    status_ = new QWidget;
    auto* column = new QVBoxLayout(status_);
    column->addStretch(1);
    statusText_ = new QLabel;
    statusText_->setObjectName("sharedEmpty");
    statusText_->setAlignment(Qt::AlignCenter);
    retry_ = new QPushButton(i18n::t("chatSearch.retry"));
    retry_->setObjectName("sharedRetry");
    spinner_ = new SharedSpinner;
    column->addWidget(statusText_, 0, Qt::AlignCenter);
    column->addWidget(retry_, 0, Qt::AlignCenter);
    column->addWidget(spinner_, 0, Qt::AlignCenter);
    column->addStretch(1);
    stack_->addWidget(status_);
    connect(retry_, &QPushButton::clicked, this, &SharedKindTab::more);

    // Either branch below sets this to its own view's scroll bar, so the paging connection is
    // written once for both.
    QScrollBar* bar = nullptr;
    if (args_.kind == "media") {
        grid_ = new media_pages::MediaGrid(media_pages::MediaGrid::Mode::shared);
        stack_->addWidget(grid_);
        bar = grid_->verticalScrollBar();
        connect(grid_, &media_pages::MediaGrid::picked, this, &SharedKindTab::openGallery);
        connect(grid_, &media_pages::MediaGrid::showInChat, this, [this](int i) { launch(this, view(i)); });
        connect(grid_, &media_pages::MediaGrid::retryRequested, this, &SharedKindTab::more);
        connect(grid_, &media_pages::MediaGrid::menuRequested, this, [this](int i, QPoint at) {
            // The lambda captures nothing and takes its values as parameters, which are copied
            // into the coroutine's frame. Captures would be gone with the lambda object once the
            // menu suspends it.
            launch(this, [](SharedKindTab* self, int i, QPoint at) -> QCoro::Task<> {
                Alive alive(self);
                auto choosing = showMenu(self, self->mapFromGlobal(at),
                                         {{"showInChat", i18n::t("chatSearch.showInChat")}});
                const std::optional<QString> picked = co_await std::move(choosing);
                // The menu has one entry, so any choice means show in chat; an empty result ends
                // here, as does a tab that closed while the menu was open.
                if (!alive || !picked) co_return;
                auto viewing = self->view(i);
                co_await std::move(viewing);
            }(this, i, at));
        });
    } else {
        rows_ = new SharedRows(args_.kind);
        stack_->addWidget(rows_);
        bar = rows_->verticalScrollBar();
        connect(rows_, &SharedRows::showInChat, this, [this](int i) { launch(this, view(i)); });
        connect(rows_, &SharedRows::retryRequested, this, &SharedKindTab::more);
        connect(rows_, &SharedRows::opened, this, [this](int i) {
            // An index out of range yields a default-constructed message here, not an invalid
            // access.
            const imsdk::ImMessage m = pager_->hits().value(i);
            if (args_.kind == "link") {
                const QString link = SharedRows::linkOf(m);
                if (!link.isEmpty()) launch(this, links::openMessageLink(this, link));
            } else if (args_.kind == "voice") {
                // Without an accepted address the click on a voice row does nothing.
                const auto url = fenk::media::safeMediaUrl(sharedElemText(m.soundElem(), "sourceUrl"));
                if (url) im_async::spawn(fenk::media::VoicePlayback::toggle(QString::fromStdString(m.clientMsgID()), *url));
            } else {
                launch(this, openFile(m));
            }
        });
    }
    // The maximum is read at each signal, not captured, because it grows as pages are added.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { onScroll(value, bar->maximum()); });
    // Connected before the first load so that its result reaches refresh. The direct refresh call
    // then sets the starting state, and more fetches the first page, which no scrolling would
    // trigger on an empty tab.
    connect(pager_, &MsgPager::changed, this, &SharedKindTab::refresh);
    refresh();
    more();
}

// Takes the message by value, since the coroutine goes on after the click handler has returned. A
// local copy is opened at once; otherwise the file is downloaded first, with its progress kept in
// the rows under the message's ID.
QCoro::Task<> SharedKindTab::openFile(imsdk::ImMessage m) {
    const Json f = m.fileElem();
    const QString id = QString::fromStdString(m.clientMsgID());
    Alive alive(this);
    // My own sent file opens from where I sent it: nothing to download.
    QString file = chat::rows::localPath(m, sharedElemText(f, "filePath"), args_.me).value_or(QString());
    if (file.isEmpty()) {
        // A second click while the file comes in starts nothing new.
        if (rows_ && rows_->download(id)) co_return;
        const auto url = fenk::media::safeMediaUrl(sharedElemText(f, "sourceUrl"));
        QPointer<SharedRows> rows(rows_);
        // Set before the first suspension: this entry is what makes a second click return early.
        if (rows && url) rows->setDownload(id, 0.0);
        auto progress = [rows, id](double fraction) {
            // Updates only an entry that still exists, so a late progress report cannot bring back
            // the ring after the download has ended.
            if (rows && rows->download(id)) rows->setDownload(id, fraction);
        };
        try {
            // Thrown inside the try so that a missing address ends in the same toast as a failed
            // download.
            if (!url) throw std::runtime_error("no address");
            const QString name = sharedElemText(f, "fileName");
            auto fetching = fenk::media::cachedDownload(*url, name.isEmpty() ? QStringLiteral("file") : name, progress);
            file = co_await std::move(fetching);
        } catch (...) {
            if (rows) rows->setDownload(id, std::nullopt);
            if (alive) common::toast(this, i18n::t("app.chat.bubble.downloadFailed"));
            co_return;
        }
        if (rows) rows->setDownload(id, std::nullopt);
        // Only this branch suspends, so only here can the tab have gone; the local path reaches
        // the lines below without waiting.
        if (!alive) co_return;
    }
    // An empty key means there is nothing to tell the user.
    const QString said = chat::rows::openResultKey(SystemBridge::openFile(file));
    if (!said.isEmpty()) common::toast(this, i18n::t(said));
}

SharedKindTab::~SharedKindTab() {
    // The pager is a child object, which Qt deletes only in the base class destructor. Disposing
    // it here happens earlier, while the tab's members still exist.
    pager_->dispose();
}

// Starts the load without waiting for it; what arrives is shown through the changed signal.
void SharedKindTab::more() {
    im_async::spawn(pager_->more());
}

void SharedKindTab::onScroll(int value, int maximum) {
    // With a maximum of 2000, loading starts from 1601 on, not at 1600; a maximum below 400
    // qualifies at any position. After an error scrolling loads nothing, so a failing search is
    // not repeated with every movement and the user has to press retry.
    if (value > maximum - kNearEndPx && !pager_->loading() && !(pager_->loaded() && pager_->done()) &&
        !pager_->error())
        more();
}

void SharedKindTab::refresh() {
    const QList<imsdk::ImMessage>& hits = pager_->hits();
    // Both flags are needed: done counts only once a page has been loaded.
    const bool finished = pager_->loaded() && pager_->done();
    // With no hits exactly one of the three widgets shows: retry after an error, the empty text
    // when the search is finished, and the spinner otherwise.
    if (hits.isEmpty()) {
        stack_->setCurrentWidget(status_);
        retry_->setVisible(pager_->error());
        spinner_->setVisible(!pager_->error() && !finished);
        statusText_->setVisible(!pager_->error() && finished);
        statusText_->setText(i18n::t("chatSearch.empty." + args_.kind));
        statusText_->setStyleSheet(QString("color:%1;font-size:14px;").arg(TgX::tg(this).textMuted.name()));
        return;
    }
    if (grid_) {
        QList<std::optional<media_pages::MediaItem>> cells;
        for (const imsdk::ImMessage& m : hits) {
            const auto items = chat::rows::mediaItems(QList<imsdk::ImMessage>{m}, args_.me);
            // A message that gives no media item still takes a cell, as nullopt. Skipping it would
            // shift the later cells, and a click would open the wrong hit.
            cells.append(items.isEmpty() ? std::nullopt : std::optional(items.first()));
        }
        grid_->setItems(std::move(cells));
        // An error wins over finished, so retry stays reachable.
        grid_->setFooter(pager_->error() ? media_pages::MediaGrid::Footer::retry
                         : finished      ? media_pages::MediaGrid::Footer::none
                                         : media_pages::MediaGrid::Footer::spinner);
        stack_->setCurrentWidget(grid_);
    } else {
        rows_->setMessages(hits, pager_->error() ? SharedRows::Footer::retry
                                 : finished      ? SharedRows::Footer::none
                                                 : SharedRows::Footer::spinner);
        stack_->setCurrentWidget(rows_);
    }
}

// Hands the gallery the hits in reverse order. The starting picture is named by message ID, not by
// index, because reversing moves it (of three hits, index 0 becomes 2) and messages without a
// media item drop out of the list.
void SharedKindTab::openGallery(int index) {
    const QList<imsdk::ImMessage>& hits = pager_->hits();
    if (index < 0 || index >= hits.size()) return;
    QList<imsdk::ImMessage> oldestFirst(hits.crbegin(), hits.crend());
    const QString start = QString::fromStdString(hits[index].clientMsgID());
    QPointer<SharedKindTab> self(this);
    // Not a coroutine lambda: its captures would die with the gallery mid-load.
    media_pages::OlderLoader loader = [self] { return loadOlder(self); };
    // The flag tells the gallery that nothing older is left, the same meaning as the second value
    // loadOlder returns.
    media_pages::openMediaGallery(this, pager_->loaded() && pager_->done(), chat::rows::mediaItems(oldestFirst, args_.me),
                            std::move(loader), start);
}

// Static, with the tab as a guarded pointer, because the gallery may call it after the tab has
// closed. It then returns no items and true, which ends the paging.
QCoro::Task<std::pair<QList<media_pages::MediaItem>, bool>> SharedKindTab::loadOlder(QPointer<SharedKindTab> self) {
    if (!self) co_return std::pair{QList<media_pages::MediaItem>{}, true};
    const int before = int(self->pager_->hits().size());
    auto loading = self->pager_->more();
    co_await std::move(loading);
    if (!self) co_return std::pair{QList<media_pages::MediaItem>{}, true};
    // A failed page is passed to the gallery as an exception; an empty list with false would look
    // like a page without pictures.
    if (self->pager_->error()) throw std::runtime_error(i18n::t("chatSearch.cannotLoad").toStdString());
    const QList<imsdk::ImMessage>& all = self->pager_->hits();
    // Takes just the new hits, in reverse. With 30 before and 60 now, it runs from hit 59 down to
    // hit 30. This relies on the pager adding new hits at the end.
    const QList<imsdk::ImMessage> added(all.crbegin(), all.crend() - before);
    co_return std::pair{chat::rows::mediaItems(added, self->args_.me), self->pager_->loaded() && self->pager_->done()};
}

// Everything the jump needs is copied into request before the chat opens, so nothing of the tab is
// read after the wait. A negative sequence number becomes 0.
QCoro::Task<> SharedKindTab::view(int index) {
    const imsdk::ImMessage m = pager_->hits().value(index);
    const chat_jump::ChatJumpRequest request{args_.conversationID, QString::fromStdString(m.clientMsgID()),
                                             std::max<qint64>(0, m.seq())};
    auto opening = nav::openChat(this, args_.userID, args_.groupID);
    co_await std::move(opening);
    // Set only after the chat has been opened.
    chat_jump::pendingChatJump().set(request);
}

}  // namespace fenk::ui::shared_media

#include "moc_shared_kind_tab.cpp"
