/*
 * Runs the square's search and shows its results in three lists. Submitted text passes through
 * go(), which normalises it, stores it as a recent query and, for a new query, builds fresh result
 * widgets and starts more() for users and topics; the notes list asks for its pages through a
 * callback. Scrolling near the end and clicking a retry row lead back to more(). Replies arrive
 * after a suspension, so the coroutines check that the page still exists, and more() also compares
 * the generation number that go() raises.
 */
#include "ui/square/square_search_page.h"

#include "api/biz_api.h"
#include "feed/feed_helpers.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "ui/chats/chats_env.h"
#include "ui/feed/note_fall.h"
#include "ui/feed/note_lists.h"
#include "ui/kit/navigator.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/common.h"
#include "util/detach.h"
#include "util/json_safe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace fenk::ui::square {

namespace {

// Item roles of the result lists: a user row's face, and the retry row of a page that failed.
constexpr int kSearchFaceRole = Qt::UserRole + 1, kSearchRetryRole = Qt::UserRole + 2;

// User rows with the user's avatar (36) before the name; the list stays one widget.
class SearchUserRowDelegate : public QStyledItemDelegate {
public:
    explicit SearchUserRowDelegate(QListWidget* list) : QStyledItemDelegate(list) {
        avatars_ = new AvatarPainter([list] { list->viewport()->update(); }, this);
    }
    // The extra 48 pixels are the 12 left of the avatar plus its 36, and a height of 52 leaves
    // room around the face. A base hint of 120 by 20 becomes 168 by 52.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        return isUser(index) ? QSize(base.width() + 48, std::max(base.height(), 52)) : base;
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!isUser(index)) return QStyledItemDelegate::paint(p, option, index);
        QStyleOptionViewItem shifted = option;
        // Only the left edge moves, so the base class draws its text and selection from x = 48 on.
        // The face below is placed from the unshifted rectangle.
        shifted.rect.adjust(48, 0, 0, 0);
        QStyledItemDelegate::paint(p, shifted, index);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect face(option.rect.left() + 12, option.rect.center().y() - 18, 36, 36);
        avatars_->paint(*p, face, index.data(Qt::UserRole).toString(), index.data(Qt::DisplayRole).toString(),
                        index.data(kSearchFaceRole).toString());
        p->restore();
    }

private:
    // A user row is known by the id under Qt::UserRole. The retry row and the "no users" row carry
    // none, so they are sized and drawn as plain text.
    static bool isUser(const QModelIndex& index) { return !index.data(Qt::UserRole).toString().isEmpty(); }
    AvatarPainter* avatars_;
};

}  // namespace

// Built anew on each call, so a read or write goes to the user id held at that moment.
QString recentKey() {
    return QStringLiteral("feed.search.recent.") + chats::im().userID.get().value_or(QString());
}

