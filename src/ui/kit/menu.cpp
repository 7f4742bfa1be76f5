/*
 * Shows a popup menu and gives the chosen row's id back to the awaiting caller. showMenu() fills a
 * column with rows and dividers and opens it as a modal; a click on a row closes that modal with
 * the row's id, which becomes the result. dropDownAt() stands apart and computes where a menu of a
 * given size fits next to a button.
 */
#include "ui/kit/menu.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/kit/modal.h"
#include "ui/kit/overlay.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui {
namespace {

class MenuRow : public QAbstractButton {
public:
    MenuRow(const MenuItem& item, QWidget* parent) : QAbstractButton(parent), item_(item) {
        setObjectName("menu_" + item.id);
        setText(item.text);
        setEnabled(item.enabled);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override {
        const int iconW = item_.icon.isNull() ? 0 : 30;
        // Must use the same font as paintEvent(). The 32 covers the two 14 px margins and 4 spare,
        // the 30 an icon of 20 and its gap: a 100 px text with an icon gives 162, a 50 px text
        // without one gives 82, raised to 140.
        return {std::max(140, QFontMetrics(uiFont(15)).horizontalAdvance(text()) + 32 + iconW), 40};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Tg& tg = TgX::tg(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() && isEnabled()) {
            p.setPen(Qt::NoPen);
            p.setBrush(tg.fill);
            p.drawRoundedRect(QRectF(rect()), 9, 9);
        }
        QRect r = rect().adjusted(14, 0, -14, 0);
        // Disabled wins over danger, so a disabled dangerous item is muted.
        QColor c = !isEnabled() ? tg.textMuted : (item_.danger ? tg.danger : tg.textMain);
        if (!item_.icon.isNull()) {
            item_.icon.paint(&p, QRect(r.left(), (height() - 20) / 2, 20, 20));
            r.setLeft(r.left() + 30);
        }
        p.setPen(c);
        p.setFont(uiFont(15));
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    MenuItem item_;
};

}  // namespace

QCoro::Task<std::optional<QString>> showMenu(const QWidget* context, QPoint at,
                                             std::vector<MenuItem> items) {
    auto* overlay = Overlay::of(context);
    if (!overlay) co_return std::nullopt;
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (const auto& item : items) {
        // An item with neither id nor text is a divider.
        if (item.id.isEmpty() && item.text.isEmpty()) {
            auto* divider = new QWidget(list);
            divider->setObjectName("menuDivider");
            divider->setFixedHeight(1);
            divider->setAutoFillBackground(true);
            QPalette pal = divider->palette();
            pal.setColor(QPalette::Window, TgX::tg(context).line);
            divider->setPalette(pal);
            layout->addWidget(divider);
            continue;
        }
        auto* row = new MenuRow(item, list);
        QObject::connect(row, &QAbstractButton::clicked, row,
                         [row, id = item.id] { closeModal(row, id); });
        layout->addWidget(row);
    }
    ModalOptions options;
    // The point is in context's own coordinates, while dropDownAt() returns global ones, so its
    // result has to be mapped to context before it is passed in.
    options.anchor = context->mapTo(overlay->parentWidget(), at);
    auto chosen = showModal<QString>(context, ModalKind::Menu, list, options);
    co_return co_await std::move(chosen);
}

QPoint dropDownAt(const QWidget* button, QSize size) {
    const QWidget* window = button->window();
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect b(button->mapToGlobal(QPoint(0, 0)), button->size());
    int x = b.left();
    // Aligned with the button's left edge, or with its right edge if the menu would pass the
    // window's. For a button at 300, 40 wide, a window from 0 to 360 and a 140 px menu, 440 is too
    // far, so x becomes 200.
    if (x + size.width() > area.left() + area.width()) x = b.left() + b.width() - size.width();
    // The max keeps the upper bound from falling below the lower one when the menu is wider than
    // the window, which std::clamp does not allow.
    x = std::clamp(x, area.left(), std::max(area.left(), area.left() + area.width() - size.width()));
    int y = b.top() + b.height();
    // Moves above the button only if the menu fits there whole; otherwise the clamp below pushes
    // it into the window, where it may cover the button.
    if (y + size.height() > area.top() + area.height() && b.top() - size.height() >= area.top())
        y = b.top() - size.height();
    y = std::clamp(y, area.top(), std::max(area.top(), area.top() + area.height() - size.height()));
    return {x, y};
}

}  // namespace fenk::ui
