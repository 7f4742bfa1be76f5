/*
 * Builds the two ways of choosing a reaction, a single row shown as a menu at a point and a sheet
 * of larger wrapping tiles. Both make one button per entry of reactionSet, tint the one equal to
 * mine, and on a click close their modal with "react:" plus the emoji. The coroutines
 * pickReactionAt and pickReactionSheet show that content, wait for the modal to end and hand its
 * answer on unchanged.
 */
#include "ui/chat/reactions/reaction_picker.h"

#include "services/i18n.h"
#include "ui/chat/reactions/chat_reactions.h"
#include "ui/kit/modal.h"
#include "ui/kit/overlay.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QToolButton>

namespace fenk::ui::chat::reactions {

namespace {
constexpr int kPickerCell = 36;
constexpr int kTile = 52, kTileGap = 6;

// The set's tiles in rows as wide as the sheet allows, each row centred.
class ReactionTiles : public QWidget {
public:
    // Only creates the tiles; their places depend on the width and are set in resizeEvent.
    explicit ReactionTiles(const QString& mine) {
        setObjectName("reactionSheet");
        const Tg& tg = TgX::tg();
        QColor mark = tg.accent;
        mark.setAlphaF(0.16);
        for (const QString& emoji : reactionSet()) {
            auto* b = new QToolButton(this);
            // The name carries the position in the set, so reordering the set renames the buttons.
            b->setObjectName("react-" + QString::number(reactionSet().indexOf(emoji)));
            b->setText(emoji);
            b->setAccessibleName(emoji);
            b->setFont(uiFont(26));
            b->setFixedSize(kTile, kTile);
            b->setCursor(Qt::PointingHandCursor);
            b->setAutoRaise(true);
            // HexArgb writes the alpha into the colour name; the plain form would drop it and give
            // a solid accent fill.
            const QString fill = emoji == mine ? mark.name(QColor::HexArgb) : QStringLiteral("transparent");
            b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 12px; background: %1; }"
                                            "QToolButton:hover { background: rgba(127,127,127,0.18); }")
                                 .arg(fill));
            QObject::connect(b, &QToolButton::clicked, b,
                             [b, emoji] { closeModal(b, QStringLiteral("react:") + emoji); });
            tiles_ << b;
        }
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Rounds up, so a part-filled row counts whole. At width 284 five tiles fit, ten tiles
        // need (10 + 4) / 5 = 2 rows, and the height is 2 * 52 + 6 = 110.
        const int rows = (int(tiles_.size()) + perRow(width) - 1) / perRow(width);
        return rows * kTile + (rows - 1) * kTileGap;
    }
    QSize sizeHint() const override { return {5 * kTile + 4 * kTileGap, heightForWidth(5 * kTile + 4 * kTileGap)}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int n = perRow(width());
        for (int i = 0; i < int(tiles_.size()); ++i) {
            // The last row may be shorter and is centred by its own count. At width 240 ten tiles
            // fall into rows of 4, 4 and 2: the full rows start at x 7, the last at x 65.
            const int row = i / n, inRow = std::min(n, int(tiles_.size()) - row * n);
            const int left = (width() - (inRow * kTile + (inRow - 1) * kTileGap)) / 2;
            tiles_[i]->move(left + (i % n) * (kTile + kTileGap), row * (kTile + kTileGap));
        }
        // Asks for a new layout only when the height does not suit the width, so a settled size
        // does not set off another round.
        if (height() != heightForWidth(width())) updateGeometry();
    }

private:
    // n tiles have only n - 1 gaps between them, so one gap is added before dividing: width 284
    // gives 290 / 58 = 5, while 283 gives 4. The minimum of 1 keeps the callers from dividing by
    // zero on a very narrow widget.
    static int perRow(int width) { return std::max(1, (width + kTileGap) / (kTile + kTileGap)); }
    QList<QToolButton*> tiles_;
};

}  // namespace

// The row is returned without a parent, so the caller has to pass it on or delete it. Ten cells of
// 36 with nine gaps of 2 and the side margins make it 386 wide.
QWidget* makeReactionRow(const QString& mine) {
    auto* row = new QWidget;
    row->setObjectName("reactionRow");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);
    line->setSpacing(2);
    const Tg& tg = TgX::tg();
    QColor mark = tg.accent;
    mark.setAlphaF(0.22);
    for (const QString& emoji : reactionSet()) {
        auto* b = new QToolButton;
        b->setObjectName("react-" + QString::number(reactionSet().indexOf(emoji)));
        b->setText(emoji);
        b->setAccessibleName(emoji);
        b->setFont(uiFont(20));
        b->setFixedSize(kPickerCell, kPickerCell);
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoRaise(true);
        const QString fill = emoji == mine ? mark.name(QColor::HexArgb) : QStringLiteral("transparent");
        b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; background: %2; }"
                                        "QToolButton:hover { background: rgba(127,127,127,0.18); }")
                             .arg(kPickerCell / 2)
                             .arg(fill));
        QObject::connect(b, &QToolButton::clicked, b,
                         [b, emoji] { closeModal(b, QStringLiteral("react:") + emoji); });
        line->addWidget(b);
    }
    return row;
}

QCoro::Task<std::optional<QString>> pickReactionAt(const QWidget* context, QPoint globalPos,
                                                   QString mine) {
    Overlay* overlay = Overlay::of(context);
    ModalOptions options;
    if (overlay) {
        // Opens just above the pointer, so the bubble under it stays visible.
        const QPoint at = overlay->mapFromGlobal(globalPos);
        // The anchor is in the overlay's coordinates, hence the mapping above. A pointer at (200,
        // 300) there gives (164, 244). Without an overlay the options keep their default anchor.
        options.anchor = QPoint(at.x() - kPickerCell, at.y() - kPickerCell - 20);
    }
    auto picking = showModal<QString>(context, ModalKind::Menu, makeReactionRow(mine), options);
    std::optional<QString> picked = co_await std::move(picking);
    co_return picked;
}

QCoro::Task<std::optional<QString>> pickReactionSheet(const QWidget* context, QString mine) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 20);
    // The layout takes the tiles into content, so they live and go with the sheet's widget.
    column->addWidget(new ReactionTiles(mine));
    auto picking = showSheet<QString>(context, content);
    std::optional<QString> picked = co_await std::move(picking);
    co_return picked;
}

}  // namespace fenk::ui::chat::reactions
