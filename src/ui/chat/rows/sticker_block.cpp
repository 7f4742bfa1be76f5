// A sticker message: the picture at 120 x 120 in a 120 x 128 box, with the
// meta line laid over its lower right corner by the row.
#include "services/stickers.h"
#include "imsdk/im_types.h"
#include "ui/chat/rows/content_block.h"
#include "ui/widgets/sticker_art.h"

#include <QPainter>

namespace fenk::ui::chat::rows {

namespace {

class StickerBlock : public ContentBlock {
public:
    explicit StickerBlock(Sticker s) : sticker_(std::move(s)) {}
    QSize size() const override { return {120, 128}; }
    void paint(QPainter& p, const QRect& box, const SideColors&) const override {
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 2.0;
        p.drawPixmap(box.topLeft(), sticker_art::stickerPixmap(sticker_, 120, dpr));
    }
private:
    Sticker sticker_;
};

}  // namespace

std::unique_ptr<ContentBlock> makeStickerBlock(const BlockEnv& env) {
    const auto sticker = stickers::stickerOf(env.message.json());
    if (!sticker) return nullptr;
    return std::make_unique<StickerBlock>(*sticker);
}

}  // namespace fenk::ui::chat::rows
