// The bubble of a group-call record: a round badge with a handset or a
// camera and the record's text, wrapping; a tap starts a new call of the
// same media in the group.
#include "ui/chat/rows/gcall_record_block.h"
#include "ui/chat/rows/call_record_block.h"
#include "ui/chat/rows/text_measure.h"

#include "gcalls/gcall_record.h"
#include "imsdk/im_types.h"

#include <QPainter>

namespace fenk::ui::chat::rows {
namespace {

constexpr int kGcallBadge = 28;
constexpr int kGcallTail = 56;  // room for the time and ticks the row draws at the end

class GcallRecordBlock : public ContentBlock {
public:
    GcallRecordBlock(const gcalls::GcallRecord& record, int maxWidth) : record_(record) {
        text_ = gcalls::gcall_record::gcallRecordText(record);
        textW_ = std::min(std::max(40, maxWidth - kGcallBadge - 8 - kGcallTail), rowTextAdvance(15, 400, text_) + 1);
        const QFontMetrics fm(rowFont(15));
        textH_ = fm.boundingRect(QRect(0, 0, textW_, 10000), Qt::TextWordWrap, text_).height();
        box_ = QSize(kGcallBadge + 8 + textW_ + kGcallTail, std::max(kGcallBadge, textH_));
    }
    QSize size() const override { return box_; }
    void paint(QPainter& p, const QRect& box, const SideColors& c) const override {
        QColor tint = c.accent;
        tint.setAlphaF(0.15);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        const QRectF badge(box.left(), box.top(), kGcallBadge, kGcallBadge);
        p.drawEllipse(badge);
        paintCallIcon(p, QRectF(badge.center() - QPointF(8, 8), QSizeF(16, 16)), record_.media == QLatin1String("video"),
                      c.accent);
        p.setFont(rowFont(15));
        p.setPen(c.text);
        p.drawText(QRect(box.left() + kGcallBadge + 8, box.top(), textW_, box_.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text_);
        p.restore();
    }
    RowHit hit(const QPoint&) const override { return RowHit{true, {}, QStringLiteral("gcallcard"), record_.media}; }

private:
    gcalls::GcallRecord record_;
    QString text_;
    int textW_ = 0, textH_ = 0;
    QSize box_;
};

}  // namespace

std::function<void(ChatPage&, QString media)>& gcallRecordStartHook() {
    static std::function<void(ChatPage&, QString media)> hook;
    return hook;
}

std::unique_ptr<ContentBlock> makeGcallRecordCard(const BlockEnv& env) {
    const auto record = gcalls::gcall_record::gcallRecordOf(env.message.json());
    if (!record) return nullptr;
    return std::make_unique<GcallRecordBlock>(*record, env.maxWidth);
}

}  // namespace fenk::ui::chat::rows
