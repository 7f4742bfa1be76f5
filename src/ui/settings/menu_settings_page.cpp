/*
 * Builds a settings page that shows a menu layout twice, as a painted preview and as an editable
 * list, and saves the user's changes. Button presses, drags and the reset row each work out a
 * wanted layout and pass it to apply(), which hands it to menu_prefs. The widgets are not updated
 * there: the layout notifier calls refresh(), which feeds the preview, the list and the reset row.
 * The notifier is thus the one source for what is shown, and handlers read the current layout from
 * it at the moment of the click.
 */
#include "ui/settings/menu_settings_page.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "im/session/im.h"
#include "ui/auth/auth_env.h"
#include "services/i18n.h"
#include "ui/chat/menu/menu_prefs.h"
#include "ui/kit/lifetime.h"
#include "ui/me/me_row.h"
#include "ui/settings/menu_order_list.h"
#include "ui/settings/menu_settings_rules.h"
#include "ui/settings/page_rows.h"
#include "ui/settings/settings_rows.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/tokens.h"
#include "ui/widgets/common.h"

namespace fenk::ui::settings {

using chat::menu::MenuLayout;
using i18n::t;

namespace {

constexpr int kPreviewLineHeight = 38;
constexpr int kPreviewCardWidth = 220;

QLabel* menuPageNote(const QString& text, int top) {
    QLabel* label = new MeFoot(text);
    label->setFont(uiFont(13.5));
    label->setContentsMargins(metrics::kListPaddingH, top, metrics::kListPaddingH, 6);
    return label;
}

}  // namespace

MenuPreview::MenuPreview(QWidget* parent) : QWidget(parent) {
    setObjectName("mm-preview");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MenuPreview::showLayout(const MenuLayout& layout) {
    // The layout has to be stored before the height is set, because sizeHint() counts its lines.
    layout_ = layout;
    updateGeometry();
    setFixedHeight(sizeHint().height());
    update();
}

QStringList MenuPreview::lineKeys() const {
    QStringList out;
    for (const QString& id : layout_.main()) out << "pv-" + id;
    out << QStringLiteral("pv-more");
    return out;
}

// The card is 10 of padding, 38 for each main id and for the closing "more" line, and 1 for the
// divider when main has ids. Four ids give 10 + 5 * 38 + 1 = 201 and a total height of 309; an
// empty main gives a card of 48. paintEvent() works out the card with the same sum, so a change
// here must be made there too.
QSize MenuPreview::sizeHint() const {
    const int lines = int(layout_.main().size()) + 1;
    const int card = 10 + lines * kPreviewLineHeight + (layout_.main().isEmpty() ? 0 : 1);
    return {360, 16 + 44 + 8 + card + 16 + 24};
}

void MenuPreview::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts the 1 wide outline on whole pixels, which keeps it sharp under
    // antialiasing.
    const QRectF frame = QRectF(rect()).adjusted(metrics::kListPaddingH + 0.5, 8.5, -metrics::kListPaddingH - 0.5, -8.5);
    p.setPen(QPen(tg.line, 1));
    p.setBrush(tg.bg);
    p.drawRoundedRect(frame, 14, 14);
    const qreal right = frame.right() - 16;
    // The sample bubble: the user's own colours, the bottom right corner sharp.
    p.setFont(uiFont(15));
    const QString sample = t("msgMenu.previewBubble");
    // The sample text gets 14 of room on each side, and the bubble stops growing at 260.
    const qreal bubbleWidth = std::min<qreal>(260, p.fontMetrics().horizontalAdvance(sample) + 28);
    const QRectF bubble(right - bubbleWidth, frame.top() + 16, bubbleWidth, 40);
    QPainterPath shape;
    shape.addRoundedRect(bubble, 16, 16);
    // The bottom right corner at 4 points: a square corner patch with a small rounding.
    QPainterPath corner;
    corner.addRoundedRect(QRectF(bubble.right() - 16, bubble.bottom() - 16, 16, 16), 4, 4);
    shape = shape.united(corner);
    p.setPen(Qt::NoPen);
    p.setBrush(tg.bubbleOut);
    p.drawPath(shape);
    p.setPen(tg.bubbleOutText);
    p.drawText(bubble, Qt::AlignCenter, sample);
    // The menu card.
    const int lines = int(layout_.main().size()) + 1;
    const QRectF card(right - kPreviewCardWidth, bubble.bottom() + 8, kPreviewCardWidth,
                      10 + lines * kPreviewLineHeight + (layout_.main().isEmpty() ? 0 : 1));
    // lightness() runs from 0 to 255, so a background in the lower half counts as dark and gets a
    // stronger shadow.
    const bool dark = tg.bg.lightness() < 128;
    // Four growing rounded rectangles, shifted down by 2, overlap into a soft shadow. The integer
    // division fades them outwards: alpha 26, 13, 8, 6 on dark and 10, 5, 3, 2 on light. The card
    // is painted afterwards and covers their middle.
    for (int i = 1; i <= 4; ++i) {
        QColor shadow(0, 0, 0, (dark ? 26 : 10) / i);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), 12 + i, 12 + i);
    }
    p.setPen(QPen(tg.line, 1));
    p.setBrush(tg.bubbleIn);
    p.drawRoundedRect(card, 12, 12);
    qreal y = card.top() + 5;
    // Draws one menu line at y and moves y down for the next, so the calls must follow the order
    // on screen. The text starts 44 into a box 210 wide and gets 210 - 56 = 154; a longer label is
    // elided.
    auto line = [&](const QString& icon, const QString& label, bool danger) {
        const QRectF box(card.left() + 5, y, card.width() - 10, kPreviewLineHeight);
        p.setFont(uiFont(17));
        p.setPen(danger ? tg.danger : tg.textMuted);
        p.drawText(QRectF(box.left() + 10, box.top(), 22, box.height()), Qt::AlignCenter, icon);
        p.setFont(uiFont(15));
        p.setPen(danger ? tg.danger : tg.bubbleInText);
        const QRectF text(box.left() + 10 + 22 + 12, box.top(), box.width() - 56, box.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(label, Qt::ElideRight, int(text.width())));
        y += kPreviewLineHeight;
    };
    for (const QString& id : layout_.main()) line(menuItemIcon(id), menuItemLabel(id), menuItemDanger(id));
    // The divider takes the 1 that the card height adds for a main with ids; without ids, both
    // leave it out.
    if (!layout_.main().isEmpty()) {
        p.setPen(QPen(tg.line, 1));
        p.drawLine(QPointF(card.left() + 12, y + 0.5), QPointF(card.right() - 12, y + 0.5));
        y += 1;
    }
    line(QStringLiteral("⋯"), t("common.more") + QStringLiteral("…"), false);
}