// Builds the bar and the suggestions only; the result widgets stay null until go() runs the first
// query.
SquareSearchPage::SquareSearchPage(QWidget* parent) : Page(QString(), QStringLiteral("bg"), parent) {
    setObjectName(QStringLiteral("square-search-page"));
    box_ = new QLineEdit(this);
    box_->setObjectName(QStringLiteral("search-box"));
    box_->setPlaceholderText(i18n::t(QStringLiteral("feed.search.ph")));
    box_->setMaxLength(30);
    box_->setClearButtonEnabled(true);
    addBarAction(box_);
    auto* goButton = new QPushButton(i18n::t(QStringLiteral("feed.search.go")), this);
    goButton->setObjectName(QStringLiteral("search-go"));
    goButton_ = goButton;
    addBarAction(goButton);
    connect(goButton, &QPushButton::clicked, this, [this] { go(box_->text()); });
    connect(box_, &QLineEdit::returnPressed, this, [this] { go(box_->text()); });
    // textEdited reports edits by the user and not setText(), so go() can rewrite the box without
    // ending up here. An empty query_ means the suggestions are already showing.
    connect(box_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty() && !query_.isEmpty()) showSuggestions();
    });

    suggestions_ = new QWidget(body());
    suggestions_->setObjectName(QStringLiteral("search-suggestions"));
    auto* col = new QVBoxLayout(suggestions_);
    col->setContentsMargins(16, 12, 16, 12);
    auto* recentHead = new QHBoxLayout;
    auto* recentTitle = new QLabel(i18n::t(QStringLiteral("feed.search.recent")), suggestions_);
    auto* clear = new QPushButton(i18n::t(QStringLiteral("feed.search.clear")), suggestions_);
    clear->setObjectName(QStringLiteral("search-recent-clear"));
    clear->setFlat(true);
    // A quiet text action beside the heading, not the theme's filled button.
    clear->setProperty("variant", "text");
    connect(clear, &QPushButton::clicked, this, &SquareSearchPage::clearRecent);
    recentHead->addWidget(recentTitle);
    recentHead->addStretch(1);
    recentHead->addWidget(clear);
    col->addLayout(recentHead);
    recentLabel_ = new QLabel(suggestions_);
    recentLabel_->setObjectName(QStringLiteral("search-recent"));
    recentLabel_->setWordWrap(true);
    recentLabel_->setTextFormat(Qt::RichText);
    connect(recentLabel_, &QLabel::linkActivated, this, [this](const QString& link) {
        // The seven characters of "recent:" are cut off, so "recent:2" gives 2. toInt() yields 0
        // for text that is no number, which is why the prefix and the range are both checked
        // before the list is indexed.
        const int at = link.mid(7).toInt();
        if (link.startsWith(QLatin1String("recent:")) && at >= 0 && at < recent_.size()) go(recent_[at]);
    });
    col->addWidget(recentLabel_);
    // This property marks the heading and its clear button so that saveRecent() can hide the two
    // together. The hot topics heading is left unmarked and stays.
    for (QWidget* w : {static_cast<QWidget*>(recentTitle), static_cast<QWidget*>(clear)}) w->setProperty("recentHead", true);
    col->addWidget(new QLabel(i18n::t(QStringLiteral("feed.search.hot")), suggestions_));
    hot_ = new QLabel(i18n::t(QStringLiteral("common.loading")), suggestions_);
    hot_->setObjectName(QStringLiteral("search-hot"));
    hot_->setTextFormat(Qt::RichText);
    connect(hot_, &QLabel::linkActivated, this, [this](const QString& link) {
        if (auto* nav = Navigator::of(this)) nav->push(new ui::feed::NoteListPage(link.mid(6)));
    });
    col->addWidget(hot_);
    col->addStretch(1);
    bodyLayout()->addWidget(suggestions_, 1);

    recent_ = Preferences::I().getStringList(recentKey());
    // Called here to draw the chips. The list equals the stored one, so nothing is written back.
    saveRecent(recent_);
    fenk::detach(loadHot(), "hot topics");
}

void SquareSearchPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    fitBox();
    // The page is for typing: the field takes the focus once it is on screen.
    if (!focused_) {
        focused_ = true;
        // The zero timer waits until the show event has been handled. With box_ as its context,
        // the call is dropped if the field is destroyed first.
        QTimer::singleShot(0, box_, [box = box_] { box->setFocus(Qt::OtherFocusReason); });
    }
}

void SquareSearchPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    fitBox();
}

// The field fills the bar between the back button and the go button.
void SquareSearchPage::fitBox() {
    // With a page 800 wide and a go button hint of 60, room is 800 - 64 - 60 - 16 = 660. The clamp
    // below keeps the field at 160 or more on a narrow page and at 900 or less on a wide one.
    const int room = width() - 64 - goButton_->sizeHint().width() - 16;
    box_->setFixedWidth(std::clamp(room, 160, 900));
}

