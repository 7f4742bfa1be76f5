/*
 * Draws a channel post with its comments as one painted list. ChannelPostCard wraps the chat's own
 * content block for the post, adds the time below and turns clicks into actions that
 * openPostPart() carries out. CommentList describes each row as a list of pieces with a rectangle,
 * a kind and a possible hit; row height, painting and hit testing all go through that one
 * description. Clicks leave through hitClicked, except for expanding a quote chain, which the list
 * does itself. State that changes a row's height, such as hover, expanded chains or an arrived
 * picture, must be followed by reload().
 */
#include "ui/channels/comment_list.h"

#include "desktop/system_bridge.h"
#include "api/records/reactions.h"
#include "im/kinds/im_message_rules.h"
#include "im/session/im_async.h"
#include "media/download_cache.h"
#include "media/media_rules.h"
#include "media/voice_playback.h"
#include "services/i18n.h"
#include "services/timeline.h"
#include "ui/channels/comments_page.h"
#include "ui/chat/rows/content_block.h"
#include "ui/chat/rows/media_items.h"
#include "ui/chat/rows/media_sources.h"
#include "ui/chat/rows/row_media.h"
#include "ui/chat/rows/row_paint.h"
#include "ui/chat/rows/row_rules.h"
#include "ui/kit/lifetime.h"
#include "ui/media/media_gallery.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/common.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