MessageMenuSettingsPage::MessageMenuSettingsPage(QWidget* parent) : MePage(t("msgMenu.title"), parent) {
    setObjectName("messageMenuSettingsPage");
    QVBoxLayout* col = column();
    col->addWidget(menuPageNote(t("msgMenu.preview"), 12));
    preview_ = new MenuPreview;
    col->addWidget(preview_);
    col->addWidget(menuPageNote(t("msgMenu.hint"), 16));
    list_ = new MenuOrderList;
    col->addWidget(list_);
    col->addWidget(menuPageNote(t("msgMenu.note"), 8));
    reset_ = new SettingRow("mm-reset", t("msgMenu.reset"), {.end = RowEnd::none});
    col->addWidget(meRowGroup({reset_}));
    col->addSpacing(24);

    connect(reset_, &QAbstractButton::clicked, this, [this] { launch(this, apply(std::nullopt, true)); });
    // toggle() and shift() may both give no layout, and apply() then tells the user that main is
    // full. Up is a shift by -1, down by +1.
    connect(list_, &MenuOrderList::buttonPressed, this, [this](const QString& id, MenuOrderList::RowButton b) {
        const MenuLayout& now = chat::menu::menu_prefs::messageMenuLayout().get();
        std::optional<MenuLayout> next = b == MenuOrderList::RowButton::move ? now.toggle(id)
                                         : now.shift(id, b == MenuOrderList::RowButton::up ? -1 : 1);
        launch(this, apply(std::move(next)));
    });
    // A drag takes the same way as the buttons: reorderMenu() gives the new layout, or nothing
    // when main has no room.
    connect(list_, &PaintedList::moved, this, [this](int from, int to) {
        launch(this, apply(reorderMenu(chat::menu::menu_prefs::messageMenuLayout().get(), from, to)));
    });
    chat::menu::menu_prefs::messageMenuLayout().bind(this, [this](const MenuLayout& l) { refresh(l); });
    // Each opening reloads the layout from the server; the notifier shows meanwhile.
    chat::menu::menu_prefs::ensureMessageMenu(auth::im(), true);
}

void MessageMenuSettingsPage::refresh(const MenuLayout& layout) {
    preview_->showLayout(layout);
    list_->showLayout(layout);
    // The reset row can be pressed only while the layout differs from the default.
    const bool isDefault = layout.isDefault();
    reset_->setEnabled(!isDefault);
    reset_->setProperty("accentTitle", !isDefault);
    reset_->setTitle(t("msgMenu.reset"));
}

// The layout is taken by value, so it stays valid in the coroutine while the save is pending. With
// reset set, any given layout is ignored and nothing is passed on, which stands for the default.
QCoro::Task<> MessageMenuSettingsPage::apply(std::optional<MenuLayout> layout, bool reset) {
    if (!layout && !reset) {
        common::toast(this, t("msgMenu.full", {{"n", QStringLiteral("6")}}));
        co_return;
    }
    // The page may be closed during the save, so this guard is made before the await and checked
    // before the toast uses the page.
    Alive alive(this);
    QCoro::Task<bool> saving = chat::menu::menu_prefs::applyMessageMenu(reset ? std::nullopt : layout);
    const bool saved = co_await std::move(saving);
    if (!saved && alive) common::toast(this, t("msgMenu.saveFailed"));
}

}  // namespace fenk::ui::settings

#include "moc_menu_settings_page.cpp"
