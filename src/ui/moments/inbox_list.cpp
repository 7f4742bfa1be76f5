/*
 * Paints the inbox's notes and finds the post behind each one for its preview. The notes and the
 * loading state belong to InboxPage; this list reads them while measuring and painting, and asks
 * the page for more when scrolled near the end. Previews are looked up lazily: painting a row
 * whose post has no entry in posts_ starts fetch, which stores the outcome there and repaints.
 * Notes about stories skip that lookup and use the hooks instead.
 */
#include "ui/moments/inbox_list.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include "api/biz_api.h"
#include "api/errors.h"
#include "im/moments/moment_texts.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/moments/moment_images.h"
#include "ui/moments/moments_pages.h"
#include "ui/moments/post_tile.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/glyphs.h"

#include "ui/moments/moments_font.h"

namespace fenk::ui::moments {

using fenk::moments::MomentNote;
using fenk::moments::MomentPost;
using fenk::moments::Moments;

namespace {
constexpr int kInboxAvatar = 44, kInboxPreview = 60, kInboxPad = 16;
}  // namespace

InboxList::InboxList(InboxPage& page, QWidget* parent) : PaintedList(parent), page_(page) {
    setObjectName("momentsInboxList");
    // Avatars and previews have fixed sizes, so their arrival needs a repaint and no new layout.
    avatars_ = new AvatarPainter([this] { viewport()->update(); }, this);
    images_ = new MomentImages([this] { viewport()->update(); }, this);
    Moments::I().peopleTick.watch(this, [this](int) { relayoutRows(); });
    connect(this, &PaintedList::activated, this, [this](int row) {
        // The footer row has no note behind it and is ignored.
        if (row < int(page_.notes().size())) {
            const MomentNote& note = page_.notes()[row];
            if (note.aboutStory()) {
                // The hook is optional; without it a tap on a story's note does nothing.
                if (momentsHooks().openStory) momentsHooks().openStory(this, note.postID);
            } else {
                openPost(this, note.postID);
            }
        }
    });
    relayoutRows();
}

void InboxList::reload() {
    relayoutRows();
}

Lookup InboxList::lookupOf(const QString& postID) const {
    // value() gives a default entry for an unknown id without inserting one, so a post not asked
    // for yet reads as pending.
    return posts_.value(postID).state;
}

int InboxList::rowCount() const {
    return int(page_.notes().size()) + 1;
}

int InboxList::rowHeight(int row, int width) const {
    if (row >= int(page_.notes().size())) return 64;
    const MomentNote& note = page_.notes()[row];
    // What remains beside the avatar, the preview and their gaps: 400 wide leaves 400 - 16 - 44 -
    // 12 - 60 - 12 - 16 = 240. The floor of 40 keeps the width positive in a very narrow list.
    const int textWidth = std::max(40, width - kInboxPad - kInboxAvatar - 12 - kInboxPreview - 12 - kInboxPad);
    const QFontMetrics fm(momentsFont(14));
    const QRect text = fm.boundingRect(QRect(0, 0, textWidth, fm.lineSpacing() * 3), Qt::TextWordWrap,
                                       fenk::moments::noteSummary(note));
    const int body = 12 + 20 + std::min(text.height(), fm.lineSpacing() * 3) + 4 + 16 + 12;
    return std::max(body, kInboxPreview + 24);
}

void InboxList::fetch(const QString& postID) {
    // The pending entry goes in before the request. paintPreview fetches only when there is no
    // entry, so without it each repaint during the wait would send another request.
    posts_[postID] = {};
    [](QPointer<InboxList> self, QString id) -> QCoro::Task<> {
        Found found;
        // A post the store already holds needs no request. The task then runs through without
        // suspending, and the result is in posts_ before fetch returns.
        if (auto cached = Moments::I().cached(id)) {
            found = {Lookup::found, cached};
        } else {
            try {
                auto job = chats::im().biz().moment(id);
                const Json reply = co_await job;
                const MomentPost post = MomentPost::fromJson(reply);
                // Puts the post in the store too, where later lookups can find it.
                Moments::I().remember({post});
                found = {Lookup::found, post};
            } catch (const api::BizException& e) {
                // Only an answer that the post is gone (or hidden) says so;
                // anything else may pass and is asked again at the next opening.
                found.state = (e.status == 404 || e.status == 403) ? Lookup::gone : Lookup::failed;
            } catch (...) {
                found.state = Lookup::failed;
            }
        }
        if (!self) co_return;
        self->posts_[id] = found;
        self->viewport()->update();
    }(this, postID);
}

void InboxList::paintPreview(QPainter& p, const QRect& box, const MomentNote& note) {
    const Tg& tg = TgX::tg(this);
    QColor placeholder = tg.line;
    placeholder.setAlphaF(0.5);
    if (note.aboutStory()) {
        const auto url = momentsHooks().storyPreview ? momentsHooks().storyPreview(note.postID) : std::nullopt;
        if (url)
            images_->paint(p, box, *url, tg.line, tg.textMuted, 2);
        else
            p.fillRect(box, placeholder);
        return;
    }
    // Asking from the painting code means that posts are fetched as their rows come into view, not
    // for the whole inbox at once.
    if (!posts_.contains(note.postID)) fetch(note.postID);
    // Taken after fetch, because inserting into a QHash can invalidate references to its entries.
    const Found& found = posts_[note.postID];
    switch (found.state) {
    // A failed lookup looks the same as a pending one: a plain box, with no claim that the post
    // was deleted.
    case Lookup::pending:
    case Lookup::failed:
        p.fillRect(box, placeholder);
        return;
    case Lookup::gone:
        p.fillRect(box, tg.fill);
        p.setPen(tg.textMuted);
        p.setFont(momentsFont(11));
        p.drawText(box.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, i18n::t("momentInbox.deleted"));
        return;
    case Lookup::found:
        // post is set wherever the state becomes found, so it can be dereferenced here.
        if (const auto url = fenk::moments::previewImage(*found.post)) {
            images_->paint(p, box, *url, tg.line, tg.textMuted, 2);
        } else {
            p.fillRect(box, tg.fill);
            p.setPen(tg.textMuted);
            p.setFont(momentsFont(11));
            const QFontMetrics fm(p.font());
            // Without a picture the post's text stands in, cut to the width of three lines: a box
            // of 60 gives (60 - 6) * 3 = 162.
            p.drawText(box.adjusted(3, 3, -3, -3), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       fm.elidedText(found.post->text, Qt::ElideRight, (box.width() - 6) * 3));
        }
        return;
    }
}

void InboxList::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    const Tg& tg = TgX::tg(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (row >= int(page_.notes().size())) {
        p.setPen(tg.textMuted);
        p.setFont(momentsFont(13));
        QString text;
        // The order matters: loading hides an error or the empty text, and an error comes before
        // "empty", since a failed first load has no notes either. If none applies, the footer
        // stays blank.
        if (page_.loading()) {
            p.setPen(QPen(tg.accent, 2.5));
            p.drawArc(QRectF(rect.center().x() - 11, rect.center().y() - 11, 22, 22), 90 * 16, 270 * 16);
            return;
        }
        if (page_.error())
            text = *page_.error();
        else if (page_.notes().isEmpty())
            text = i18n::t("momentInbox.empty");
        else if (page_.done())
            text = i18n::t("app.moments.inboxPage.noMore");
        p.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    const MomentNote& note = page_.notes()[row];
    // Unread rows get a faint accent tint, painted first so that the hover fill and the content
    // lie over it.
    if (!note.read) {
        QColor tint = tg.accent;
        tint.setAlphaF(0.06);
        p.fillRect(rect, tint);
    }
    if (state.hovered) p.fillRect(rect, tg.fill);
    const bool dark = themes().brightness() == Brightness::Dark;
    const QString name = Moments::I().nameOf(note.actor);
    avatars_->paint(p, QRect(rect.left() + kInboxPad, rect.top() + 12, kInboxAvatar, kInboxAvatar), note.actor, name,
                    Moments::I().faceOf(note.actor));
    const int x = rect.left() + kInboxPad + kInboxAvatar + 12;
    const QRect preview(rect.right() - kInboxPad - kInboxPreview, rect.top() + 12, kInboxPreview, kInboxPreview);
    const int textWidth = preview.left() - 12 - x;
    p.setFont(momentsFont(15, QFont::DemiBold));
    p.setPen(momentNameColor(dark));
    p.drawText(QRect(x, rect.top() + 12, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(name, Qt::ElideRight, textWidth));
    p.setFont(momentsFont(14));
    p.setPen(tg.textMain);
    int y = rect.top() + 34;
    const QFontMetrics fm(p.font());
    const QString summary = fenk::moments::noteSummary(note);
    // A like takes one line, with the summary moved 20 to the right to make room for the heart.
    if (note.kind == QLatin1String("like")) {
        paintGlyph(p, Glyph::heart, QRectF(x, y + 1, 16, 16), momentNameColor(dark));
        p.drawText(QRect(x + 20, y, textWidth - 20, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, summary);
        y += fm.lineSpacing();
    } else {
        const QRect box = fm.boundingRect(QRect(x, y, textWidth, fm.lineSpacing() * 3), Qt::TextWordWrap, summary);
        // The measured box can be taller than the rectangle passed in, so the height is capped
        // again: four lines of 17 measure 68 and become 51. The time below is placed from this
        // capped height.
        const int h = std::min(box.height(), fm.lineSpacing() * 3);
        p.drawText(QRect(x, y, textWidth, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, summary);
        y += h;
    }
    p.setFont(momentsFont(12));
    p.setPen(tg.textMuted);
    p.drawText(QRect(x, y + 4, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter, fenk::moments::momentTime(note.at));
    // Called after the texts because it may change the painter's font and pen.
    paintPreview(p, preview, note);
    p.fillRect(QRectF(x, rect.bottom() + 0.5, rect.width() - x, 0.5), tg.line);
}

void InboxList::scrollContentsBy(int dx, int dy) {
    PaintedList::scrollContentsBy(dx, dy);
    auto* bar = verticalScrollBar();
    // Loads more when less than 400 pixels remain below: with a maximum of 1000, a value of 650
    // leaves 350 and asks, while 500 doesn't. Each scroll step within that range calls load again.
    if (bar->maximum() - bar->value() < 400) page_.load(true);
}

}  // namespace fenk::ui::moments

#include "moc_inbox_list.cpp"
