/*
 * Drives the extra views of a chat with a bot; the small widgets defined first only draw and
 * report clicks through callbacks. load() takes what is cached about the peer, then asks for the
 * profile: the commands and the bot flag go to the composer, while profile_ unlocks the views.
 * refresh() passes the page's state to botChatShown and creates, shows or hides the start bar and
 * the manager panel. It runs after a profile arrives and, queued, after page rebuilds and changes
 * of search or picking. Both views are created on first need and kept, so later runs mostly change
 * visibility.
 */
#include "ui/chat/bot/bot_extras.h"

#include "im/kinds/bot_peers.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "services/share_link.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/chat/search/chat_search.h"
#include "ui/chat/menu/chat_menu.h"
#include "ui/composer/composer.h"
#include "ui/composer/composer_field.h"
#include "ui/kit/lifetime.h"
#include "ui/nav/links.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace fenk::ui::chat::botui {
namespace {

// The "docs" tile has no case of its own and gets the label glyph from the fallback, as an unknown
// name would.
Glyph tileGlyph(const QString& icon) {
    if (icon == "add") return Glyph::plus;
    if (icon == "robot") return Glyph::robot;
    if (icon == "grid") return Glyph::globe;
    return Glyph::label;
}

// Keeps text keys instead of texts: both lines are looked up, measured and elided at each paint,
// for the width of that moment.
class ManagerTileView : public QWidget {
public:
    ManagerTileView(ManagerTile tile, std::function<void(QString)> onOpen, QWidget* parent)
        : QWidget(parent), tile_(std::move(tile)), onOpen_(std::move(onOpen)) {
        setObjectName("tile:" + tile_.path);
        setCursor(Qt::PointingHandCursor);
        // The tile has no layout and no size hint of its own, so this minimum is what gives it a
        // height.
        setMinimumHeight(52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Tg& tg = TgX::tg(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tg.fill);
        // The half pixel inset keeps the antialiased edge inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        paintGlyph(p, tileGlyph(tile_.icon), QRectF(10, (height() - 26) / 2.0, 26, 26), tg.accent);
        // Text starts after the 10 px margin, the 26 px glyph and a 10 px gap, and stops 8 px
        // before the right edge: a tile 200 wide leaves 146.
        const int left = 46, room = width() - left - 8;
        const QFont title = uiFont(15, 600), sub = uiFont(12.5);
        const QFontMetrics tfm(title), sfm(sub);
        const int top = (height() - tfm.height() - sfm.height()) / 2;
        p.setFont(title);
        p.setPen(tg.textMain);
        p.drawText(QRect(left, top, room, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   tfm.elidedText(i18n::t(tile_.titleKey), Qt::ElideRight, room));
        p.setFont(sub);
        p.setPen(tg.textMuted);
        p.drawText(QRect(left, top + tfm.height(), room, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sfm.elidedText(i18n::t(tile_.subKey), Qt::ElideRight, room));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The tile holds the mouse after a press, so a release can arrive from outside it; the
        // rect test lets the user slide off to cancel.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onOpen_)
            onOpen_(tile_.path);
    }

private:
    ManagerTile tile_;
    std::function<void(QString)> onOpen_;
};

}  // namespace

BotIntro::BotIntro(const BotProfile& profile, const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName("botIntro");
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    auto* card = new QWidget;
    card->setObjectName("botIntroCard");
    card->setAttribute(Qt::WA_StyledBackground);
    const QColor chip = TgX::tg(this).capsule;
    // The rule picks the card by its object name, so the background stays off its children;
    // renaming the card without this rule would lose the colour.
    card->setStyleSheet(QStringLiteral("#botIntroCard{background:rgba(%1,%2,%3,%4);border-radius:16px;}"
                                       "#botIntroCard QLabel{color:white;background:transparent;}")
                            .arg(chip.red()).arg(chip.green()).arg(chip.blue()).arg(chip.alpha()));
    auto* col = new QVBoxLayout(card);
    // The side margins of 18 add up to the 36 that kInner takes off the card's width, leaving 284
    // for the text, so they have to change together.
    col->setContentsMargins(18, 16, 18, 16);
    col->setSpacing(8);
    auto* name = new QLabel(title);
    name->setObjectName("botIntroTitle");
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    name->setFont(uiFont(16.5, 600));
    auto* about = new QLabel(descriptionOf(profile));
    about->setObjectName("botIntroText");
    about->setAlignment(Qt::AlignCenter);
    about->setWordWrap(true);
    about->setFont(uiFont(14.5));
    // Wrapped at the card's inner width and as tall as that takes: the card is
    // centred at its size hint, which would otherwise not leave room for the
    // wrapped lines.
    constexpr int kCardWidth = 320, kInner = kCardWidth - 36;
    for (QLabel* label : {name, about}) {
        label->setFixedWidth(kInner);
        // The height is measured with the font and word wrap set above, so both must be in place
        // before this loop.
        label->setFixedHeight(label->heightForWidth(kInner));
        col->addWidget(label);
    }
    card->setFixedWidth(kCardWidth);
    outer->addWidget(card, 0, Qt::AlignCenter);
}

// A description made only of blanks counts as none.
QString BotIntro::descriptionOf(const BotProfile& profile) {
    const QString d = profile.description.trimmed();
    return d.isEmpty() ? i18n::t("bot.noDescription") : d;
}

namespace {

// Filled in the accent colour from the theme's tokens at paint time, so it
// follows a theme change without a style sheet of its own.
class BotStartButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override {
        const Tg& tg = TgX::tg(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = isEnabled() ? tg.accent : tg.fill;
        // Pressed is tested before hover, because a pressed button is normally under the mouse as
        // well.
        if (isDown()) fill = mixColor(fill, tg.textMain, 0.16);
        else if (underMouse()) fill = mixColor(fill, tg.onAccent, 0.10);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.setFont(font());
        p.setPen(isEnabled() ? tg.onAccent : tg.textMuted);
        p.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width() - 24));
    }
};

}  // namespace

// onStart is called without a check, so it has to hold a function.
BotStartBar::BotStartBar(std::function<void()> onStart, QWidget* parent) : QWidget(parent) {
    setObjectName("botStartBar");
    auto* row = new QVBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 10);
    button_ = new BotStartButton(i18n::t("bot.start"));
    // Makes Qt repaint the button when the mouse enters or leaves, which the hover colour in its
    // paintEvent depends on.
    button_->setAttribute(Qt::WA_Hover);
    button_->setObjectName("botStart");
    button_->setProperty("variant", "filled");
    button_->setFixedHeight(44);
    button_->setFont(uiFont(16, 600));
    button_->setCursor(Qt::PointingHandCursor);
    button_->setDefault(true);
    connect(button_, &QPushButton::clicked, this, [onStart = std::move(onStart)] { onStart(); });
    row->addWidget(button_);
}

