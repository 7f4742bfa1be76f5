/*
 * Shows a searchable, paged list of public channels as one of four views: spinner, retry, nothing
 * found, or the list. load() fetches into cards_ and sets the loading, failed and ended flags, and
 * rebuild() turns these into the view, once before the request and once after. Each load takes a
 * new number from gen_, and only the answer to the newest one is applied.
 */
#include "ui/channels/channel_directory.h"

#include "api/biz_api.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/channels/channel_list.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/list_page.h"
#include "ui/contacts/person_list.h"
#include "ui/kit/lifetime.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace fenk::ui::channel_ui {

using i18n::t;

namespace {

QWidget* directoryCentred(QWidget* inner) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->addStretch(1);
    col->addWidget(inner, 0, Qt::AlignCenter);
    col->addStretch(1);
    return box;
}

}  // namespace

ChannelDirectory::ChannelDirectory(QWidget* parent) : QWidget(parent) {
    setObjectName("channelDirectory");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    field_ = new QLineEdit;
    field_->setObjectName("channelSearch");
    field_->setPlaceholderText(QStringLiteral("🔍  ") + t("channels.searchPh"));
    field_->setClearButtonEnabled(true);
    connect(field_, &QLineEdit::returnPressed, this, [this] { search(field_->text()); });
    auto* top = new QWidget;
    auto* topCol = new QVBoxLayout(top);
    topCol->setContentsMargins(16, 8, 16, 8);
    topCol->addWidget(field_);
    col->addWidget(top);

    stack_ = new QStackedLayout;
    spinner_ = directoryCentred(new contacts::LoadingSpinner);
    retry_ = new QPushButton(t("common.retry"));
    retry_->setObjectName("retry");
    retry_->setProperty("variant", "plain");
    connect(retry_, &QPushButton::clicked, this, [this] { launch(this, load()); });
    none_ = new QLabel(t("channels.noneFound"));
    none_->setObjectName("noneFound");
    none_->setProperty("role", "muted");
    list_ = new contacts::PersonList;
    list_->setObjectName("channelList");
    connect(list_, &contacts::PersonList::activated, this, [this](int row) { choose(row); });
    // The order matters: rebuild() picks the first three views by index, 0 for loading, 1 for
    // failed and 2 for nothing found.
    stack_->addWidget(spinner_);
    stack_->addWidget(directoryCentred(retry_));
    stack_->addWidget(directoryCentred(none_));
    stack_->addWidget(list_);
    col->addLayout(stack_, 1);
    rebuild();
    launch(this, load());
}

void ChannelDirectory::search(const QString& text) {
    // load() reads the query from here, so it is set first. Earlier results stay on screen until
    // the new answer replaces them.
    query_ = text.trimmed();
    launch(this, load());
}

QCoro::Task<> ChannelDirectory::load(bool more) {
    const int gen = ++gen_;
    loading_ = true;
    failed_ = false;
    rebuild();
    Alive alive(this);
    // The next page starts after the cards already held: with 40 cards the offset is 40. A new
    // search starts at 0.
    const int offset = more ? int(cards_.size()) : 0;
    try {
        auto asking = chats::im().biz().publicChannels(query_, offset);
        const QList<fenk::channels::ChannelCard> page = co_await std::move(asking);
        // alive is tested first because gen_ belongs to the widget. An overtaken request leaves
        // loading_ alone, as the newer one is still using it.
        if (!alive || gen != gen_) co_return;
        if (more)
            cards_ += page;
        else
            cards_ = page;
        // A short page means the end. If the last page is exactly full, the footer stays and one
        // more request brings an empty page.
        ended_ = page.size() < kFullPage;
    } catch (...) {
        if (!alive || gen != gen_) co_return;
        failed_ = true;
    }
    loading_ = false;
    rebuild();
}

// Rows match cards_ by index, and the row after them is the footer: with 20 cards, row 19 opens a
// card and row 20 loads more.
void ChannelDirectory::choose(int row) {
    if (row < 0) return;
    if (row < int(cards_.size())) {
        channel_list::openChannelCard(this, cards_[row]);
        return;
    }
    // The footer row asks for the next page.
    if (!loading_ && !ended_) launch(this, load(true));
}

void ChannelDirectory::rebuild() {
    if (cards_.isEmpty()) {
        // The spinner, retry and empty views appear only without cards. Once there are some, the
        // list stays and the footer shows the loading.
        stack_->setCurrentIndex(loading_ ? 0 : failed_ ? 1 : 2);
        return;
    }
    std::vector<contacts::PersonItem> items;
    items.reserve(size_t(cards_.size()) + 1);
    for (const auto& card : cards_) items.push_back(channelTile(card));
    if (!ended_) {
        contacts::PersonItem footer;
        footer.id = QStringLiteral("loadMore");
        footer.avatar = 0;
        if (loading_) {
            footer.kind = contacts::PersonItem::note;
            footer.title = t("channels.loading");
        } else {
            footer.accent = true;
            footer.title = t("channels.loadMore");
        }
        items.push_back(std::move(footer));
    }
    list_->setItems(std::move(items));
    stack_->setCurrentWidget(list_);
}

}  // namespace fenk::ui::channel_ui

#include "moc_channel_directory.cpp"
