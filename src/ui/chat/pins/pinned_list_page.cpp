/*
 * Shows a chat's pins as a scrolling list of bubbles and closes with the pin the user picks. The
 * page owns the rows, and the list widget reads them by reference, measuring them in rowHeight()
 * and drawing them in paintRow(); the two must agree on each part's height. Activating a row
 * finishes the page with its pin. The buttons below run an asynchronous action through run(),
 * which closes the page without a pin only if the action reports success.
 */
#include "ui/chat/pins/pinned_list_page.h"

#include "im/kinds/msg_rules.h"
#include "util/text/text_util.h"
#include "services/i18n.h"
#include "services/timeline.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/painted_list.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace fenk::ui::chat::frame {

namespace {

constexpr int kPinnedPad = 12;

// One bubble per pin; the text layouts are cheap enough to build while painting
// a handful of rows, heights are cached per width by the list.
class PinnedBubbles : public PaintedList {
public:
    // Keeps a reference to the rows, so the vector must outlive the list's use of it and keep
    // matching the measured heights.
    PinnedBubbles(const std::vector<PinnedRow>& rows, QString me, QWidget* parent)
        : PaintedList(parent), rows_(rows), me_(std::move(me)) {
        setObjectName("pinned-list");
        setFrameShape(QFrame::NoFrame);
        // The page's chat background shows between the bubbles.
        viewport()->setAutoFillBackground(false);
        setStyleSheet("QAbstractScrollArea, QAbstractScrollArea > QWidget#qt_scrollarea_viewport { background: transparent; }");
        // Called here rather than left to the base constructor, which could not reach this class's
        // overrides; rows_ and me_ are already set.
        relayoutRows();
        themes().changed.watch(this, [this](const quint64&) { viewport()->update(); });
    }

protected:
    int rowCount() const override { return int(rows_.size()); }
    int rowHeight(int row, int width) const override {
        const int textW = bubbleWidth(width) - 2 * kPinnedPad;
        const int summaryH = QFontMetrics(uiFont(15.5))
                                 .boundingRect(QRect(0, 0, textW, 4 * 22), Qt::TextWordWrap, summary(row))
                                 .height();
        const int nameH = name(row).isEmpty() ? 0 : 20;
        const int timeH = rows_[size_t(row)].msg ? 18 : 0;
        // The sum mirrors paintRow(): name, summary of at most 88 px, time line, 12 px padding
        // above and below, and 4 px outside the bubble at each end. A full row takes 20 + 88 + 18
        // + 24 + 8 = 158 px. Changing a height in one method means changing the other.
        return nameH + std::min(summaryH, 4 * 22) + timeH + 2 * kPinnedPad + 8;
    }
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override {
        const Tg& tg = TgX::tg(this);
        const PinnedRow& r = rows_[size_t(row)];
        // A pin without its message has no known sender and is drawn as someone else's, at the
        // left.
        const bool own = r.msg && QString::fromStdString(r.msg->sendID()) == me_;
        const int w = bubbleWidth(rect.width());
        QRect b(own ? rect.right() - 12 - w : rect.left() + 12, rect.top() + 4, w, rect.height() - 8);
        QPainterPath path;
        path.addRoundedRect(b, 14, 14);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = own ? tg.bubbleOut : tg.bubbleIn;
        if (state.hovered) fill = mixColor(fill, tg.textMain, 0.05);
        p.fillPath(path, fill);
        const QColor text = own ? tg.bubbleOutText : tg.bubbleInText;
        const QColor meta = own ? tg.bubbleOutMeta : tg.bubbleInMeta;
        int y = b.top() + kPinnedPad;
        const int x = b.left() + kPinnedPad, tw = b.width() - 2 * kPinnedPad;
        const QString n = name(row);
        if (!n.isEmpty()) {
            p.setFont(uiFont(14, 700));
            p.setPen(own ? text : tg.accent);
            p.drawText(QRect(x, y, tw, 20), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(uiFont(14, 700)).elidedText(n, Qt::ElideRight, tw));
            y += 20;
        }
        p.setFont(uiFont(15.5));
        p.setPen(text);
        p.drawText(QRect(x, y, tw, 4 * 22), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, summary(row));
        if (r.msg) {
            // A send time of zero counts as not set, and the creation time is used instead.
            const qint64 t = r.msg->sendTime() ? r.msg->sendTime() : r.msg->createTime();
            QString line = timeline::timeLabel(t);
            if (!r.pin.forAll) line = i18n::t("chat.pin.onlyMe") + "  " + line;
            p.setFont(uiFont(12));
            p.setPen(meta);
            const QRect tr(x, b.bottom() - kPinnedPad - 14, tw, 16);
            const int lw = QFontMetrics(uiFont(12)).horizontalAdvance(line);
            p.drawText(tr, Qt::AlignRight | Qt::AlignVCenter, line);
            // The time is right-aligned, so the glyph's place depends on the measured text: a 60
            // px line puts it 75 px from the right edge, 11 px wide with a 4 px gap.
            paintGlyph(p, Glyph::pin, QRectF(tr.right() - lw - 15, tr.top() + 2, 11, 11), meta);
        }
    }

private:
    // Four fifths of the row less the 12 px side margin, but at least 120: a 400 px row gives 308,
    // a 150 px row gives 120 rather than 108.
    static int bubbleWidth(int width) { return std::max(120, int(width * 0.8) - 12); }
    QString name(int row) const {
        const PinnedRow& r = rows_[size_t(row)];
        // An empty name makes rowHeight() and paintRow() both leave out the name line.
        if (!r.msg) return {};
        if (QString::fromStdString(r.msg->sendID()) == me_) return i18n::t("im.serviceText.you");
        return QString::fromStdString(r.msg->senderNickname());
    }
    QString summary(int row) const {
        const PinnedRow& r = rows_[size_t(row)];
        if (!r.msg) return i18n::t("im.summary.message");
        // Four wrapped lines show at most this much of a text of any length.
        return text_util::headOf(
            msg_rules::summaryOf(r.msg->json(), me_.isEmpty() ? std::nullopt : std::optional(me_)), 600);
    }