// Showing a kept bar again also sends this event, so the button takes the focus each time and not
// just on creation.
void BotStartBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The activate key presses it at once.
    button_->setFocus(Qt::OtherFocusReason);
}

// Built on the first call and shared by reference afterwards. BotManagerPanel reads indices 0 to 3
// without a check, so the list must not get shorter than four.
const QList<ManagerTile>& managerTiles() {
    static const QList<ManagerTile> tiles = {
        {"/my-bots/new", "add", "botManager.newTitle", "botManager.newSub"},
        {"/my-bots", "robot", "botManager.mineTitle", "botManager.mineSub"},
        {"/bot-square", "grid", "botManager.squareTitle", "botManager.squareSub"},
        {"/bots", "docs", "botManager.docsTitle", "botManager.docsSub"}};
    return tiles;
}

BotManagerPanel::BotManagerPanel(std::function<void(QString)> onOpen, QWidget* parent) : QWidget(parent) {
    setObjectName("botManagerPanel");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(10, 8, 10, 4);
    col->setSpacing(8);
    auto* divider = new QWidget;
    divider->setProperty("role", "divider");
    divider->setFixedHeight(1);
    col->addWidget(divider);
    const auto& tiles = managerTiles();
    for (int r = 0; r < 2; ++r) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // Tiles fill the grid row by row: r = 1, c = 0 takes index 2, the "/bot-square" tile. Each
        // tile gets its own copy of onOpen.
        for (int c = 0; c < 2; ++c) row->addWidget(new ManagerTileView(tiles[r * 2 + c], onOpen, this));
        col->addLayout(row);
    }
}

void openManagerPage(QWidget* context, const QString& path) {
    const share_link::LinkHosts hosts = share_link::linkHosts();
    // The docs live on the public web host; the rest are the app's own links.
    if (path == QLatin1String("/bots")) {
        launch(context, links::openMessageLink(context, QStringLiteral("https://") + hosts.webHost + path));
        return;
    }
    // The back end's own address (its scheme and port too), so the link is recognised as ours.
    QUrl base = hosts.backendBase;
    QString link = QStringLiteral("https://") + base.host() + path;
    if (base.isValid() && !base.host().isEmpty()) {
        // Only the path is replaced, so a base with http and port 8080 gives a link with the same
        // scheme and port.
        base.setPath(path);
        link = base.toString();
    }
    // The lambda takes its values as parameters instead of captures: a coroutine's parameters are
    // copied into its frame, while captures would die with this temporary lambda at the end of the
    // statement.
    launch(context, [](QWidget* ctx, QString l) -> QCoro::Task<> {
        auto opening = links::openShareLink(ctx, l);
        co_await std::move(opening);
    }(context, link));
}

