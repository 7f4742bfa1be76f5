/*
 * Shows a single post through the timeline's own parts: a PostList whose loader asks the server
 * for that id, a TimelineView that draws it and a CommentBar working on the same MomentsHost. A
 * stack holds the view and a "gone" label, and setGone switches to the label. Both a 404 from the
 * loader and a deletion reported by the moments store lead there.
 */
#include "ui/moments/detail_page.h"

#include <QLabel>
#include <QPointer>
#include <QStackedLayout>

#include "api/biz_api.h"
#include "api/errors.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/moments/comment_bar.h"
#include "ui/moments/moments_host.h"
#include "ui/moments/moments_pages.h"
#include "ui/moments/post_list.h"
#include "ui/moments/timeline_view.h"

namespace fenk::ui::moments {

using fenk::moments::Moments;

MomentDetailPage::MomentDetailPage(QString postID, std::optional<MomentPost> post, QWidget* parent)
    : Page(i18n::t("momentDetail.title"), "bg", parent), postID_(std::move(postID)) {
    setObjectName("momentDetailPage");
    host_ = new MomentsHost(this);
    list_ = new PostList(
        [self = QPointer<MomentDetailPage>(this), id = postID_](std::optional<QString>) -> QCoro::Task<fenk::ui::moments::PostPage> {
            fenk::ui::moments::PostPage page;
            try {
                auto job = chats::im().biz().moment(id);
                const Json reply = co_await job;
                page.posts << MomentPost::fromJson(reply);
            } catch (const api::BizException& e) {
                // Anything but a 404 goes on to the list as a failed load. A 404 ends as an empty
                // page instead, so it doesn't count as an error.
                if (e.status != 404) throw;
                if (self) self->setGone();
            }
            co_return page;
        },
        {}, this);
    TimelineActions actions;
    actions.openProfile = [this](const QString& id) { openProfile(this, id); };
    actions.openMedia = [this](const MomentPost& p, int index) { openMedia(this, p.media, index); };
    view_ = new TimelineView(*list_, *host_, std::move(actions), false, body());
    view_->emptyText = i18n::t("app.moments.inboxPage.readFailed");
    goneLabel_ = new QLabel(i18n::t("momentDetail.gone"), body());
    goneLabel_->setObjectName("momentDetailGone");
    goneLabel_->setAlignment(Qt::AlignCenter);
    auto* holder = new QWidget(body());
    stack_ = new QStackedLayout(holder);
    stack_->addWidget(view_);
    stack_->addWidget(goneLabel_);
    bodyLayout()->addWidget(holder, 1);
    bar_ = new CommentBar(*host_, body());
    bodyLayout()->addWidget(bar_);
    // A change that carries no post means the post was deleted.
    connect(&Moments::I(), &Moments::changes, this, [this](const QString& id, const std::optional<MomentPost>& p) {
        if (id == postID_ && !p) setGone();
    });
    // A post handed in wins over the stored copy. Seeding comes before the refresh, so a known
    // post is there while the request runs.
    if (!post) post = Moments::I().cached(postID_);
    if (post) list_->seed({std::nullopt, {*post}});
    list_->refresh();
}

// Nothing sets gone_ back. Running twice is harmless, as when a deletion is reported and the
// refresh then answers 404.
void MomentDetailPage::setGone() {
    gone_ = true;
    host_->target.set(std::nullopt);
    stack_->setCurrentWidget(goneLabel_);
}

}  // namespace fenk::ui::moments

#include "moc_detail_page.cpp"
