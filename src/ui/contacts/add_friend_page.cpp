/*
 * Looks up one person or public channel from a single search field and shows the match as a
 * clickable row. classify decides from the typed text which look-up applies, search runs it and
 * stores the outcome in members, and showResult rebuilds the result area from those members. They
 * must therefore be set before showResult is called. At most one of the user and the channel is
 * set after a search, because the channel is asked for only when no user came back. Look-ups
 * suspend, so the page may be closed before they return.
 */
#include "ui/contacts/add_friend_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "api/reply_reader.h"
#include "im/session/im.h"
#include "services/account.h"
#include "services/i18n.h"
#include "ui/kit/page_scroll.h"
#include "services/share_link.h"
#include "ui/auth/primary_button.h"
#include "ui/auth/scan_page.h"
#include "ui/chats/chats_env.h"
#include "ui/kit/lifetime.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/common.h"
#include "ui/widgets/glyphs.h"

namespace fenk::ui::contacts {

namespace add_friend {

// Sorts the text by shape alone, without any request. E-mail is tested first and phone only if
// that fails, so the two never both apply. As an example, "@ann_1" is no contact; its name becomes
// "ann_1", whose five characters also fit a channel name, while "@ann" is too short for one.
Query classify(const QString& typed) {
    Query q;
    q.text = typed.trimmed();
    const bool email = share_link::isEmail(q.text);
    const bool phone = !email && account::isPhone(q.text);
    q.byContact = email || phone;
    // A phone number is sent as the digits the phone test read; with its
    // spaces and dashes kept no account would ever match it.
    static const QRegularExpression marks(QStringLiteral("[\\s()\\-]"));
    // The marks are removed from a copy, so text keeps what was typed. If the phone test accepts
    // "030 12-34", the look-up sends "0301234"; an e-mail address goes out unchanged.
    q.lookupText = phone ? QString(q.text).remove(marks) : q.text;
    // Only one "@" is dropped: "@@ann_1" becomes "@ann_1", which the channel pattern then rejects.
    q.name = q.text.startsWith('@') ? q.text.mid(1) : q.text;
    static const QRegularExpression channelRe(QStringLiteral("\\A[A-Za-z0-9_]{5,32}\\z"));
    q.channelName = channelRe.match(q.name).hasMatch();
    return q;
}

}  // namespace add_friend

namespace {

// The row of the person found: avatar, nickname, "@name", chevron.
class FoundUserRow : public QPushButton {
public:
    explicit FoundUserRow(const api::PublicUser& u) {
        setObjectName("foundUser");
        setCursor(Qt::PointingHandCursor);
        setProperty("variant", "plain");
        // The style sheet's button height would otherwise clip the avatar.
        setStyleSheet("QPushButton#foundUser { min-height: 72px; padding: 0; border-radius: 12px; }");
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(16, 10, 12, 10);
        h->setSpacing(14);
        // An empty picture address is passed as no picture at all.
        auto* avatar = new Avatar(u.userID, u.nickname, u.faceURL.isEmpty() ? std::nullopt : std::optional(u.faceURL), 48);
        // Lets clicks on the picture fall through to the button beneath it.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(u.nickname);
        name->setObjectName("foundName");
        name->setStyleSheet("font-size: 16px; font-weight: 600;");
        texts->addWidget(name);
        // A person without a user name gets no second line, rather than a lone "@".
        if (!u.username.isEmpty()) {
            auto* handle = new QLabel("@" + u.username);
            handle->setObjectName("foundHandle");
            handle->setProperty("role", "soft");
            texts->addWidget(handle);
        }
        for (auto* l : findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addLayout(texts, 1);
        auto* chevron = new GlyphView(Glyph::chevron, 18);
        h->addWidget(chevron);
    }
};

}  // namespace

AddFriendPage::AddFriendPage(QWidget* parent) : Page(i18n::t("contacts.addFriend"), "bg", parent) {
    setObjectName("addFriendPage");
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 16, 20, 24);
    col->setSpacing(10);

    auto* label = new QLabel(i18n::t("newChat.placeholder"));
    label->setProperty("role", "soft");
    col->addWidget(label);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    query_ = new QLineEdit;
    query_->setObjectName("friendQuery");
    query_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText);
    row->addWidget(query_, 1);
    auto* go = new auth::PrimaryButton(i18n::t("common.search"));
    go->setObjectName("friendSearch");
    go->setFixedWidth(96);
    searchButton_ = go;
    spinner_ = go;
    row->addWidget(go);
    col->addLayout(row);
    auto* helper = new QLabel(i18n::t("app.newChat.helper"));
    helper->setWordWrap(true);
    helper->setProperty("role", "soft");
    helper->setStyleSheet("font-size: 12px;");
    col->addWidget(helper);

    auto* resultBox = new QWidget;
    results_ = new QVBoxLayout(resultBox);
    results_->setContentsMargins(0, 8, 0, 8);
    col->addWidget(resultBox);