// Decides from its arguments alone, without touching a widget. An ordinary bot with an empty,
// loaded chat and free input gives intro and startBar; opening search then turns off startBar and
// leaves intro on. The manager bot never gets a start bar.
BotChatShown botChatShown(const std::optional<BotProfile>& bot, bool firstLoad, bool empty,
                          bool inputDisabled, bool otherBar) {
    BotChatShown s;
    if (!bot || firstLoad) {
        // During the first load an empty list does not yet mean an empty chat, so intro and start
        // bar wait; the panel does not depend on messages and may show already.
        s.managerPanel = bot && bot->manager;
        return s;
    }
    s.intro = empty;
    s.startBar = !bot->manager && empty && !inputDisabled && !otherBar;
    s.managerPanel = bot->manager;
    return s;
}

// The page is also the QObject parent, so this object goes no later than the page, and page_ can
// be a plain reference.
BotExtras::BotExtras(ChatPage& page) : QObject(&page), page_(page) {
    page.addFeature(this);
    // Queued: after the chat's own chrome (which shows the composer) has run.
    connect(&page, &ChatPage::rebuilt, this, [this] { refresh(); }, Qt::QueuedConnection);
    if (Composer* composer = page.composer()) composer->installEventFilter(this);
    // The frame comes after the extras: follow its search and picking once it is there.
    QMetaObject::invokeMethod(this, [this] { followFrame(); }, Qt::QueuedConnection);
}

void BotExtras::opened() {
    launch(&page_, load());
}

// A page without the feature counts as no bot chat. The answer can change while the chat is open,
// once load() has its reply.
bool isBotChat(const ChatPage& page) {
    const auto* bot = page.feature<BotExtras>();
    return bot && bot->isBot();
}

// Hands over the commands as they are at the time of the call, which is why load() refreshes the
// composer whenever it changes them or isBot_. For other peers onCommand is left as it was.
void BotExtras::fillComposer(ComposerArgs& a) {
    a.commands = commands_;
    if (isBot_) a.onCommand = [this](QString c) { launch(&page_, _sendCommand(std::move(c))); };
}

QWidget* BotExtras::emptyView() {
    // A cached bot is not enough here: until the profile has arrived there is no intro.
    if (!profile_) return nullptr;
    // intro_ is a QPointer, so if the card was deleted along with its place in the page, it reads
    // as null and a new one is built.
    if (!intro_) {
        const QString title =
            !profile_->name.isEmpty() ? profile_->name : QString::fromStdString(page_.conv().showName());
        intro_ = new BotIntro(*profile_, title);
    }
    return intro_;
}

QCoro::Task<> BotExtras::_sendCommand(QString command) {
    // A command picked while the page is not ready is dropped, not kept for later.
    if (page_.notReady()) co_return;
    Alive alive(&page_);
    auto create = page_.im().client().messageManager().createTextMessage(command.toStdString());
    imsdk::ImMessage m = co_await std::move(create);
    // The page may have been closed while the message was being created; page_ must not be touched
    // then.
    if (!alive) co_return;
    auto sending = page_.send(std::move(m));
    co_await std::move(sending);
}

// Other parts of the chat show the composer when they refresh; the start
// bar keeps its place until the chat has begun.
bool BotExtras::eventFilter(QObject* watched, QEvent* event) {
    // startShown_ is tested twice: here, and again when the queued hide runs, since the bar may
    // have gone in between. Queuing lets the composer finish its own show first.
    if (event->type() == QEvent::Show && startShown_ && watched == page_.composer()) {
        QPointer<ChatPage> page(&page_);
        QMetaObject::invokeMethod(this, [this, page] {
            if (page && startShown_ && page->composer()) page->composer()->hide();
        }, Qt::QueuedConnection);
    }
    // The event is only watched, so the composer still receives it.
    return false;
}

