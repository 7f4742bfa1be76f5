#pragma once
// The bubble content of a bot message (the answered message's quote, then the
// markup text in blocks: text, code, quotes) and its inline keyboard, laid out
// as row blocks. Clicks report row actions (see bot_actions.h).
#include "ui/chat/rows/content_block.h"

#include <memory>

namespace fenk {
struct BotPayload;
struct BotButton;
}  // namespace fenk

namespace fenk::ui::chat::botui {

class BotViewStates;

constexpr qreal kBotTextPx = 16.5;
constexpr int kBotLastCodeGap = 16;
constexpr int kBotCollapsedLines = 3;

// Row actions of bot content.
inline const QString kSpoilerAction = QStringLiteral("botSpoiler");  // value: message id
inline const QString kQuoteToggleAction = QStringLiteral("botQuote");  // value: start offset
inline const QString kLinkAction = QStringLiteral("botLink");  // value: the address
inline const QString kKeyAction = QStringLiteral("botKey");    // value: "row:column"
// A code block: value "start:overflow" (its start offset, and how far its
// longest line reaches past the box, 0 when it fits).
inline const QString kCodeAction = QStringLiteral("botCode");

// The markup text alone; states may be null (nothing revealed or opened).
std::unique_ptr<rows::ContentBlock> makeBotText(const BotPayload& payload, const QString& msgID,
                                                const BotViewStates* states, int maxWidth,
                                                int tailGap);
// Quote of the answered message (clickable when it names one) and the text.
std::unique_ptr<rows::ContentBlock> makeBotContent(const BotPayload& payload, const QString& msgID,
                                                   const BotViewStates* states, int maxWidth,
                                                   int tailGap);

// The inline keyboard at its natural width (at most maxWidth); stretch() widens
// it to the column it shares with the bubble.
class BotKeyboardBlock : public rows::ContentBlock {
public:
    BotKeyboardBlock(QList<QList<BotButton>> buttons, QString msgID, const BotViewStates* states,
                     int maxWidth);
    ~BotKeyboardBlock() override;
    void stretch(int width) { width_ = std::max(width_, width); }
    QSize size() const override;
    void paint(QPainter& p, const QRect& box, const rows::SideColors& c) const override;
    RowHit hit(const QPoint& local) const override;
    // The box of a button in block coordinates.
    QRectF buttonRect(int row, int column) const;

private:
    struct Rows;
    std::unique_ptr<Rows> rows_;
    QString msgID_;
    const BotViewStates* states_;
    int width_ = 0;
};

}  // namespace fenk::ui::chat::botui