void SquareSearchPage::saveRecent(const QStringList& list) {
    recent_ = list;
    QStringList chips;
    // A chip's link carries the position in recent_, not the query, so the label must be redrawn
    // whenever the list changes. The two-string arg() fills %2 and %3 in one pass; chained calls
    // would replace a "%3" typed inside a query.
    for (int i = 0; i < list.size(); ++i)
        chips << QStringLiteral("<a href=\"recent:%1\" style=\"color:%3; text-decoration:none\">%2</a>")
                     .arg(i)
                     .arg(list[i].toHtmlEscaped(), TgX::tg(this).accent.name());
    recentLabel_->setText(chips.join(QStringLiteral("&nbsp;&nbsp; ")));
    const bool any = !list.isEmpty();
    recentLabel_->setVisible(any);
    for (QWidget* w : suggestions_->findChildren<QWidget*>())
        if (w->property("recentHead").toBool()) w->setVisible(any);
    // The list on screen changes even when the store fails.
    if (list.isEmpty())
        Preferences::I().remove(recentKey());
    else if (list != Preferences::I().getStringList(recentKey()))
        Preferences::I().setStringList(recentKey(), list);
}

// An empty list hides the heading and chips and removes the stored key. The box and any results
// stay as they are.
void SquareSearchPage::clearRecent() {
    saveRecent({});
}

QCoro::Task<> SquareSearchPage::loadHot() {
    // The page may be closed while the request runs. The pointer turns null then, and it is tested
    // before any member is touched.
    QPointer<SquareSearchPage> self(this);
    QList<api::TopicCount> topics;
    try {
        auto job = chats::im().biz().hotTopics();
        topics = co_await job;
    } catch (...) {
        topics.clear();  // a failed load shows no rows
    }
    if (!self) co_return;
    QString html;
    // Topics in the theme's accent without underlines: rich text's default link blue is unreadable on dark.
    const QString accent = TgX::tg(self.data()).accent.name();
    for (int i = 0; i < topics.size(); ++i) {
        const QString colour = i < 3 ? QStringLiteral("#E5484D") : QStringLiteral("#8A8A8A");
        // The name serves as link target and as label, escaped in both places. As with the chips,
        // one arg() call fills the last three places, so a percent sign in a topic name is left
        // alone.
        html += QStringLiteral("<p><b style=\"color:%1\">%2</b>&nbsp;&nbsp;<a href=\"topic:%3\" "
                               "style=\"color:%5; text-decoration:none\">#%4</a></p>")
                    .arg(colour)
                    .arg(i + 1)
                    .arg(topics[i].name.toHtmlEscaped(), topics[i].name.toHtmlEscaped(), accent);
    }
    // Also reached after a failed load, when the empty text takes the loading message away.
    // hotLoaded is sent in either case.
    hot_->setText(html);
    emit hotLoaded();
}

// Clearing query_ matters: go() would otherwise take the same text for the query on screen and
// reuse the hidden results. As it is, submitting it again starts a new search.
void SquareSearchPage::showSuggestions() {
    query_.clear();
    if (results_) results_->hide();
    suggestions_->show();
}

