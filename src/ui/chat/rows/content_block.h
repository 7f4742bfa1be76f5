#pragma once
// One laid-out piece of a bubble (text, file, picture, card...). Blocks are
// built once per width and painted from the cached layout; colours are read
// at paint time so a theme change needs no new layout.
#include "ui/chat/row_painter.h"
#include "ui/chat/rows/row_paint.h"
#include "ui/chat/rows/media_sources.h"
#include "ui/chat/rows/row_rules.h"

#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

namespace fenk::api {
struct LinkPreview;
}

namespace fenk::ui::chat::rows {

class RowMedia;

struct BlockEnv {
    const imsdk::ImMessage& message;
    const RowState& state;
    RowMedia* media = nullptr;  // none: nothing loads (measurements)
    QString key;                // the row's key, asked back when a preview arrives
    int maxWidth = 0;           // room for the block inside the bubble
    bool own = false;
};

class ContentBlock {
public:
    virtual ~ContentBlock() = default;
    virtual QSize size() const = 0;
    virtual void paint(QPainter& p, const QRect& box, const SideColors& c) const = 0;
    // local: relative to the block's top left.
    virtual RowHit hit(const QPoint& local) const {
        (void)local;
        return RowHit{true, {}, {}, {}};
    }
    // Text the pointer can select (a message's text or caption); blocks
    // without any answer false, an empty text and -1.
    virtual bool selectsText() const { return false; }
    virtual QString selectableText() const { return {}; }
    // The character position at local; with clamp a point off the text
    // counts as its nearest end (a drag beyond it), without it gives -1.
    virtual int textCursorAt(const QPoint& local, bool clamp) const {
        (void)local;
        (void)clamp;
        return -1;
    }
    // Highlights characters [from, to) over what paint drew.
    virtual void paintTextSelection(QPainter& p, const QRect& box, int from, int to,
                                    const SideColors& c) const {
        (void)p, (void)box, (void)from, (void)to, (void)c;
    }
};

// The body of a message of the given kind (a caption is added by the row).
std::unique_ptr<ContentBlock> makeContent(ContentKind kind, const BlockEnv& env, bool metaOnMedia);

// The bodies by kind (media_blocks, file_voice_blocks, card_blocks).
std::unique_ptr<ContentBlock> makeMediaBlock(const BlockEnv& env, bool video, bool metaOnMedia);
std::unique_ptr<ContentBlock> makeFileBlock(const BlockEnv& env);
std::unique_ptr<ContentBlock> makeVoiceBlock(const BlockEnv& env);
std::unique_ptr<ContentBlock> makeContactCard(const BlockEnv& env);
std::unique_ptr<ContentBlock> makeLocationCard(const BlockEnv& env);
std::unique_ptr<ContentBlock> makeStickerBlock(const BlockEnv& env);
std::unique_ptr<ContentBlock> makePreviewCard(const QString& url, const api::LinkPreview& preview,
                                              int maxWidth, RowMedia* media);
// thumb: the quoted message's small picture (loaded through media), or none.
std::unique_ptr<ContentBlock> makeQuoteBlock(const QString& name, const QString& text,
                                             const QString& targetID, int maxWidth,
                                             std::optional<QuoteThumb> thumb = std::nullopt,
                                             RowMedia* media = nullptr);

// A paragraph with its links underlined and an empty tail box at its end.
// A long one shows at most its first shownUnits UTF-16 units (and never
// less than a piece of them) and then a "show more" line whose hit action is
// kShowMoreAction.
constexpr int kTextPieceUnits = 1'000;       // the most one text layout holds
constexpr int kTextFoldUnits = kTextPieceUnits / 2;  // shown before any "show more"
constexpr int kTextMoreUnits = 8 * kTextPieceUnits;  // added by each "show more"
inline constexpr const char* kShowMoreAction = "showMore";
std::unique_ptr<ContentBlock> makeLinkText(const QString& text, int maxWidth, int tailGap,
                                           int shownUnits = kTextFoldUnits);

// The translation under a text or caption: a thin rule, then the translated
// text, the correction link, the loading line or the retry link.
std::unique_ptr<ContentBlock> makeTranslationBlock(const RowTranslation& tr, int maxWidth);

// Blocks stacked top to bottom (quote, text, preview card; media and caption).
class ColumnBlock : public ContentBlock {
public:
    void add(std::unique_ptr<ContentBlock> block, int gapAbove = 0, int indent = 0);
    QSize size() const override { return size_; }
    void paint(QPainter& p, const QRect& box, const SideColors& c) const override;
    RowHit hit(const QPoint& local) const override;
    bool empty() const { return parts_.empty(); }
    // The first part with selectable text is the column's selectable text.
    bool selectsText() const override { return selectable_ >= 0; }
    QString selectableText() const override;
    int textCursorAt(const QPoint& local, bool clamp) const override;
    void paintTextSelection(QPainter& p, const QRect& box, int from, int to,
                            const SideColors& c) const override;

private:
    struct Part {
        std::unique_ptr<ContentBlock> block;
        QPoint at;
    };
    std::vector<Part> parts_;
    int selectable_ = -1;
    QSize size_{0, 0};
};

}  // namespace fenk::ui::chat::rows