namespace fenk::ui::channel_ui {

// --- The post card: the post as the chat draws it ---


namespace {

using chat::rows::ContentKind;

// layout() and isMedia() both ask this, so they agree on which posts get a media block; the
// remaining kinds are drawn as text.
bool drawnAsMedia(ContentKind kind) {
    return kind == ContentKind::picture || kind == ContentKind::video || kind == ContentKind::voice ||
           kind == ContentKind::file;
}

std::optional<QString> signedInOrNone(const QString& me) {
    return me.isEmpty() ? std::nullopt : std::optional<QString>(me);
}

QFont postTimeFont() {
    return chat::rows::rowFont(12);
}

// A missing key or a value that is not a string gives an empty string instead of an exception, and
// the callers test for empty.
QString fileElemText(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The post's file on this device (the sender's own copy, else downloaded into
// the cache with its progress on the card), then opened by the system.
QCoro::Task<> openPostFile(QPointer<QWidget> context, QPointer<chat::rows::RowMedia> media, imsdk::ImMessage post,
                           QString me) {
    // The download can outlast the card and the page, so the post is held by value and both
    // objects through QPointer, tested before each use.
    const QString id = QString::fromStdString(post.clientMsgID());
    const Json f = post.fileElem();
    QString path = chat::rows::localPath(post, fileElemText(f, "filePath"), me).value_or(QString());
    try {
        if (path.isEmpty()) {
            const auto url = media::safeMediaUrl(fileElemText(f, "sourceUrl"));
            // Without a usable address it ends before any progress was set, so there is nothing to
            // clear.
            if (!url) co_return;
            const QString name = fileElemText(f, "fileName");
            // From here the card shows progress; it is taken off with nullopt both after the
            // download and in the catch below, or the card would stay in its downloading state.
            if (media) media->setDownload(id, 0.0);
            auto downloading = media::cachedDownload(*url, name.isEmpty() ? QStringLiteral("file") : name,
                                                     [media, id](double fraction) {
                                                         if (media) media->setDownload(id, fraction);
                                                     });
            path = co_await std::move(downloading);
            if (media) media->setDownload(id, std::nullopt);
        }
        // If the asking widget went away during the download, the file is not opened.
        if (!context || path.isEmpty()) co_return;
        // An empty key means there is nothing to tell the user.
        const QString key = chat::rows::openResultKey(SystemBridge::openFile(path));
        if (context && !key.isEmpty()) common::toast(context, i18n::t(key));
    } catch (...) {
        if (media) media->setDownload(id, std::nullopt);
        if (context) common::toast(context, i18n::t("app.chat.bubble.downloadFailed"));
    }
}

}  // namespace

// The action names come from the content block's hit. Only a voice uses the value; an action not
// listed here does nothing.
void openPostPart(QWidget* context, ChannelPostCard& card, const QString& action, const QString& value) {
    const imsdk::ImMessage& post = card.post();
    const QString id = QString::fromStdString(post.clientMsgID());
    if (action == QLatin1String("media")) {
        // The gallery gets the items of this one post and the post's id.
        media_pages::openMediaGallery(context, true, chat::rows::mediaItems(std::vector{post}, card.me()), {}, id);
    } else if (action == QLatin1String("voice")) {
        im_async::spawn(media::VoicePlayback::toggle(id, value));
    } else if (action == QLatin1String("file")) {
        // The raw pointers become QPointers and the post is copied here, so the caller's card need
        // not live until the file opens.
        im_async::spawn(openPostFile(context, card.media(), post, card.me()));
    }
}

ChannelPostCard::ChannelPostCard(imsdk::ImMessage post, QString me, QObject* parent)
    : QObject(parent), post_(std::move(post)) {
    state_.me = std::move(me);
    state_.group = true;
    media_ = new chat::rows::RowMedia(this);
    connect(media_, &chat::rows::RowMedia::repaint, this, &ChannelPostCard::repaint);
    connect(media_, &chat::rows::RowMedia::relayout, this, [this] {
        // No real width is -1, since layout() raises widths to at least 80, so the next layout()
        // builds the block anew. A plain repaint from the media keeps the block. Both end in the
        // card's repaint signal, on which the owning list measures its rows again.
        width_ = -1;
        emit repaint();
    });
    time_ = timeline::timeLabel(post_.integer("sendTime"));
}

ChannelPostCard::~ChannelPostCard() = default;

bool ChannelPostCard::isMedia() const {
    return drawnAsMedia(chat::rows::contentKindOf(post_));
}

QSize ChannelPostCard::layout(int width) {
    width = std::max(80, width);
    // The block is kept as long as the width stays the same, so measuring and painting a row at
    // one width builds it once.
    if (width != width_ || !block_) {
        width_ = width;
        const ContentKind kind = chat::rows::contentKindOf(post_);
        const chat::rows::BlockEnv env{post_, state_, media_, QString::fromStdString(post_.clientMsgID()), width,
                                       false};
        block_ = drawnAsMedia(kind)
                     ? chat::rows::makeContent(kind, env, false)
                     : chat::rows::makeLinkText(msg_rules::summaryOf(post_, signedInOrNone(state_.me)), width, 0);
    }
    // The card is as wide as the wider of content and time label, and the label's line goes below.
    // Content of 300 x 200 with a label 40 wide and 15 high gives 300 x (200 + kTimeGap + 15).
    const QSize content = block_->size();
    return {std::max(content.width(), QFontMetrics(postTimeFont()).horizontalAdvance(time_)),
            content.height() + kTimeGap + QFontMetrics(postTimeFont()).height()};
}

void ChannelPostCard::paint(QPainter& p, const QRect& box) {
    // Makes sure a block exists for this width, even if nobody measured the card before.
    layout(box.width());
    const chat::rows::SideColors colors = chat::rows::sideColors(false);
    const QSize content = block_->size();
    block_->paint(p, QRect(box.topLeft(), content), colors);
    p.save();
    p.setFont(postTimeFont());
    p.setPen(TgX::tg().textMuted);
    const int top = box.top() + content.height() + kTimeGap;
    p.drawText(QRect(box.left(), top, box.width(), QFontMetrics(postTimeFont()).height()),
               Qt::AlignLeft | Qt::AlignVCenter, time_);
    p.restore();
}

chat::RowHit ChannelPostCard::hit(const QPoint& local) const {
    // Before the first layout there is no block to ask. The time label lies outside the block's
    // rectangle, so a click on it hits nothing.
    if (!block_ || !QRect(QPoint(0, 0), block_->size()).contains(local)) return {};
    return block_->hit(local);
}

// --- The list ---

namespace {

// Piece kinds: how each is drawn.
enum ClKind { kClName = 1, kClMuted, kClBody, kClChip, kClLink, kClFace, kClChainBox, kClChainName, kClChainText, kClCardBox, kClMore, kClContent };

constexpr int kClPad = 12, kClAvatar = 36, kClGap = 4, kClChipH = 24, kClChipPad = 7;

QFont clListFont(qreal px, int weight = 400) {
    return uiFont(px, weight);
}

int clWrappedHeight(const QFont& f, const QString& text, int width, int maxLines = 0) {
    const QFontMetrics fm(f);
    // The height of 100000 stands for "no limit", so only the width makes the text wrap. A
    // maxLines of 0 leaves the result uncapped; with 3 lines at a spacing of 18 it stops at 54.
    const int h = fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height();
    return maxLines > 0 ? std::min(h, fm.lineSpacing() * maxLines) : h;
}

QString clChipText(const QString& emoji, int count) {
    return count > 0 ? emoji + ' ' + QString::number(count) : emoji;
}

// Chips left to right, wrapping at width; returns the bottom.
int clPlaceChips(std::vector<CommentPiece>& out, int x0, int y, int width,
               const std::vector<std::tuple<QString, int, bool, CommentHit>>& chips) {
    // paintRow() draws chips in this same size; a different font there would no longer fit the
    // measured widths.
    const QFontMetrics fm(clListFont(13));
    int x = x0;
    for (const auto& [emoji, count, mine, hit] : chips) {
        const QString text = clChipText(emoji, count);
        const int w = fm.horizontalAdvance(text) + 2 * kClChipPad;
        // The first chip of a line stays even when it is too wide, or it would leave an empty line
        // above. With a width of 100 and chips of 40, the first two start at 0 and 45; the third
        // would end at 130, so it moves to the next line, 24 + 4 further down.
        if (x > x0 && x + w > x0 + width) {
            x = x0;
            y += kClChipH + kClGap;
        }
        out.push_back({QRect(x, y, w, kClChipH), text, kClChip, mine, hit});
        x += w + 5;
    }
    // Without chips no line is used up and y comes back unchanged.
    return chips.empty() ? y : y + kClChipH;
}

}  // namespace

// The page is held by reference and read on each measure and paint, so it must outlive the list.
CommentList::CommentList(CommentsPage& page, QWidget* parent) : PaintedList(parent), page_(page) {
    setObjectName("channelCommentList");
    avatars_ = new AvatarPainter([this] { viewport()->update(); }, this);
    card_ = new ChannelPostCard(page.setup().post, page.me(), this);
    // A picture or preview that arrived may change the post's height.
    connect(card_, &ChannelPostCard::repaint, this, [this] { reload(); });
    // Without tracking, Qt reports moves only while a button is held, and hovering a row would go
    // unnoticed.
    viewport()->setMouseTracking(true);
}

void CommentList::reload() {
    relayoutRows();
    viewport()->update();
}

int CommentList::rowCount() const {
    // The post, the comments and a closing row: three comments make five rows, with the post at 0,
    // the comments at 1 to 3 and the status or "load more" line at 4. The page's feed is the only
    // source, so reload() must follow a change to it.
    return 1 + int(page_.feed().items().size()) + 1;
}

// Rectangles are relative to the row's top left corner. Order matters: pieces are painted first to
// last, and hitAt() takes the first one under the pointer that has an action. The height, if asked
// for, is the y reached at the end, bottom padding included.
std::vector<CommentPiece> CommentList::pieces(int row, int width, int* height) const {
    std::vector<CommentPiece> out;
    const int inner = std::max(80, width - 2 * kClPad);
    // When this is false the chips still show their counts but carry an empty hit, which hitAt()
    // passes over.
    const bool canReact = page_.open() && page_.role() > 0;
    int y = kClPad;
    const int comments = int(page_.feed().items().size());
    if (row == 0) {
        const CommentsSetup& s = page_.setup();
        if (!s.channelName.isEmpty()) {
            out.push_back({QRect(kClPad, y, 28, 28), s.channelName, kClFace, false, {}});
            const QFontMetrics fm(clListFont(15, 600));
            out.push_back({QRect(kClPad + 36, y, inner - 36, 28), fm.elidedText(s.channelName, Qt::ElideRight, inner - 36),
                           kClName, false, {}});
            y += 28 + 8;
        }
        const int cardTop = y;
        const QSize content = card_->layout(inner - 24);
        out.push_back({QRect(kClPad + 12, y + 10, inner - 24, content.height()), {}, kClContent, false, {}});
        y += 10 + content.height() + 10;
        // The box's height is known only after the content was measured, yet it has to be painted
        // underneath, so it goes to the front of the list.
        out.insert(out.begin(), {QRect(kClPad, cardTop, inner, y - cardTop), {}, kClCardBox, false, {}});
        if (page_.loaded() && page_.open()) {
            std::vector<std::tuple<QString, int, bool, CommentHit>> chips;
            const channels::Reactions& r = page_.stat().reactions;
            for (const auto& [emoji, count] : r.shown())
                chips.emplace_back(emoji, count, emoji == r.mine,
                                   canReact ? CommentHit{"postReact", {}, emoji} : CommentHit{});
            // A count of 0 makes clChipText() leave the number out, so this chip shows just its
            // sign.
            if (canReact) chips.emplace_back(QStringLiteral("\u263A+"), 0, false, CommentHit{"postAdd", {}, {}});
            if (!chips.empty()) y = clPlaceChips(out, kClPad, y + 6, inner, chips);
        }
        y += kClPad;
    } else if (row <= comments) {
        const channels::ChannelComment& c = page_.feed().items()[row - 1];
        const int left = kClPad + kClAvatar + 10;
        // At a width of 400 the text starts at 12 + 36 + 10 = 58 and gets 400 - 58 - 12 - 28 =
        // 302. The 28 keep it clear of the 24 wide "more" button at the right edge.
        const int room = std::max(60, width - left - kClPad - 28);
        out.push_back({QRect(kClPad, y, kClAvatar, kClAvatar), c.name, kClFace, false, CommentHit{}});
        // The avatar's user id and picture travel in the hit fields for paintRow(). The action
        // stays empty, so the face does not react to clicks.
        out.back().hit.value = c.userID;
        out.back().hit.comment = c.face;
        const QFontMetrics nfm(clListFont(14, 600));
        const QString time = c.at ? timeline::timeLabel(c.at->toMSecsSinceEpoch()) : QString();
        const int timeW = QFontMetrics(clListFont(12)).horizontalAdvance(time);
        // The name is cut so that the time and a gap of 8 still fit behind it. A short name takes
        // only its own width, and the time follows directly.
        out.push_back({QRect(left, y, std::min(room - timeW - 8, nfm.horizontalAdvance(c.name)), nfm.height()),
                       nfm.elidedText(c.name, Qt::ElideRight, room - timeW - 8), kClName, false, {}});
        // Reads the position of the piece just added, so the name must be the last one in the list
        // at this point.
        out.push_back({QRect(out.back().rect.right() + 8, y, timeW, nfm.height()), time, kClMuted, false, {}});
        out.push_back({QRect(width - kClPad - 24, y, 24, 24), QStringLiteral("\u22EF"), kClMore, false,
                       CommentHit{"more", c.id, {}}});
        y += nfm.height() + 4;
        // The quote chain: boxes nested from the innermost out, drawn as
        // stacked layers; a long chain shows its ends around a marker.
        if (!c.chain.isEmpty()) {
            const auto layers = channels::collapseChain(c.chain, expanded_.contains(c.id));
            const int chainTop = y;
            const int depth = std::min<int>(int(layers.size()), 6);
            int ly = y + 5;
            for (int i = 0; i < int(layers.size()); ++i) {
                const channels::ChainLayer& layer = layers[i];
                const int indent = i < depth ? 6 : 0;
                // A layer without a floor is the marker for the hidden ones; clicking it adds this
                // comment's id to expanded_.
                if (!layer.floor) {
                    const QString marker = i18n::t("channels.expandLayers", {{"n", layer.hidden}});
                    out.push_back({QRect(left + indent, ly, room - 2 * indent, 20), marker, kClLink, false,
                                   CommentHit{"expand", c.id, {}}});
                    ly += 20 + 5;
                    continue;
                }
                const QString number = QString::number(layer.number);
                // A deleted comment keeps its number in the chain but shows a notice in place of
                // name and text.
                if (layer.floor->deleted) {
                    out.push_back({QRect(left + indent, ly, room - 2 * indent, 18),
                                   i18n::t("channels.commentDeleted") + QStringLiteral("  #") + number, kClChainText,
                                   false, {}});
                    ly += 18 + 5;
                    continue;
                }
                out.push_back({QRect(left + indent, ly, room - 2 * indent, 18),
                               layer.floor->name + QStringLiteral("  #") + number, kClChainName, false, {}});
                ly += 18 + 2;
                // Font size and width must match what paintRow() uses for this kind, or the text
                // would run into the next layer.
                const int th = clWrappedHeight(clListFont(13.5), layer.floor->text, room - 2 * indent);
                out.push_back({QRect(left + indent, ly, room - 2 * indent, th), layer.floor->text, kClChainText, false, {}});
                ly += th + 5;
            }
            // The height is known only here, so the box is painted over the quotes; its fill has
            // an alpha of 0.06 and leaves them readable. Having no action, it does not take clicks
            // from the marker inside.
            out.push_back({QRect(left, chainTop, room, ly - chainTop), {}, kClChainBox, false, {}});
            y = ly + 4;
        }
        const int th = clWrappedHeight(clListFont(14.5), c.text, room);
        out.push_back({QRect(left, y, room, th), c.text, kClBody, false, {}});
        y += th + 6;
        // The like chip first, the others shown, then (while hovered) the rest of the set.
        std::vector<std::tuple<QString, int, bool, CommentHit>> chips;
        const QString like = QStringLiteral("\U0001F44D");
        // This chip is there even at zero, where value() gives 0 and only the emoji shows.
        chips.emplace_back(like, c.reactions.counts.value(like), c.reactions.mine == like,
                           canReact ? CommentHit{"react", c.id, like} : CommentHit{});
        // Starting with the like keeps it from appearing twice, and the hover chips below skip
        // whatever is already in the set.
        QSet<QString> shown{like};
        for (const auto& [emoji, count] : c.reactions.shown()) {
            if (emoji == like) continue;
            shown.insert(emoji);
            chips.emplace_back(emoji, count, emoji == c.reactions.mine,
                               canReact ? CommentHit{"react", c.id, emoji} : CommentHit{});
        }
        // These extra chips can wrap onto further lines, so the row's height depends on hoverRow_.
        if (canReact && hoverRow_ == row)
            for (const QString& emoji : channels::reactionSet())
                if (!shown.contains(emoji)) chips.emplace_back(emoji, 0, false, CommentHit{"react", c.id, emoji});
        y = clPlaceChips(out, left, y, room, chips);
        if (canReact) {
            const QString reply = i18n::t("channels.commentReply");
            const int w = QFontMetrics(clListFont(13)).horizontalAdvance(reply);
            out.push_back({QRect(left, y + 4, w, 20), reply, kClLink, false, CommentHit{"reply", c.id, {}}});
            y += 24;
        }
        y += kClPad;
    } else {
        QString text;
        CommentHit hit;
        // The first case that fits wins: loading, a failed first load, closed comments, no
        // comments, more to load. A failure with comments already listed skips the retry line and
        // can still offer "load more". Where an action is set, the line becomes a link; while a
        // page is being fetched it has none, so another click asks for nothing.
        if (!page_.loaded()) text = QStringLiteral("• • •");
        else if (page_.failed() && comments == 0) text = i18n::t("common.retry"), hit.action = "retry";
        else if (!page_.open()) text = {};
        else if (comments == 0) text = i18n::t("channels.commentsEmpty");
        else if (!page_.feed().done())
            page_.pageBusy() ? text = QStringLiteral("• • •") : (text = i18n::t("channels.loadMore"), hit.action = "loadMore");
        // With no text the row is only its padding, 12 + 12 = 24 high.
        if (!text.isEmpty()) {
            out.push_back({QRect(kClPad, y, inner, 28), text, hit.action.isEmpty() ? kClMuted : kClLink, false, hit});
            y += 28;
        }
        y += kClPad;
    }
    if (height) *height = y;
    return out;
}

int CommentList::rowHeight(int row, int width) const {
    int h = 0;
    // Runs the same code as painting and drops the pieces, so the measured height cannot drift
    // from what is drawn.
    pieces(row, width, &h);
    return h;
}

void CommentList::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    // The full set follows the hovered row: taken when the row is painted hovered, dropped when it
    // is painted without (the pointer went to another row or below the last one).
    if (state.hovered != (hoverRow_ == row)) {
        // Works in either paint order. Going from row 2 to row 3, painting 2 first resets to -1
        // and then 3 sets itself; painting 3 first sets 3, and row 2 then finds nothing to change.
        // The reload is queued because measuring rows in the middle of a paint would move the rows
        // being painted.
        hoverRow_ = state.hovered ? row : -1;
        // The hover chips change the row's height: measured again.
        QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
    }
    const Tg& tg = TgX::tg();
    p.save();
    for (const CommentPiece& piece : pieces(row, rect.width())) {
        const QRect r = piece.rect.translated(rect.topLeft());
        switch (piece.kind) {
        case kClCardBox: {
            p.setPen(Qt::NoPen);
            p.setBrush(tg.bubbleIn);
            p.drawRoundedRect(r, 12, 12);
            break;
        }
        case kClChainBox: {
            QColor fill = tg.textMuted;
            fill.setAlphaF(0.06);
            QColor border = tg.textMuted;
            border.setAlphaF(0.28);
            p.setPen(QPen(border, 0.6));
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            break;
        }
        case kClContent:
            card_->paint(p, r);
            break;
        case kClFace:
            avatars_->paint(p, r, piece.hit.value, piece.text, piece.hit.comment);
            break;
        case kClChip: {
            QColor fill = piece.mine ? tg.accent : tg.textMuted;
            // The user's own reaction stands out by accent colour, a stronger fill and an outline.
            fill.setAlphaF(piece.mine ? 0.16 : 0.10);
            p.setBrush(fill);
            p.setPen(piece.mine ? QPen(tg.accent, 0.8) : Qt::NoPen);
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2.0, r.height() / 2.0);
            p.setFont(clListFont(13));
            p.setPen(piece.mine ? tg.accent : tg.textMain);
            p.drawText(r, Qt::AlignCenter, piece.text);
            break;
        }
        default: {
            // Only comment and quote texts were measured with wrapping; the other kinds have room
            // for a single line.
            const bool wrap = piece.kind == kClBody || piece.kind == kClChainText;
            p.setFont(piece.kind == kClName        ? clListFont(14, 600)
                      : piece.kind == kClChainName ? clListFont(12.5, 600)
                      : piece.kind == kClChainText ? clListFont(13.5)
                      : piece.kind == kClBody      ? clListFont(row == 0 ? 15.5 : 14.5)
                      : piece.kind == kClMore      ? clListFont(18)
                                                 : clListFont(piece.kind == kClMuted ? 12 : 13));
            p.setPen(piece.kind == kClLink ? tg.accent
                     : piece.kind == kClMuted || piece.kind == kClChainName || piece.kind == kClMore ? tg.textMuted
                                                                                             : tg.textMain);
            p.drawText(r, (wrap ? Qt::TextWordWrap : 0) | Qt::AlignLeft | Qt::AlignVCenter, piece.text);
        }
        }
    }
    p.restore();
}