void SquareSearchPage::go(const QString& text) {
    // The text may be a reference into recent_, which saveRecent() replaces further down, so the
    // rest works on this copy.
    const QString q = fenk::feed::searchText(text);
    if (q.isEmpty()) return;
    if (box_->text() != q) {
        box_->setText(q);
        box_->setCursorPosition(int(q.size()));
    }
    box_->clearFocus();
    saveRecent(fenk::feed::addRecent(recent_, q));
    suggestions_->hide();
    // Submitting the query already on screen keeps its lists and loaded pages and sends no
    // request, though it has just been recorded as a recent one.
    if (q == query_ && results_) {
        results_->show();
        return;
    }
    query_ = q;
    // Raised before the new lists exist, so a users or topics reply still on its way for the old
    // query no longer matches and is dropped.
    ++generation_;
    if (results_) results_->deleteLater();
    results_ = new QWidget(body());
    auto* col = new QVBoxLayout(results_);
    col->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabBar(results_);
    tabs_->setObjectName(QStringLiteral("search-tabs"));
    // The tab order must match the order in which the pages are added to resultPages_, because the
    // tab index is passed straight on as the page index.
    for (const char* key : {"feed.search.tab.notes", "feed.search.tab.users", "feed.search.tab.topics"})
        tabs_->addTab(i18n::t(QString::fromLatin1(key)));
    resultPages_ = new QStackedWidget(results_);
    // The callback holds its own copy of q, so later pages of this list keep asking for the same
    // query when query_ changes.
    notes_ = ui::feed::notesList(
        [q](std::optional<QString> cursor) {
            return chats::im().biz().notesSearch(QStringLiteral("notes"), q, std::move(cursor));
        },
        results_);
    auto* fall = new ui::feed::NoteFall(notes_, i18n::t(QStringLiteral("feed.search.noNotes")), nullptr, resultPages_);
    fall->setObjectName(QStringLiteral("search-notes"));
    users_ = new QListWidget(resultPages_);
    users_->setObjectName(QStringLiteral("search-users"));
    users_->setItemDelegate(new SearchUserRowDelegate(users_));
    topics_ = new QListWidget(resultPages_);
    topics_->setObjectName(QStringLiteral("search-topics"));
    resultPages_->addWidget(fall);
    resultPages_->addWidget(users_);
    resultPages_->addWidget(topics_);
    connect(tabs_, &QTabBar::currentChanged, resultPages_, &QStackedWidget::setCurrentIndex);
    col->addWidget(tabs_);
    col->addWidget(resultPages_, 1);
    bodyLayout()->addWidget(results_, 1);
    // Both pagers must start afresh. A dropped reply does not clear its loading flag, so a flag
    // left set by the old query would block more() for the new one.
    usersPager_ = Pager{{}, false, false, generation_};
    topicsPager_ = Pager{{}, false, false, generation_};
    const auto pageOnScroll = [this](QListWidget* list, const QString& kind) {
        connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, list, kind](int value) {
            // Asks for the next page within 400 pixels of the end: with a maximum of 1000, a value
            // of 650 does and 500 does not. This fires repeatedly while scrolling, and more()
            // turns away calls made during a load or after the last page.
            if (list->verticalScrollBar()->maximum() - value < 400) fenk::detach(more(kind), "search page");
        });
    };
    pageOnScroll(users_, QStringLiteral("users"));
    pageOnScroll(topics_, QStringLiteral("topics"));
    // A failed page shows one row that tries it again when clicked.
    for (const auto& entry : {std::pair{users_, QStringLiteral("users")}, std::pair{topics_, QStringLiteral("topics")}}) {
        QListWidget* list = entry.first;
        const QString kind = entry.second;
        connect(list, &QListWidget::itemClicked, this, [this, list, kind](QListWidgetItem* item) {
            if (!item->data(kSearchRetryRole).toBool()) return;
            // takeItem() hands the row over to the caller, so it must be deleted here, and item is
            // invalid afterwards. Removing it first keeps a second failure from stacking up retry
            // rows.
            delete list->takeItem(list->row(item));
            fenk::detach(more(kind), "search retry");
        });
    }
    connect(users_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const QString id = item->data(Qt::UserRole).toString();
        // Retry and "no users" rows have no id and open nothing.
        if (id.isEmpty()) return;
        if (auto* nav = Navigator::rootOf(this))
            if (QWidget* page = chats::hooks().pageFor ? chats::hooks().pageFor(chats::Screen::userProfile, id) : nullptr)
                nav->push(page);
    });
    connect(topics_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const QString name = item->data(Qt::UserRole).toString();
        if (auto* nav = Navigator::of(this)) nav->push(new ui::feed::NoteListPage(name));
    });
    // Both lists load at once, whichever tab is open, so the other tabs need no request of their
    // own when first selected.
    fenk::detach(more(QStringLiteral("users")), "search users");
    fenk::detach(more(QStringLiteral("topics")), "search topics");
}

