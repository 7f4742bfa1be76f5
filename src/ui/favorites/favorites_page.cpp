/*
 * Shows the saved favorites with a search field and kind chips, and acts on a tapped one. The
 * field and the chips set query_ and kind_; load asks the back end with both and hands the answer
 * to the list, whose items are the page's one copy. showBody picks spinner, empty text or list
 * from loading_ and those items, so it has to run after either changes. A tap closes the page with
 * the favorite in pick mode, and otherwise goes on to browse, which sends or deletes it.
 */
#include "ui/favorites/favorites_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "im/kinds/rich.h"
#include "im/pipeline/send_setup.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/favorites/favorites_list.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"
#include "ui/pickers/pickers.h"
#include "ui/settings/settings_sheet.h"
#include "ui/widgets/common.h"
#include "ui/widgets/h_scroll_strip.h"

namespace fenk::ui::favorites {

using i18n::t;

FavoritesPage::FavoritesPage(Im& im, bool pickMode, bool embedded, QWidget* parent)
    : Page(pickMode ? t("favorites.titlePick") : t("favorites.title"), "bg", parent),
      im_(im),
      pick_(pickMode) {
    setObjectName("favoritesPage");
    setAppBarVisible(!embedded);
    QVBoxLayout* col = bodyLayout();
    col->setSpacing(0);

    search_ = new QLineEdit;
    search_->setObjectName("favorites-search");
    search_->setPlaceholderText(t("favorites.searchPh"));
    search_->setClearButtonEnabled(true);
    search_->setMaxLength(100);
    search_->addAction(glyphIcon(Glyph::search, TgX::tg(this).textMuted, 16), QLineEdit::LeadingPosition);
    // Each change restarts the 300 ms pause, so five letters typed quickly lead to one request
    // with the last text. query_ is set at once, so a chip chosen during the pause already
    // searches with it.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text;
        searchTimer_.cancel();
        searchTimer_ = Clock::I().singleShot(kSearchPauseMs, this, [this] { launch(this, load()); });
    });
    auto* searchBox = new QWidget;
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(16, 10, 16, 4);
    searchRow->addWidget(search_);
    col->addWidget(searchBox);

    QList<QWidget*> chipViews;
    for (const auto& [kind, label] : rich::favoriteKinds()) {
        auto* chip = new QPushButton(label);
        chip->setObjectName("favorites-kind-" + (kind.isEmpty() ? QStringLiteral("all") : kind));
        chip->setProperty("variant", "chip");
        chip->setProperty("kind", kind);
        chip->setCheckable(true);
        // The chip with the empty kind starts checked to match kind_, which starts empty.
        chip->setChecked(kind.isEmpty());
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, kind = kind] { chooseKind(kind); });
        chips_ << chip;
        chipViews << chip;
    }
    auto* strip = new HScrollStrip(chipViews, 8, QMargins(16, 8, 16, 8));
    strip->setObjectName("favorites-chips");
    strip->setFixedHeight(48);
    strip->setStyleSheet("QScrollArea#hScrollArea, QScrollArea#hScrollArea > QWidget > QWidget"
                         " { background: transparent; }");
    col->addWidget(strip);

    // The order in which pages are added sets the indexes showBody uses: 0 spinner, 1 empty text,
    // 2 list.
    body_ = new QStackedWidget;
    auto* spinnerBox = new QWidget;
    auto* spinnerCol = new QVBoxLayout(spinnerBox);
    auto* spinner = new QProgressBar;
    spinner->setObjectName("loading");
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(120);
    spinnerCol->addWidget(spinner, 0, Qt::AlignCenter);
    body_->addWidget(spinnerBox);
    empty_ = new QLabel;
    empty_->setObjectName("favorites-empty");
    empty_->setProperty("role", "muted");
    empty_->setAlignment(Qt::AlignCenter);
    body_->addWidget(empty_);
    list_ = new FavoritesList;
    connect(list_, &PaintedList::activated, this, [this](int row) { tapRow(row); });
    body_->addWidget(list_);
    col->addWidget(body_, 1);
    // Both calls use the widgets built above, so they come last. loading_ starts true, so the
    // spinner is up before the first request.
    showBody();
    launch(this, load());
}

const QList<api::Favorite>& FavoritesPage::shown() const { return list_->items(); }

void FavoritesPage::showBody() {
    const bool empty = list_->items().isEmpty();
    // The spinner shows just while there are no rows; during a further search the old rows stay
    // visible until the answer comes.
    if (loading_ && empty) {
        body_->setCurrentIndex(0);
    } else if (empty) {
        const bool filtered = !query_.trimmed().isEmpty() || !kind_.isEmpty();
        empty_->setText(t(filtered ? "favorites.notFound" : "favorites.empty"));
        body_->setCurrentIndex(1);
    } else {
        body_->setCurrentIndex(2);
    }
}

void FavoritesPage::chooseKind(const QString& kind) {
    kind_ = kind;
    // A click toggles a checkable button by itself, so clicking the chosen chip again would leave
    // it unchecked. Setting each chip by its kind restores it, and unchecks the former one after a
    // change.
    for (QPushButton* chip : chips_) chip->setChecked(chip->property("kind").toString() == kind);
    launch(this, load());
}