// Builds the row's pieces afresh for the pointer's position, so the answer follows the current
// page state and hover.
CommentHit CommentList::hitAt(const QPoint& pos) const {
    const int row = rowAt(pos.y());
    if (row < 0) return {};
    const QRect rr = rowRect(row);
    const QPoint local = pos - rr.topLeft();
    for (const CommentPiece& piece : pieces(row, rr.width())) {
        if (!piece.rect.contains(local)) continue;
        if (piece.kind == kClContent) {
            // The card is asked in its own coordinates. A link is returned as "postLink" with the
            // address in value; other parts become "postPart", where the comment field carries the
            // card's action, such as "voice", instead of a comment id.
            const chat::RowHit part = card_->hit(local - piece.rect.topLeft());
            if (!part.link.isEmpty()) return CommentHit{"postLink", {}, part.link};
            if (!part.action.isEmpty()) return CommentHit{"postPart", part.action, part.value};
            continue;
        }
        // Pieces without an action are passed over rather than ending the search, so a background
        // box does not block what lies on it.
        if (!piece.hit.action.isEmpty()) return piece.hit;
    }
    return {};
}

void CommentList::mouseReleaseEvent(QMouseEvent* event) {
    PaintedList::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const CommentHit hit = hitAt(event->position().toPoint());
    // Expanding changes only this list's own state, so it is not sent on; the row gets taller and
    // has to be measured again.
    if (hit.action == QLatin1String("expand")) {
        expanded_.insert(hit.comment);
        reload();
        return;
    }
    if (!hit.action.isEmpty()) emit hitClicked(hit, event->globalPosition().toPoint());
}

void CommentList::leaveEvent(QEvent* event) {
    PaintedList::leaveEvent(event);
    // With no hovered row there are no extra chips to remove, and measuring all rows again is
    // spared.
    if (hoverRow_ < 0) return;
    hoverRow_ = -1;
    reload();
}

void CommentList::contextMenuEvent(QContextMenuEvent* event) {
    const int row = rowAt(event->pos().y());
    const int comments = int(page_.feed().items().size());
    // Sends the same hit as the row's "more" button, placed at the pointer. The post, the closing
    // row and the space outside the rows give no menu.
    if (row >= 1 && row <= comments)
        emit hitClicked(CommentHit{"more", page_.feed().items()[row - 1].id, {}}, event->globalPos());
}

}  // namespace fenk::ui::channel_ui