QCoro::Task<> BotExtras::load() {
    const auto peer = page_.who().peer;
    // Groups and chats without a peer leave every field at its default, so nothing of the bot side
    // appears.
    if (page_.who().isGroup() || !peer || peer->isEmpty()) co_return;
    const QString peerID = *peer;
    // A bot known from before shows as one at once; the profile may change it.
    if (const auto known = page_.im().bots().cached(peerID)) {
        // Only the flag and the commands come from the cache. profile_ stays empty, so the views
        // still wait for the answer below.
        isBot_ = true;
        commands_ = known->commands;
        page_.refreshComposer();
    }
    // The chat can be closed during the request, which would delete this object; self tells that
    // after the await.
    QPointer<BotExtras> self(this);
    std::optional<BotProfile> profile;
    try {
        auto asking = page_.im().bots().profile(peerID);
        profile = co_await std::move(asking);
    } catch (...) {
        // Not known as a bot: the cached answer stands.
        co_return;
    }
    if (!self) co_return;
    if (profile) {
        // Set before the rows are rebuilt, because emptyView() returns nothing without it.
        profile_ = profile;
        // An empty chat shows the intro in place of its label.
        page_.rebuildRows();
        refresh();
    }
    // An answer without a profile clears the commands and the flag taken from the cache, unlike a
    // failed request, which keeps them.
    const QList<BotCommand> commands = profile ? profile->commands : QList<BotCommand>();
    // When the cached commands equal the fetched ones, the composer is left alone instead of being
    // refreshed a second time.
    if (profile.has_value() != isBot_ || commands != commands_) {
        isBot_ = profile.has_value();
        commands_ = commands;
        page_.refreshComposer();
    }
}

void BotExtras::followFrame() {
    frame::ChatFrame* frame = page_.frame();
    // Without a frame at this point search and picking are not followed, and otherBarShown()
    // answers false while there is none.
    if (!frame) return;
    connect(frame->search(), &frame::ChatSearch::modeChanged, this, [this] { refresh(); }, Qt::QueuedConnection);
    connect(frame->menu(), &menu::ChatMenu::selectionChanged, this, [this] { refresh(); }, Qt::QueuedConnection);
}

bool BotExtras::otherBarShown() const {
    const frame::ChatFrame* frame = page_.frame();
    return frame && (frame->search()->searching() || frame->menu()->selecting());
}

void BotExtras::refresh() {
    // Every view here depends on the profile, so rebuilds before it arrives, or in a chat with no
    // bot, end at once.
    if (!profile_) return;
    const bool otherBar = otherBarShown();
    const BotChatShown shown =
        botChatShown(profile_, page_.listState().firstLoad, page_.messages().empty(),
                     page_.disabledReason().has_value(), otherBar);
    QWidget* area = page_.composerSlot();
    auto* column = area ? qobject_cast<QVBoxLayout*>(area->layout()) : nullptr;
    if (!column) return;
    if (shown.startBar && !start_) {
        QPointer<BotExtras> self(this);
        start_ = new BotStartBar([self] {
            if (self) launch(&self->page_, self->_sendCommand(QStringLiteral("/start")));
        });
        column->addWidget(start_);
    }
    // Has to be set before the composer's visibility changes below: showing it can send a Show
    // event through eventFilter at once, which reads this flag.
    startShown_ = shown.startBar;
    if (start_) start_->setVisible(shown.startBar);
    // While search or picking has the bottom, the frame decides on the composer.
    if (Composer* composer = page_.composer(); composer && !otherBar) composer->setVisible(!shown.startBar);
    if (shown.managerPanel && !panel_) {
        QPointer<ChatPage> page(&page_);
        panel_ = new BotManagerPanel([page](QString path) {
            if (page) openManagerPage(page, path);
        });
        // Index 0 puts the panel at the top of the column, while the start bar is appended at the
        // bottom.
        column->insertWidget(0, panel_);
        if (Composer* composer = page_.composer()) {
            // Connected together with the panel's creation, so repeated refreshes do not pile up
            // connections.
            connect(composer->field(), &QPlainTextEdit::textChanged, this, [this] { showPanel(); });
            connect(composer, &Composer::managerPanelToggled, this, [this] { showPanel(); });
            composer->setManagerPanel(true);
        }
    }
    showPanel();
}

// The panel gives way while something is typed or a message is edited,
// and while the commands tool has it hidden.
void BotExtras::showPanel() {
    if (!panel_) return;
    const Composer* composer = page_.composer();
    // Blanks alone do not count as typing: "  " keeps the panel, "/st" hides it. Editing hides it
    // even when the field is empty, and without a composer it stays shown.
    panel_->setVisible(!composer || (composer->text().trimmed().isEmpty() && !composer->args().editing.has_value() &&
                                     !composer->managerPanelHidden()));
}

}  // namespace fenk::ui::chat::botui

#include "moc_bot_extras.cpp"