    auto* buttons = new QHBoxLayout;
    auto* scan = new QPushButton(glyphIcon(Glyph::scan, TgX::tg().textMain, 18), i18n::t("newChat.scan"));
    scan->setObjectName("scanButton");
    scan->setProperty("variant", "outlined");
    auto* myQr = new QPushButton(glyphIcon(Glyph::qr, TgX::tg().textMain, 18), i18n::t("newChat.myQr"));
    myQr->setObjectName("myQrButton");
    myQr->setProperty("variant", "outlined");
    for (auto* b : {scan, myQr}) {
        b->setMinimumHeight(42);
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b);
    }
    col->addLayout(buttons);
    col->addStretch();
    bodyLayout()->addWidget(pageScroll(content));

    // The button and the Return key start the same coroutine; search() itself turns away a second
    // start while one is running.
    connect(go, &QPushButton::clicked, this, [this] { launch(this, search()); });
    connect(query_, &QLineEdit::returnPressed, this, [this] { launch(this, search()); });
    connect(scan, &QPushButton::clicked, this, [this] { chats::push(this, new auth::ScanPage); });
    connect(myQr, &QPushButton::clicked, this, [this] { chats::openScreen(this, chats::Screen::myQr); });
    query_->setFocus();
}

// The text is classified once at the start, so edits made during the wait do not affect the
// running search. Results are held in locals until every look-up has returned; until then the
// members and the rows on the page still show the previous search.
QCoro::Task<> AddFriendPage::search() {
    const add_friend::Query q = add_friend::classify(query_->text());
    if (q.text.isEmpty()) {
        common::toast(this, i18n::t("newChat.enterQuery"));
        co_return;
    }
    // Set before the first wait and cleared after the try block, on success as on failure. Without
    // this guard two searches could overlap and the slower one would replace the newer result.
    if (searching_) co_return;
    searching_ = true;
    static_cast<auth::PrimaryButton*>(searchButton_)->setBusy(true);
    Alive alive(this);
    try {
        api::BizApi& biz = chats::im().biz();
        std::optional<api::PublicUser> user;
        if (q.byContact) {
            auto looking = biz.lookup(q.lookupText);
            user = co_await std::move(looking);
        } else {
            auto resolving = biz.resolveUser(q.name);
            user = co_await std::move(resolving);
        }
        std::optional<Json> channel;
        // A channel is tried only after a user name found nobody, and only if the name has a
        // channel's shape and the hook is installed. A contact search never gets here.
        if (alive && !q.byContact && !user && q.channelName && chats::hooks().channelByName) {
            auto finding = chats::hooks().channelByName(q.name);
            channel = co_await std::move(finding);
        }
        // Past this point members are touched, so a closed page has to leave first; the catch
        // block makes the same test for a look-up that failed after closing.
        if (!alive) co_return;
        channel_ = channel;
        const auto& session = chats::im().session();
        // The user's own account counts as no match. Since a user was found, no channel was asked
        // for either, so the page shows the not-found text. Without a session there is nothing to
        // compare with and the match is kept.
        user_ = user && !(session && user->userID == session->userID) ? user : std::nullopt;
        searched_ = true;
        // Set after each completed search, even one with a match; showResult uses it only when
        // there is neither a user nor a channel.
        notFound_ = i18n::t(q.byContact ? "shareLink.notFound" : "newChat.notFoundId");
        showResult();
    } catch (...) {
        if (!alive) co_return;
        // A failure is only announced. The members stay as they were, so the rows of the previous
        // search remain on the page.
        common::toast(this, i18n::t("newChat.lookupFailed",
                                    {{"err", common::errText(std::current_exception())}}));
    }
    searching_ = false;
    static_cast<auth::PrimaryButton*>(searchButton_)->setBusy(false);
}

// Empties the result area and fills it again from the members. Before the first completed search
// searched_ is false, which keeps the not-found text away.
void AddFriendPage::showResult() {
    while (QLayoutItem* item = results_->takeAt(0)) {
        // The layout does not own its widgets, so widget and layout item are released separately.
        // deleteLater waits for the event loop, so a row is not destroyed while one of its own
        // events is still being handled.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (searched_ && !user_ && !channel_) {
        auto* none = new QLabel(notFound_);
        none->setObjectName("notFound");
        none->setProperty("role", "soft");
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(48);
        results_->addWidget(none);
    }
    if (channel_) {
        auto* tile = new QPushButton(glyphIcon(Glyph::loudspeaker, TgX::tg().accent, 22),
                                     api::str(*channel_, "name"));
        tile->setObjectName("foundChannel");
        tile->setProperty("variant", "plain");
        tile->setMinimumHeight(56);
        // The channel's whole record travels to the next screen as JSON text. The click handler
        // holds its own copy, because a later search may replace channel_.
        const QString card = QString::fromStdString(channel_->dump());
        connect(tile, &QPushButton::clicked, this,
                [this, card] { chats::openScreen(this, chats::Screen::channel, card); });
        results_->addWidget(tile);
    }
    if (user_) {
        auto* row = new FoundUserRow(*user_);
        // Copied for the handler for the same reason: user_ can change before the click.
        const QString id = user_->userID;
        connect(row, &QPushButton::clicked, this,
                [this, id] { chats::openScreen(this, chats::Screen::userProfile, id); });
        results_->addWidget(row);
    }
}

}  // namespace fenk::ui::contacts

#include "moc_add_friend_page.cpp"
