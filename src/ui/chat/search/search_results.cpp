/*
 * Shows the pager's hits as painted rows and asks for further pages as the user nears the end. It
 * keeps no copy of the hits: counts, heights, texts and painting read search_.finder() each time,
 * so reload() must follow a change in the pager to bring the row layout back in step. A chosen row
 * leaves as the picked signal, with the row number equal to the index of the hit.
 */
#include "ui/chat/search/search_results.h"

#include "im/pipeline/msg_pager.h"
#include "im/pipeline/search_snippets.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/search/chat_search.h"
#include "ui/chats/chat_rules.h"
#include "ui/kit/lifetime.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

namespace fenk::ui::chat::frame {

SearchResults::SearchResults(ChatSearch& search, QWidget* parent) : PaintedList(parent), search_(search) {
    setObjectName("chatSearchResults");
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    avatars_ = new AvatarPainter([this] { viewport()->update(); }, this);
    themes().changed.watch(this, [this](const quint64&) { viewport()->update(); });
    connect(this, &PaintedList::activated, this, [this](int row) {
        // The footer is a row too and can be activated, but it has no hit behind it.
        if (row < search_.finder().hits().size()) emit picked(row);
    });
}

// Rows are laid out again first, since the current row is checked against the new count.
// setCurrent is called just when the index differs from the list's own.
void SearchResults::reload() {
    relayoutRows();
    const int current = search_.finder().index();
    if (current != this->current() && current < rowCount()) setCurrent(current);
    viewport()->update();
}

bool SearchResults::footerShown() const {
    MsgPager& f = search_.finder();
    return !f.hits().isEmpty() && !(f.loaded() && f.done());
}

// The footer comes after the last hit: 30 hits with more to come make 31 rows, and row 30 is the
// footer. The other methods tell it by a row number not below the hit count.
int SearchResults::rowCount() const {
    return int(search_.finder().hits().size()) + (footerShown() ? 1 : 0);
}

int SearchResults::rowHeight(int row, int) const {
    return row < search_.finder().hits().size() ? kRowHeight : 44;
}

// The error is tested first, so a failed load never reads as "no results". Whatever is neither
// failed nor finished counts as still searching.
QString SearchResults::emptyText() const {
    MsgPager& f = search_.finder();
    if (!f.hits().isEmpty()) return {};
    if (f.error()) return i18n::t("chatSearch.retry");
    if (f.loaded() && f.done()) return i18n::t("chatSearch.noResults");
    return i18n::t("chatSearch.searching");
}

void SearchResults::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    const Tg& tg = TgX::tg(this);
    MsgPager& f = search_.finder();
    p.setRenderHint(QPainter::Antialiasing);
    if (row >= f.hits().size()) {
        p.setFont(uiFont(14, f.error() ? 600 : 400));
        p.setPen(f.error() ? tg.accent : tg.textMuted);
        p.drawText(rect, Qt::AlignCenter, f.error() ? i18n::t("chatSearch.retry") : QStringLiteral("• • •"));
        return;
    }
    const auto& hit = f.hits()[row];
    // The current hit's tint wins over the hover tint.
    if (row == f.index() || state.current)
        p.fillRect(rect, mixColor(tg.bg, tg.accent, 0.12));
    else if (state.hovered)
        p.fillRect(rect, mixColor(tg.bg, tg.textMain, 0.04));
    const HitFace face = search_._resultFace(hit);
    const QRect av(rect.left() + 14, rect.top() + (rect.height() - 40) / 2, 40, 40);
    avatars_->paint(p, av, face.id, face.name, face.face.value_or(QString()));
    // QRect::right() is the last pixel inside, so for a row starting at 0 the avatar ends at 53
    // and the text starts at 65.
    const int x = av.right() + 12, right = rect.right() - 14;
    const QString time = chats_tab::listTime(hit.sendTime());
    p.setFont(uiFont(12));
    p.setPen(tg.textMuted);
    // The time is measured before the name is drawn, because the name gets the width left over,
    // less a gap of 8, and is elided to it.
    const int tw = QFontMetrics(uiFont(12)).horizontalAdvance(time);
    p.drawText(QRect(right - tw, rect.top() + 10, tw, 18), Qt::AlignRight | Qt::AlignVCenter, time);
    p.setFont(uiFont(15, 600));
    p.setPen(tg.textMain);
    p.drawText(QRect(x, rect.top() + 10, right - tw - 8 - x, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(uiFont(15, 600)).elidedText(face.name, Qt::ElideRight, right - tw - 8 - x));
    // The snippet, matches in bold accent, two lines at most.
    Im& im = search_.page().im();
    const QString text = msg_search::searchSnippet(
        msg_search::resultText(hit, im.userID(), im.edits), search_.query());
    QTextLayout layout(text, uiFont(14));
    QList<QTextLayout::FormatRange> formats;
    // Running offset of the current part within text. For "red cat sat" and the query "cat", parts
    // of 4, 3 and 4 characters put the format at 4 with length 3. This relies on the parts making
    // up the whole text in order.
    int at = 0;
    for (const auto& [part, matched] : msg_search::matchParts(text, search_.query())) {
        if (matched) {
            QTextCharFormat fmt;
            fmt.setFontWeight(600);
            fmt.setForeground(tg.accent);
            formats.append({at, int(part.size()), fmt});
        }
        at += int(part.size());
    }
    layout.setFormats(formats);
    layout.beginLayout();
    qreal y = 0;
    const int width = right - x;
    // Text beyond the second line gets no line in the layout, so it isn't drawn.
    for (int n = 0; n < 2; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition({0, y});
        y += line.height();
    }
    layout.endLayout();
    p.setPen(tg.textSoft);
    p.save();
    p.setClipRect(QRect(x, rect.top() + 32, width, int(y) + 1));
    layout.draw(&p, QPointF(x, rect.top() + 32));
    p.restore();
}

void SearchResults::paintEmpty(QPainter& p, const QRect& rect) {
    const Tg& tg = TgX::tg(this);
    MsgPager& f = search_.finder();
    p.setFont(uiFont(14, f.error() ? 600 : 400));
    p.setPen(f.error() ? tg.accent : tg.textMuted);
    QString text = emptyText();
    // The dots stand above the text just while the search is still running, not after an error or
    // an empty result.
    if (!f.error() && !(f.loaded() && f.done())) text = QStringLiteral("• • •\n\n") + text;
    p.drawText(rect, Qt::AlignCenter, text);
}

// After a failed load a click asks for the page again: anywhere in the list when there are no
// hits, else on the footer row alone. Other clicks go to the base class. The loading check keeps a
// second click from starting another request.
void SearchResults::mouseReleaseEvent(QMouseEvent* e) {
    MsgPager& f = search_.finder();
    if (f.error() && !f.loading()) {
        const int row = rowAt(e->position().toPoint().y());
        if (f.hits().isEmpty() || row == f.hits().size()) {
            launch(this, f.more());
            return;
        }
    }
    PaintedList::mouseReleaseEvent(e);
}

void SearchResults::scrollContentsBy(int dx, int dy) {
    PaintedList::scrollContentsBy(dx, dy);
    maybeMore();
}

// Loads when less than 300 px remain below the view: with a maximum of 2000, a value of 1750 loads
// and 1700 does not. An error stops this automatic loading, so scrolling doesn't repeat a failed
// request; the click in mouseReleaseEvent does that.
void SearchResults::maybeMore() {
    MsgPager& f = search_.finder();
    const QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() - bar->value() < kLoadReachPx && !f.loading() && !f.done() && !f.error())
        launch(this, f.more());
}

}  // namespace fenk::ui::chat::frame

#include "moc_search_results.cpp"