QCoro::Task<> FavoritesPage::load() {
    Alive alive(this);
    loading_ = true;
    showBody();
    try {
        QCoro::Task<QList<api::Favorite>> asking = im_.biz().favorites(kind_, query_.trimmed());
        QList<api::Favorite> items = co_await std::move(asking);
        if (!alive) co_return;
        list_->setItems(std::move(items));
    } catch (const std::exception& e) {
        // A failed request leaves the old rows in place. The toast needs the page, which may have
        // been destroyed during the wait.
        if (alive) common::toast(this, common::errText(e));
    }
    if (!alive) co_return;
    loading_ = false;
    showBody();
}

void FavoritesPage::tapRow(int row) {
    if (row < 0 || row >= list_->items().size()) return;
    // Taken as a copy, because the list's items can be replaced while the sheet is open or a
    // request runs.
    const api::Favorite favorite = list_->items()[row];
    if (pick_) {
        finish(favorite);
        return;
    }
    launch(this, browse(favorite));
}

QCoro::Task<> FavoritesPage::browse(api::Favorite favorite) {
    QCoro::Task<std::optional<QString>> picking = settings::pickFromSheet(
        this, {},
        {{"send", settings::SettingsIcon::send, t("favorites.sendToFriend"), {}, false},
         {"delete", settings::SettingsIcon::trash, t("common.delete"), {}, true}});
    QCoro::Task<std::optional<QString>> guarded = guard(this, std::move(picking));
    const std::optional<QString> action = co_await std::move(guarded);
    if (!action) co_return;
    if (*action == "send") {
        QCoro::Task<std::optional<imsdk::ImConversation>> choosing = pickers::pickConversation(this, im_);
        QCoro::Task<std::optional<imsdk::ImConversation>> chosen = guard(this, std::move(choosing));
        const std::optional<imsdk::ImConversation> conversation = co_await std::move(chosen);
        if (!conversation) co_return;
        QCoro::Task<> sending = sendTo(*conversation, favorite);
        co_await std::move(sending);
        co_return;
    }
    // Whatever is not send lands here, so another entry in the sheet needs its own branch above,
    // or it would ask to delete.
    QCoro::Task<bool> asking = common::confirm(
        this, t("favorites.deleteConfirm"), {.body = {}, .ok = t("common.delete"), .danger = true});
    QCoro::Task<bool> confirmed = guard(this, std::move(asking));
    if (!co_await std::move(confirmed)) co_return;
    Alive alive(this);
    try {
        QCoro::Task<Json> deleting = im_.biz().deleteFavorite(favorite.id);
        co_await std::move(deleting);
        if (!alive) co_return;
        QList<api::Favorite> rest = list_->items();
        // Removes by id from the items held now, not by the tapped row, since a load may have
        // replaced them during the waits. showBody follows because the last favorite may have
        // gone.
        rest.removeIf([&](const api::Favorite& f) { return f.id == favorite.id; });
        list_->setItems(std::move(rest));
        showBody();
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
}

// Builds a forward message from the favorite's saved one and sends it. The page is not checked
// between the waits: leaving it does not stop the sending, it just drops the toasts. An exception
// while the message is prepared is shown with its reason, a false answer from sending with a plain
// failure text.
QCoro::Task<> FavoritesPage::sendTo(imsdk::ImConversation conversation, api::Favorite favorite) {
    Alive alive(this);
    std::optional<imsdk::ImMessage> message;
    Im& im = im_;  // the service: the page may be gone after the wait
    try {
        QCoro::Task<> ready = im.untilReady();
        co_await std::move(ready);
        const imsdk::ImMessage copy(rich::sentCopy(favorite.message));
        QCoro::Task<imsdk::ImMessage> creating = im.client().messageManager().createForwardMessage(copy);
        message = co_await std::move(creating);
    } catch (const std::exception& e) {
        if (alive) common::toast(this, t("favorites.sendFailedErr", {{"err", common::errText(e)}}));
        co_return;
    }
    QCoro::Task<bool> sending = send::sendToConversation(conversation, *message);
    const bool ok = co_await std::move(sending);
    if (!alive) co_return;
    common::toast(this, ok ? t("favorites.sentTo", {{"name", QString::fromStdString(conversation.showName())}})
                           : t("favorites.sendFailed"));
}

QCoro::Task<std::optional<api::Favorite>> pickFavorite(const QWidget* context, Im& im) {
    // Pushed on the caller's own navigator: the answer must come back to it.
    Navigator* nav = Navigator::of(context);
    // A context outside any navigator gets an empty answer, and no page is created.
    if (!nav) co_return std::nullopt;
    QCoro::Task<std::optional<api::Favorite>> shown =
        nav->pushFor<api::Favorite>(new FavoritesPage(im, true, false));
    std::optional<api::Favorite> picked = co_await std::move(shown);
    co_return picked;
}

}  // namespace fenk::ui::favorites

#include "moc_favorites_page.cpp"