    const std::vector<PinnedRow>& rows_;
    QString me_;
};

}  // namespace

// The title may read rows.size() because the base class is initialised before rows_ takes the
// vector over.
PinnedListPage::PinnedListPage(std::vector<PinnedRow> rows, QString me, Action unpinMine,
                               Action unpinEveryone, QWidget* parent)
    : Page(i18n::t("chat.pin.listTitle", {{"n", QString::number(rows.size())}}), "chat", parent),
      rows_(std::move(rows)) {
    setObjectName("pinned-list-page");
    auto* column = bodyLayout();
    column->addSpacing(8);
    // Passes the member, not the emptied parameter, as the list keeps a reference to it.
    auto* bubbles = new PinnedBubbles(rows_, std::move(me), this);
    list_ = bubbles;
    column->addWidget(bubbles, 1);
    column->addSpacing(8);
    column->setContentsMargins(0, 0, 0, 0);
    connect(bubbles, &PaintedList::activated, this, [this](int row) {
        if (row >= 0 && row < int(rows_.size())) finish(rows_[size_t(row)].pin);
    });
    auto addButton = [&](const char* key, const QString& label, Action action) {
        // An empty action means the choice is not available, and no button is made for it.
        if (!action) return;
        auto* b = new QPushButton(label);
        b->setObjectName(key);
        b->setFont(uiFont(16));
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(46);
        // Destructive choices in the theme's error colour.
        b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }"
                                        "QPushButton:hover { background: rgba(127, 127, 127, 0.12); }")
                             .arg(TgX::tg(this).danger.name()));
        column->addWidget(b);
        // Captures the action by copy, since the parameter is gone by the time of a click.
        connect(b, &QPushButton::clicked, this, [this, action] { run(action); });
    };
    addButton("pin-unpin-mine", i18n::t("chat.pin.unpinMine"), std::move(unpinMine));
    addButton("pin-unpin-everyone", i18n::t("chat.pin.unpinEveryone"), std::move(unpinEveryone));
}

void PinnedListPage::run(const Action& action) {
    // The lambda captures nothing and takes the page and action as parameters: parameters are kept
    // in the coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    launch(this, [](PinnedListPage* self, Action a) -> QCoro::Task<> {
        Alive alive(self);
        auto doing = a();
        const bool done = co_await std::move(doing);
        // The page may have been destroyed during the wait, so alive is tested before self is
        // touched. A false result leaves the page open.
        if (alive && done) self->finish();
    }(this, action));
}

}  // namespace fenk::ui::chat::frame
