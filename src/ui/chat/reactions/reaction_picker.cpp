#include "ui/chat/reactions/reaction_picker.h"

#include "services/i18n.h"
#include "ui/chat/reactions/chat_reactions.h"
#include "ui/kit/modal.h"
#include "ui/kit/overlay.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace fenk::ui::chat::reactions {

namespace {
constexpr int kPickerCell = 36;
}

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
        options.anchor = QPoint(at.x() - kPickerCell, at.y() - kPickerCell - 20);
    }
    auto picking = showModal<QString>(context, ModalKind::Menu, makeReactionRow(mine), options);
    std::optional<QString> picked = co_await std::move(picking);
    co_return picked;
}

}  // namespace fenk::ui::chat::reactions
