/*
 * Paints the file, link and voice lists, one row per message plus a footer row when more is
 * loading or a retry is offered. Row numbers below the message count are message indices, and the
 * row after them is the footer; counting, painting and clicks all depend on this. Download
 * progress is kept apart from the messages, by message ID, so it survives a new message list. Row
 * heights and the chat button's place are computed in one spot each and have to agree with what
 * paintRow draws.
 */
#include "ui/shared_media/shared_rows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

#include "api/reply_reader.h"
#include "im/kinds/im_message_rules.h"
#include "im/kinds/rich.h"
#include "media/media_rules.h"
#include "services/i18n.h"
#include "services/timeline.h"
#include "ui/media/media_icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui::shared_media {
namespace {

using media_pages::MediaIcon;
using media_pages::paintMediaIcon;

QString sharedText(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
qint64 sharedInt(const Json& o, const char* key) {
    return api::integer(o, key);
}

}  // namespace

SharedRows::SharedRows(QString kind, QWidget* parent) : PaintedList(parent), kind_(std::move(kind)) {
    setObjectName("sharedRows_" + kind_);
    connect(this, &PaintedList::activated, this, [this](int row) {
        // The footer row reacts only while it offers a retry; activating the spinner does nothing.
        if (row < messages_.size()) emit opened(row);
        else if (footer_ == Footer::retry) emit retryRequested();
    });
}

// Asks the rich text rules first and falls back to a plain pattern that runs from the http or
// https prefix to the next space, angle bracket or quote. Empty when neither finds an address.
QString SharedRows::linkOf(const imsdk::ImMessage& m) {
    const QString text = msg_rules::textOf(m);
    if (auto url = rich::firstUrl(text)) return *url;
    static const QRegularExpression kWebAddress(R"(https?://[^\s<>"']+)", QRegularExpression::CaseInsensitiveOption);
    const auto match = kWebAddress.match(text);
    return match.hasMatch() ? match.captured(0) : QString();
}

// No value means no download is running, while 0.0 means one has begun, so callers must test for
// presence and not for a positive number.
std::optional<double> SharedRows::download(const QString& clientMsgID) const {
    const auto it = downloads_.constFind(clientMsgID);
    return it == downloads_.cend() ? std::nullopt : std::optional(*it);
}

// Fractions are clamped, so 1.2 counts as 1; no value removes the entry. Row heights do not depend
// on progress, so a repaint is enough.
void SharedRows::setDownload(const QString& clientMsgID, std::optional<double> fraction) {
    if (fraction)
        downloads_.insert(clientMsgID, std::clamp(*fraction, 0.0, 1.0));
    else
        downloads_.remove(clientMsgID);
    viewport()->update();
}

void SharedRows::setMessages(QList<imsdk::ImMessage> messages, Footer footer) {
    messages_ = std::move(messages);
    footer_ = footer;
    // Both the messages and the footer affect the number of rows, so any change needs a new
    // layout.
    relayoutRows();
}

int SharedRows::rowCount() const {
    // Thirty messages with a spinner make 31 rows, the footer being row 30.
    return int(messages_.size()) + (footer_ == Footer::none ? 0 : 1);
}

int SharedRows::rowHeight(int row, int) const {
    if (row >= messages_.size()) return 48;
    if (kind_ == "link") {
        const QString link = linkOf(messages_[row]);
        // The same test as in paintRow: a link row is taller only when its text holds more than
        // the link itself. Change both together, or the extra text loses its room.
        return msg_rules::textOf(messages_[row]).trimmed() != link ? 84 : 64;
    }
    return 64;
}

// Used for painting and for the click test, so the two cannot drift apart. In a row spanning x 0
// to 399 the button starts at 359.
QRect SharedRows::chatButtonRect(int row) const {
    const QRect r = rowRect(row);
    return {r.right() - 40, r.center().y() - 14, 28, 28};
}

void SharedRows::paintFooter(QPainter& p, const QRect& rect) {
    const Tg& tg = TgX::tg(this);
    if (footer_ == Footer::retry) {
        p.setPen(tg.accent);
        p.setFont(uiFont(14, 500));
        p.drawText(rect, Qt::AlignCenter, i18n::t("chatSearch.retry"));
    } else if (footer_ == Footer::spinner) {
        p.setPen(QPen(tg.textMuted, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(QPointF(rect.center()) - QPointF(10, 10), QSizeF(20, 20)), 90 * 16, -270 * 16);
    }
}

void SharedRows::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    const Tg& tg = TgX::tg(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (row >= messages_.size()) {
        paintFooter(p, rect);
        return;
    }
    if (state.hovered) p.fillRect(rect, tg.fill);
    const imsdk::ImMessage& m = messages_[row];
    const QRectF icon(rect.left() + 16, rect.top() + 12, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(mixColor(tg.accent, tg.bg, 0.85));
    // A radius of 20 on a 40-pixel square makes a circle for voice; the others get slightly
    // rounded corners.
    p.drawRoundedRect(icon, kind_ == "voice" ? 20 : 8, kind_ == "voice" ? 20 : 8);
    const MediaIcon glyph = kind_ == "file" ? MediaIcon::file : kind_ == "link" ? MediaIcon::link : MediaIcon::voice;
    const std::optional<double> loading =
        kind_ == "file" ? download(QString::fromStdString(m.clientMsgID())) : std::nullopt;
    if (loading) {
        // The file's progress in place of its icon: a ring, spinning until the size is known.
        const QRectF ring = icon.adjusted(7, 7, -7, -7);
        p.setPen(QPen(mixColor(tg.accent, tg.bg, 0.6), 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
        p.setPen(QPen(tg.accent, 3, Qt::SolidLine, Qt::RoundCap));
        // Negative spans run clockwise from the top: at 0.5 the span is -2880, half a turn. At 0 a
        // quarter arc is drawn, as a span of zero would have no length to show.
        const int span = *loading > 0 ? int(-360 * 16 * *loading) : -90 * 16;
        p.drawArc(ring, 90 * 16, span);
    } else {
        paintMediaIcon(p, glyph, icon.adjusted(9, 9, -9, -9), tg.accent);
    }

    const int left = int(icon.right()) + 12;
    // Ends the text 8 pixels before the chat button, which starts 40 pixels from the row's right
    // edge.
    const int right = rect.right() - 48;
    // Keeps the width positive in a very narrow window.
    const int width = std::max(10, right - left);
    QString title, detail;
    if (kind_ == "file") {
        const Json f = m.fileElem();
        title = sharedText(f, "fileName");
        detail = fenk::media::sizeLabel(sharedInt(f, "fileSize"));
        if (loading)
            detail = i18n::t("chatSearch.downloading", {{"percent", qRound(*loading * 100)}}) +
                     QStringLiteral(" · ") + detail;
    } else if (kind_ == "link") {
        title = linkOf(m);
        const QString text = msg_rules::textOf(m).trimmed();
        // A message that is nothing but the link gets no detail, so the address is not shown
        // twice.
        if (text != title) detail = text;
    } else {
        title = fenk::media::durationLabel(sharedInt(m.soundElem(), "duration"));
    }
    p.setFont(uiFont(15, 500));
    p.setPen(kind_ == "link" ? tg.accent : tg.textMain);
    p.drawText(QRect(left, rect.top() + 10, width, 22), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(title, Qt::ElideRight, width));
    int y = rect.top() + 34;
    p.setFont(uiFont(13));
    p.setPen(tg.textMuted);
    if (!detail.isEmpty()) {
        const int lines = kind_ == "link" ? 2 : 1;
        const QRect box(left, y, width, 18 * lines);
        QString shown = detail;
        // A single line is shortened with an ellipsis; a link's text wraps instead, within a box
        // two lines high.
        if (lines == 1) shown = p.fontMetrics().elidedText(detail, Qt::ElideRight, width);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shown);
        // Moves on only when a detail was drawn, so a bare link has its time directly under the
        // title.
        y += 18 * lines;
    }
    const QString time = timeline::timeLabel(m.sendTime());
    p.setFont(uiFont(12));
    if (kind_ == "link") {
        p.drawText(QRect(left, y, width, 16), Qt::AlignLeft | Qt::AlignVCenter, time);
    } else {
        p.drawText(QRect(right - 60, rect.top() + 12, 56, 16), Qt::AlignRight | Qt::AlignVCenter, time);
    }
    // The icon is 4 pixels smaller on each side than the area that takes the click.
    paintMediaIcon(p, MediaIcon::chatBubble, QRectF(chatButtonRect(row)).adjusted(4, 4, -4, -4), tg.textMuted);
}

// A left release on the chat button is handled here and not passed on, which keeps it from the
// list's own release handling. The footer row is excluded, as it has no message to show.
void SharedRows::mouseReleaseEvent(QMouseEvent* e) {
    const int row = rowAt(e->position().toPoint().y());
    if (e->button() == Qt::LeftButton && row >= 0 && row < messages_.size() &&
        chatButtonRect(row).contains(e->position().toPoint())) {
        emit showInChat(row);
        return;
    }
    PaintedList::mouseReleaseEvent(e);
}

}  // namespace fenk::ui::shared_media

#include "moc_shared_rows.cpp"
