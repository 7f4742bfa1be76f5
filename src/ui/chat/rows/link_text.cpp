// The text body: one paragraph in a cached QTextLayout, links found with the
// message link pattern, underlined and hit-tested by character position.
#include "ui/chat/rows/content_block.h"
#include "ui/chat/rows/text_measure.h"

#include <QPainter>
#include <QTextLayout>

namespace fenk::ui::chat::rows {
namespace {

constexpr qreal kLinkTextPx = 15.5;

class LinkTextBlock : public ContentBlock {
public:
    LinkTextBlock(const QString& text, int maxWidth, int tailGap)
        : text_(wrappedParagraph(text, kLinkTextPx, maxWidth)),
          size_(text_->sizeWithTail(maxWidth, tailGap)) {}

    QSize size() const override { return size_; }

    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        p.save();
        p.setPen(c.text);
        QList<QTextLayout::FormatRange> links;
        for (const LinkSpan& s : text_->spans) {
            QTextCharFormat f;
            f.setForeground(c.link);
            f.setFontUnderline(true);
            links.append({s.start, s.length, f});
        }
        text_->layout.draw(&p, box.topLeft(), links);
        p.restore();
    }

    RowHit hit(const QPoint& local) const override {
        RowHit h{true, {}, {}, {}};
        if (text_->spans.isEmpty()) return h;
        const QTextLayout& layout = text_->layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (!line.rect().contains(local)) continue;
            if (local.x() > line.naturalTextWidth()) break;
            const int at = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
            for (const LinkSpan& s : text_->spans)
                if (at >= s.start && at < s.start + s.length) h.link = s.url;
            break;
        }
        return h;
    }

private:
    // Shared with other rows of the same text and width, and kept for the next rebuild.
    std::shared_ptr<const WrappedParagraph> text_;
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
