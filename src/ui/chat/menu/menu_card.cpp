/*
 * Builds the reaction cells and entry rows of a message menu inside a scroll area, and closes the
 * modal with a string naming the choice: an entry's key, "react:" plus the emoji, or "customize".
 * The size follows from the click point, the overlay area and whether the more page is open, so
 * opening that page rebuilds the rows first and then sizes and anchors the card again. Arrow keys
 * walk one shared list of focusable buttons, whether the card or a row has focus. The opening runs
 * on a timer whose progress an effect on the parent panel reads at each draw.
 */
#include "ui/chat/menu/menu_card.h"

#include "services/i18n.h"
#include "ui/chat/menu/message_menu.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fenk::ui::chat::menu {

namespace {

QColor menuTint(const QColor& c, double alpha) {
    QColor t = c;
    t.setAlphaF(alpha);
    return t;
}

// Hover and keyboard focus tint a cell with 7 % of the text colour, a press with 12 %.
void paintMenuPress(QPainter& p, const QAbstractButton* b, const QRectF& r, qreal radius) {
    const Tg& tg = TgX::tg(b);
    double alpha = 0;
    // A press wins over hover and focus, so a held cell shows the stronger tint and the two never
    // add up.
    if (b->isDown()) alpha = 0.12;
    else if (b->underMouse() || b->hasFocus()) alpha = 0.07;
    if (alpha <= 0) return;
    p.setPen(Qt::NoPen);
    p.setBrush(menuTint(tg.textMain, alpha));
    p.drawRoundedRect(r, radius, radius);
}

class MenuEntryRow : public QAbstractButton {
public:
    MenuEntryRow(MenuEntry entry, QWidget* parent) : QAbstractButton(parent), entry_(std::move(entry)) {
        setFixedHeight(message_menu::kRowHeight);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        // Reads the member, because the constructor's parameter has already been moved from.
        setText(entry_.label);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Tg& tg = TgX::tg(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintMenuPress(p, this, QRectF(rect()), 8);
        // Either the entry's own flag or its key is enough to paint the row in the danger colour.
        const bool danger = entry_.danger || message_menu::isDangerRow(entry_.key);
        const QRect inner = rect().adjusted(9, 0, -9, 0);
        p.setPen(danger ? tg.danger : tg.textSoft);
        p.setFont(uiFont(15));
        p.drawText(QRect(inner.left(), 0, 17, height()), Qt::AlignCenter, entry_.icon);
        p.setPen(danger ? tg.danger : tg.textMain);
        p.setFont(uiFont(14));
        // The label starts after the 17 wide icon and a gap of 11, hence the 28. In a row 200
        // wide, inner spans 182 from x 9, so the label starts at 37, is 154 wide and ends at 191,
        // 9 short of the edge.
        const QRect label(inner.left() + 17 + 11, 0, inner.width() - 28, height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(entry_.label, Qt::ElideRight, label.width()));
    }

private:
    MenuEntry entry_;
};

class MenuEmojiCell : public QAbstractButton {
public:
    MenuEmojiCell(QString emoji, bool mine, QWidget* parent)
        : QAbstractButton(parent), mine_(mine) {
        setText(std::move(emoji));
        setFixedHeight(message_menu::kCellHeight);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Tg& tg = TgX::tg(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        // The mark of the user's own reaction is painted first, so the hover or press tint lies
        // over it and both stay visible.
        if (mine_) {
            p.setPen(Qt::NoPen);
            p.setBrush(menuTint(tg.accent, 0.18));
            p.drawRoundedRect(r, 8, 8);
        }
        paintMenuPress(p, this, r, 8);
        p.setPen(tg.textMain);
        p.setFont(uiFont(18));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool mine_;
};

class MenuCustomizeRow : public QAbstractButton {
public:
    explicit MenuCustomizeRow(QWidget* parent) : QAbstractButton(parent) {
        setText(i18n::t("msgMenu.customize"));
        setFixedHeight(message_menu::kCustomizeHeight);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintMenuPress(p, this, QRectF(rect()), 8);
        p.setPen(TgX::tg(this).accent);
        p.setFont(uiFont(12.5));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

class MenuDivider : public QWidget {
public:
    explicit MenuDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(message_menu::kDivider); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The 18 taken off the width leaves 9 free at each end, the same inset the entry rows give
        // their content.
        p.fillRect(QRectF(9, 5.25, width() - 18, 0.5), menuTint(TgX::tg(this).textMain, 0.11));
    }
};

// Draws the panel faded and scaled about the card's grow corner while it opens.
class GrowFadeEffect : public QGraphicsEffect {
public:
    explicit GrowFadeEffect(MenuCard* card) : card_(card) {}

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        // Should the card be gone while the panel still draws, progress 1 gives full opacity and
        // full size. Otherwise progress 0 gives scale 0.94 and progress 0.5 gives 0.97.
        const double p = card_ ? card_->openProgress() : 1;
        const double scale = MenuCard::kStartScale + (1 - MenuCard::kStartScale) * p;
        const QPointF corner = card_ ? card_->growCorner() : QPointF();
        painter->save();
        painter->setOpacity(p);
        // Moving the origin to the corner, scaling and moving back keeps that corner fixed while
        // the rest grows away from it.
        painter->translate(corner);
        painter->scale(scale, scale);
        painter->translate(-corner);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    QPointer<MenuCard> card_;
};

}  // namespace

MenuCard::MenuCard(ArrangedMenu arranged, QStringList emojis, QString myEmoji, QWidget* parent)
    : QWidget(parent), arranged_(std::move(arranged)), emojis_(std::move(emojis)), myEmoji_(std::move(myEmoji)) {
    setObjectName("message-menu-card");
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes no focus itself, so focus stays with the card or one of its buttons,
    // where the arrow keys are handled.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    outer->addWidget(scroll_);
    rebuild();
}

// Remembers the click and the area, which cardBox and growCorner read later, and fixes the size
// for the page now shown. It has to run again when the page changes, since the height depends on
// it.
void MenuCard::setOverlayArea(QPoint click, QSize area) {
    click_ = click;
    area_ = area;
    const QRect box = cardBox();
    // The modal panel adds 6 on each side around its content; the height
    // allows 5 a side as the card height does, so the rows fit exactly.
    setFixedSize(box.width() - 12, box.height() - 10);
}

QRect MenuCard::cardBox() const {
    const int h = message_menu::cardHeight(arranged_, moreOpen_, int(emojis_.size()), area_.height());
    return message_menu::cardPlacement(click_, area_, h);
}

void MenuCard::addDivider(QVBoxLayout* column) {
    column->addWidget(new MenuDivider(column->parentWidget()));
}

// Adds a button that takes part in the arrow key walk in the order of the calls. The more row
// opens the second page; any other row closes the modal with its entry's key as the result.
void MenuCard::addRow(QVBoxLayout* column, const MenuEntry& entry, bool isMoreRow) {
    auto* row = new MenuEntryRow(entry, column->parentWidget());
    row->setObjectName(isMoreRow ? QStringLiteral("message-menu-more") : "row-" + entry.key);
    row->installEventFilter(this);
    // Mouse moves reach a widget only when it tracks them: a move over a row
    // is what ends keyboard use.
    row->setMouseTracking(true);
    focusables_ << row;
    column->addWidget(row);
    if (isMoreRow) {
        connect(row, &QAbstractButton::clicked, this, [this] {
            // Enter or Space on the focused row means the keyboard is in use.
            openMorePage(keyboardUse_);
        });
    } else {
        // The key is copied into the handler, as entry is just a reference that need not outlive
        // this call.
        connect(row, &QAbstractButton::clicked, this, [this, key = entry.key] { closeModal(this, key); });
    }
    // The row is not yet inside the scroll area here, because rebuild hands the column over at its
    // end. Focus therefore waits for the event loop, and the guarded pointer covers a row deleted
    // by then.
    if (!focusKey_.isEmpty() && entry.key == focusKey_ && !isMoreRow) {
        QPointer<QAbstractButton> target(row);
        QTimer::singleShot(0, this, [target] {
            if (target) target->setFocus(Qt::TabFocusReason);
        });
    }
}

// Recreates the whole content from the stored menu and the page state. The focus list is emptied
// first and filled again from top to bottom, so the arrow keys follow the order on screen.
void MenuCard::rebuild() {
    focusables_.clear();
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int start = 0; start < emojis_.size(); start += message_menu::kCellsPerRow) {
        auto* line = new QHBoxLayout;
        line->setSpacing(0);
        for (int i = start; i < std::min<int>(start + message_menu::kCellsPerRow, int(emojis_.size())); ++i) {
            auto* cell = new MenuEmojiCell(emojis_[i], emojis_[i] == myEmoji_, inner);
            cell->setObjectName("react-" + emojis_[i]);
            cell->installEventFilter(this);
            focusables_ << cell;
            connect(cell, &QAbstractButton::clicked, this, [this, e = emojis_[i]] { closeModal(this, "react:" + e); });
            // Equal stretch shares the width among the cells of a line, so a shorter last line
            // gets wider cells.
            line->addWidget(cell, 1);
        }
        column->addLayout(line);
    }
    const bool firstPage = arranged_.hasMorePage && !moreOpen_;
    // Entries of the more group count only when this page shows them. With an empty main group and
    // no second page they are shown at once, so the reactions still need a divider below them.
    const bool anyEntries = !arranged_.main.empty() || (!firstPage && !arranged_.more.empty());
    if (!emojis_.isEmpty() && anyEntries) addDivider(column);
    if (firstPage) {
        for (const auto& e : arranged_.main) addRow(column, e);
        addDivider(column);
        addRow(column, {"more", QStringLiteral("⋯"), i18n::t("common.more") + "…", false}, true);
    } else {
        for (const auto& e : arranged_.main) addRow(column, e);
        if (!arranged_.main.empty() && !arranged_.more.empty()) addDivider(column);
        for (const auto& e : arranged_.more) addRow(column, e);
        // The customize row belongs to the opened second page; a menu that fits on one page does
        // not offer it.
        if (arranged_.hasMorePage) {
            auto* customize = new MenuCustomizeRow(inner);
            customize->setObjectName("message-menu-customize");
            customize->installEventFilter(this);
            focusables_ << customize;
            connect(customize, &QAbstractButton::clicked, this, [this] { closeModal(this, QStringLiteral("customize")); });
            column->addWidget(customize);
        }
    }
    column->addStretch(1);
    // The scroll area takes ownership of the new content and deletes the previous one, with its
    // rows and cells.
    scroll_->setWidget(inner);
}

// Opens the second page once; further calls do nothing. The flag changes at once, while the
// widgets follow on the next turn of the event loop.
void MenuCard::openMorePage(bool byKeyboard) {
    if (moreOpen_) return;
    moreOpen_ = true;
    // An empty focus key means that no row asks for focus; addRow compares each entry with it
    // during the rebuild.
    focusKey_ = byKeyboard && !arranged_.more.empty() ? arranged_.more.front().key : QString();
    // Deleting the clicked row inside its own click is left to the event loop.
    QTimer::singleShot(0, this, [this] {
        rebuild();
        // The size comes after the rebuild and before the anchor: the taller page may need another
        // place, and cardBox already counts the rows now open.
        setOverlayArea(click_, area_);
        if (auto* route = ModalRoute::of(this)) route->setAnchor(cardBox().topLeft());
        // With a focus key, addRow has queued the focus for its row; taking it here as well would
        // be pointless.
        if (focusKey_.isEmpty()) setFocus(Qt::OtherFocusReason);
    });
}

// Steps through the buttons still alive without wrapping: Down on the last of five, index 4,
// clamps 5 back to 4. With none focused, Down picks the first and Up the last. Reaction cells are
// walked one at a time, not line by line.
void MenuCard::moveFocus(bool down) {
    QList<QAbstractButton*> live;
    for (const auto& b : focusables_)
        if (b) live << b;
    if (live.isEmpty()) return;
    int at = -1;
    for (int i = 0; i < live.size(); ++i)
        if (live[i]->hasFocus()) at = i;
    const int next = at < 0 ? (down ? 0 : int(live.size()) - 1) : std::clamp(at + (down ? 1 : -1), 0, int(live.size()) - 1);
    live[next]->setFocus(Qt::TabFocusReason);
    // A focused row may lie outside the visible part of a long menu, so it is scrolled into view.
    scroll_->ensureWidgetVisible(live[next], 0, 0);
}

// Sees the events of the buttons before they do. Returning true ends the handling of a key here,
// so neither the button nor the scroll area acts on it again.
bool MenuCard::eventFilter(QObject* watched, QEvent* event) {
    // The mouse used again: the keyboard no longer drives the card.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove) keyboardUse_ = false;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            keyboardUse_ = true;
            moveFocus(key->key() == Qt::Key_Down);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) {
            if (auto* b = qobject_cast<QAbstractButton*>(watched)) {
                // Set before the click, because the more row's handler passes this flag on to
                // decide whether an entry gets focus.
                keyboardUse_ = true;
                b->click();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Serves the arrows while the card itself has focus, as after opening; the event filter is
// installed on the buttons and not on the card.
void MenuCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
        keyboardUse_ = true;
        moveFocus(event->key() == Qt::Key_Down);
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The start time stays set after the opening ends, so hiding and showing the card again does
    // not replay it.
    if (!openTimer_.isActive() && openStartMs_ == 0) startOpening();
    QPointer<MenuCard> self(this);
    QTimer::singleShot(0, this, [self] {
        // Runs later, when the second page may already have been opened by keyboard; the check
        // leaves the focus to that page's entry.
        if (self && self->focusKey_.isEmpty()) self->setFocus(Qt::OtherFocusReason);
    });
}

// Compares the click with the panel's centre on each axis. For a panel covering x 280 to 499 the
// centre is 389, so a click at 500 gives x 220, the right edge in the panel's own coordinates.
QPointF MenuCard::growCorner() const {
    const QWidget* panel = parentWidget() ? parentWidget() : this;
    const QRect box = panel->geometry();  // in the overlay, as the click
    // Flipped left or up, the card lies before the click: it grows from that side.
    const qreal x = click_.x() > box.center().x() ? box.width() : 0;
    const qreal y = click_.y() > box.center().y() ? box.height() : 0;
    return {x, y};
}

void MenuCard::startOpening() {
    QWidget* panel = parentWidget();
    // Without a parent there is no panel to animate, and the progress keeps its initial 1, which
    // means fully open.
    if (!panel) return;
    openStartMs_ = Clock::I().nowMs();
    openProgress_ = 0;
    // The panel owns the effect. Progress is already 0 here, so the first draw through it is fully
    // transparent and no full-size frame flashes up.
    panel->setGraphicsEffect(new GrowFadeEffect(this));
    openTimer_ = Clock::I().periodic(16, this, [this] { stepOpening(); });
}

void MenuCard::stepOpening() {
    // Progress follows the clock and not the number of ticks, so late ticks do not prolong the
    // opening. At 75 of 150 ms t is 0.5, the progress 1 - 0.0625 = 0.9375 and the scale about
    // 0.996.
    const double t = std::clamp(double(Clock::I().nowMs() - openStartMs_) / double(kOpenMs), 0.0, 1.0);
    openProgress_ = 1 - std::pow(1 - t, 4);  // ease-out-quart
    QWidget* panel = parentWidget();
    if (t >= 1) {
        openTimer_.cancel();
        // Done: the panel draws itself again, without an effect in the way.
        if (panel) panel->setGraphicsEffect(nullptr);
        return;
    }
    if (panel) panel->update();
}

}  // namespace fenk::ui::chat::menu

#include "moc_menu_card.cpp"