// Fetches and appends one page of "users" or "topics". The type is taken by value because the
// coroutine can outlive the caller's string.
QCoro::Task<> SquareSearchPage::more(QString type) {
    Pager& pager = type == QLatin1String("users") ? usersPager_ : topicsPager_;
    if (pager.loading || pager.done) co_return;
    QPointer<SquareSearchPage> self(this);
    const quint64 gen = generation_;
    const QString q = query_;
    // Set before the first suspension, so a scroll signal arriving meanwhile returns at the check
    // above instead of asking for the same page twice.
    pager.loading = true;
    QPointer<QListWidget> list = type == QLatin1String("users") ? users_ : topics_;
    try {
        auto job = chats::im().biz().notesSearch(type, q, pager.cursor);
        const Json reply = co_await job;
        // A reply for an older query leaves the pagers alone, since they now belong to the newer
        // one.
        if (!self || gen != self->generation_ || !list) co_return;
        Pager& same = type == QLatin1String("users") ? usersPager_ : topicsPager_;
        same.loading = false;
        const Json& next = jsafe::member(reply, "next");
        // A non-empty string in "next" is the cursor for the following page. Null, a missing value
        // or "" clears the cursor, and that marks the list as done.
        same.cursor = next.is_string() && !next.get<std::string>().empty()
                          ? std::optional(QString::fromStdString(next.get<std::string>()))
                          : std::nullopt;
        same.done = !same.cursor;
        for (const Json& row : jsafe::list(reply, type.toStdString())) {
            if (!row.is_object()) continue;
            if (type == QLatin1String("users")) {
                const QString id = QString::fromStdString(jsafe::text(row, "id"));
                const QString nick = QString::fromStdString(jsafe::text(row, "nickname"));
                // The nickname is shown, or the id when there is none. The id and face go into
                // item roles, where the delegate and the activation handler read them.
                auto* item = new QListWidgetItem((nick.isEmpty() ? id : nick) +
                                                 (jsafe::member(row, "exact") == Json(true)
                                                      ? QStringLiteral("   ") + i18n::t(QStringLiteral("feed.search.exact"))
                                                      : QString()));
                item->setData(Qt::UserRole, id);
                item->setData(kSearchFaceRole, QString::fromStdString(jsafe::text(row, "face")));
                list->addItem(item);
            } else {
                const QString name = QString::fromStdString(jsafe::text(row, "name"));
                auto* item = new QListWidgetItem(QStringLiteral("#") + name);
                // The bare name is kept beside the "#" label, since opening the topic needs it
                // without the sign.
                item->setData(Qt::UserRole, name);
                list->addItem(item);
            }
        }
        // The notice waits for the last page, so it is never shown while a cursor remains.
        if (list->count() == 0 && same.done)
            list->addItem(i18n::t(type == QLatin1String("users") ? QStringLiteral("feed.search.noUsers")
                                                                  : QStringLiteral("feed.search.noTopics")));
        emit self->pageLoaded(type);
    } catch (const std::exception& e) {
        if (!self || gen != self->generation_) co_return;
        Pager& same = type == QLatin1String("users") ? usersPager_ : topicsPager_;
        // A failed request leaves the cursor and done as they were, so with loading cleared the
        // retry row asks for the same page again.
        same.loading = false;
        if (list) {
            auto* retry = new QListWidgetItem(common::errText(e) + QStringLiteral("  ·  ") + i18n::t(QStringLiteral("common.retry")));
            retry->setData(kSearchRetryRole, true);
            retry->setForeground(TgX::tg(self.data()).accent);
            list->addItem(retry);
        }
        emit self->pageLoaded(type);
    }
}

}  // namespace fenk::ui::square
