/*
 * Fetches one article and shows it with its author line, text and pictures. article_, error_ and
 * authorName_ hold what is known so far; after each change to them rebuild() makes the content
 * anew as an error, a waiting mark or the article. Loading goes in two steps, the article first
 * and the author's name second, so reading needn't wait for the name. The author also gets a
 * Delete button, which closes the page once the article is gone.
 */
#include "ui/article/article_page.h"

#include "ui/article/article_picture.h"

#include "api/biz_api.h"
#include "im/session/im.h"
#include "imsdk/im_manager.h"
#include "imsdk/user_manager.h"
#include "media/media_rules.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/media/media_viewers.h"
#include "ui/widgets/common.h"
#include "ui/widgets/small_views.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace fenk::ui::article {
namespace {

// lineHeight is a factor: 1.3 becomes "line-height:130%". Escaping comes before line feeds turn
// into <br>, or those tags would show as text. The text is filled in last, so a "%1" within it
// stays as written.
QLabel* articleLabel(const QString& text, qreal px, int weight, qreal lineHeight, const char* name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::RichText);
    // Line height through the rich text; the text itself is escaped.
    label->setText(QStringLiteral("<div style=\"line-height:%1%\">%2</div>")
                       .arg(int(lineHeight * 100))
                       .arg(text.toHtmlEscaped().replace('\n', QStringLiteral("<br>"))));
    QFont f = label->font();
    f.setPixelSize(int(px));
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    return label;
}

}  // namespace

// Hands out the stored function by reference, so assigning to the result replaces it. Pictures
// look it up at the click, which makes a swap count for pages already open.
std::function<void(QWidget*, QString)>& openArticleImage() {
    // Tests swap it; the app opens the picture viewer over the page.
    static std::function<void(QWidget*, QString)> open = [](QWidget* context, QString url) {
        media_pages::openImage(context, std::nullopt, std::move(url));
    };
    return open;
}

ArticlePage::ArticlePage(Im& im, QString articleID, QWidget* parent)
    : Page(i18n::t("components.messageContent.article"), "bg", parent), im_(im), id_(std::move(articleID)) {
    setObjectName("articlePage");
    // Shows the waiting mark, as nothing is loaded yet.
    rebuild();
    launch(this, _load());
}

// Falls back to the default author while the name is unknown or empty, and leaves out the date
// when the article has none.
QString ArticlePage::byline() const {
    QString line = authorName_.isEmpty() ? i18n::t("articleView.defaultAuthor") : authorName_;
    if (article_ && article_->createdAt) {
        const QDate d = article_->createdAt->date();
        line += QStringLiteral(" · ") +
                i18n::t("im.timeline.fullDate", {{"y", d.year()}, {"m", d.month()}, {"d", d.day()}});
    }
    return line;
}

// The two steps have separate handlers, so a failed name lookup can't replace a loaded article
// with an error.
QCoro::Task<> ArticlePage::_load() {
    Alive alive(this);
    try {
        auto asking = im_.biz().getArticle(id_);
        api::Article loaded = co_await std::move(asking);
        if (!alive) co_return;
        article_ = std::move(loaded);
        rebuild();
    } catch (...) {
        // The error takes the page only if no article is there to show.
        if (alive && !article_) {
            error_ = common::errText(std::current_exception());
            rebuild();
        }
        // The second step reads article_->author, so it must not run without an article.
        co_return;
    }
    try {
        auto ready = im_.untilReady();
        co_await std::move(ready);
        if (!alive) co_return;
        auto users = im_.client().userManager().getUsersInfo({article_->author.toStdString()});
        const auto found = co_await std::move(users);
        if (!alive) co_return;
        // No user found leaves the name empty, which byline() turns into the default.
        authorName_ = found.empty() ? QString() : QString::fromStdString(found.front().nickname());
        rebuild();
    } catch (...) {
        // The article stays with the default author line.
    }
}

// The page closes only after the deletion succeeded. On failure it stays, with a toast, and Delete
// can be used again.
QCoro::Task<> ArticlePage::_remove() {
    Alive alive(this);
    auto asking = common::confirm(this, i18n::t("app.chat.articlePages.deleteTitle"),
                                  {.body = i18n::t("articleView.deleteAsk"), .ok = i18n::t("common.delete"), .danger = true});
    const bool sure = co_await std::move(asking);
    if (!alive || !sure) co_return;
    try {
        auto deleting = im_.biz().deleteArticle(id_);
        co_await std::move(deleting);
        if (!alive) co_return;
        common::toast(this, i18n::t("articleView.deleted"));
        finish();
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
    }
}

void ArticlePage::rebuild() {
    const auto& session = im_.session();
    // An empty user ID is ruled out first, so it can't match an article with an empty author.
    const bool mine = article_ && session && !session->userID.isEmpty() && article_->author == session->userID;
    // rebuild() runs several times in the page's life; the check on delete_ keeps the button from
    // being added again.
    if (mine && !delete_) {
        delete_ = new BarButton(i18n::t("common.delete"), [this] { launch(this, _remove()); });
        delete_->setObjectName("articleDelete");
        addBarAction(delete_);
    }
    // The old content goes first. Each branch below then sets content_ to a new widget, which the
    // last line puts in the layout.
    if (content_) {
        bodyLayout()->removeWidget(content_);
        content_->deleteLater();
    }
    // error_ is set only while there is no article, so testing it first never hides a loaded one.
    if (!error_.isEmpty()) {
        auto* label = new QLabel(error_);
        label->setObjectName("articleError");
        label->setProperty("role", "muted");
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        content_ = label;
    } else if (!article_) {
        auto* label = new QLabel(QStringLiteral("…"));
        label->setObjectName("articleLoading");
        label->setProperty("role", "muted");
        label->setAlignment(Qt::AlignCenter);
        content_ = label;
    } else {
        auto* scroll = new QScrollArea;
        scroll->setObjectName("articleScroll");
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* column = new QWidget;
        auto* col = new QVBoxLayout(column);
        col->setContentsMargins(20, 16, 20, 24);
        col->setSpacing(12);
        col->addWidget(articleLabel(article_->title, 24, 700, 1.3, "articleTitle"));
        auto* by = new QLabel(byline());
        by->setObjectName("articleByline");
        by->setProperty("role", "soft");
        QFont f = by->font();
        f.setPixelSize(14);
        by->setFont(f);
        col->addWidget(by);
        // Whatever is not of type "p" is treated as a picture. One whose address safeMediaUrl
        // turns down is left out, and the rest of the article still shows.
        for (const api::ArticleBlock& b : article_->blocks) {
            if (b.type == QLatin1String("p")) {
                col->addWidget(articleLabel(b.text, 17, 400, 1.65, "articleParagraph"));
            } else if (auto url = media::safeMediaUrl(b.url)) {
                // The click handler needs its own copy, since url ends with this pass of the loop.
                const QString address = *url;
                col->addWidget(new ArticlePicture(address, [this, address] { openArticleImage()(this, address); }));
            }
        }
        col->addStretch(1);
        scroll->setWidget(column);
        content_ = scroll;
    }
    bodyLayout()->addWidget(content_, 1);
}

}  // namespace fenk::ui::article

#include "moc_article_page.cpp"
