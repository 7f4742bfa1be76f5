// The text body: one paragraph in a cached QTextLayout, links found with the
// message link pattern, underlined and hit-tested by character position.
#include "ui/chat/rows/content_block.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace fenk::ui::chat::rows {
namespace {

constexpr qreal kLinkTextPx = 15.5;
constexpr qreal kLinkLineHeight = 1.38;

class LinkTextBlock : public ContentBlock {
public:
    LinkTextBlock(const QString& text, int maxWidth, int tailGap)
        : spans_(linkSpans(text)), layout_(text, rowFont(kLinkTextPx)) {
        QList<QTextLayout::FormatRange> formats;
        for (const LinkSpan& s : spans_) {
            QTextCharFormat f;
            f.setFontUnderline(true);
            formats.append({s.start, s.length, f});
        }
        layout_.setFormats(formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_.setTextOption(option);
        layout_.setCacheEnabled(true);
        const qreal step = std::ceil(kLinkTextPx * kLinkLineHeight);
        qreal y = 0, widest = 0, last = 0;
        layout_.beginLayout();
        for (;;) {
            QTextLine line = layout_.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(maxWidth);
            const qreal h = std::max<qreal>(step, line.height());
            line.setPosition(QPointF(0, y + (h - line.height()) / 2));
            y += h;
            widest = std::max(widest, line.naturalTextWidth());
            last = line.naturalTextWidth();
        }
        layout_.endLayout();
        // The tail box ends the paragraph: on the last line when it fits, else on a line of its own.
        int w = int(std::ceil(widest));
        if (last + tailGap <= maxWidth) {
            w = std::max(w, int(std::ceil(last)) + tailGap);
        } else {
            y += std::max<qreal>(1, tailGap > 0 ? step * 0.75 : 1);
        }
        size_ = QSize(std::min(w, maxWidth), int(std::ceil(y)));
    }

    QSize size() const override { return size_; }

    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        p.save();
        p.setPen(c.text);
        QList<QTextLayout::FormatRange> links;
        for (const LinkSpan& s : spans_) {
            QTextCharFormat f;
            f.setForeground(c.link);
            f.setFontUnderline(true);
            links.append({s.start, s.length, f});
        }
        layout_.draw(&p, box.topLeft(), links);
        p.restore();
    }

    RowHit hit(const QPoint& local) const override {
        RowHit h{true, {}, {}, {}};
        if (spans_.isEmpty()) return h;
        for (int i = 0; i < layout_.lineCount(); ++i) {
            const QTextLine line = layout_.lineAt(i);
            if (!line.rect().contains(local)) continue;
            if (local.x() > line.naturalTextWidth()) break;
            const int at = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
            for (const LinkSpan& s : spans_)
                if (at >= s.start && at < s.start + s.length) h.link = s.url;
            break;
        }
        return h;
    }

private:
    QList<LinkSpan> spans_;
    mutable QTextLayout layout_;
    QSize size_;
};

}  // namespace

std::unique_ptr<ContentBlock> makeLinkText(const QString& text, int maxWidth, int tailGap) {
    return std::make_unique<LinkTextBlock>(text, maxWidth, tailGap);
}

void ColumnBlock::add(std::unique_ptr<ContentBlock> block, int gapAbove, int indent) {
    if (!block) return;
    const QSize s = block->size();
    const int top = size_.height() + gapAbove;
    parts_.push_back({std::move(block), QPoint(indent, top)});
    size_ = QSize(std::max(size_.width(), indent + s.width()), top + s.height());
}

void ColumnBlock::paint(QPainter& p, const QRect& box, const SideColors& c) const {
    for (const Part& part : parts_) {
        const QSize s = part.block->size();
        part.block->paint(p, QRect(box.topLeft() + part.at, s), c);
    }
}

RowHit ColumnBlock::hit(const QPoint& local) const {
    for (const Part& part : parts_) {
        const QRect r(part.at, part.block->size());
        if (r.contains(local)) return part.block->hit(local - part.at);
    }
    return RowHit{true, {}, {}, {}};
}

}  // namespace fenk::ui::chat::rows
