#pragma once
// The content of the message menu's floating card: reaction cells, entry
// rows, the more row and the customize row. The first page shows the main
// entries; the more row opens every entry, and the card is placed again.
#include "engine/clock.h"
#include "ui/chat/menu/menu_entry.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace fenk::ui::chat::menu {

class MenuCard : public QWidget {
    Q_OBJECT
public:
    MenuCard(ArrangedMenu arranged, QStringList emojis, QString myEmoji, QWidget* parent = nullptr);

    // The click point and the overlay's size, in overlay coordinates.
    void setOverlayArea(QPoint click, QSize area);
    // Where the card stands in the overlay for what it shows now.
    QRect cardBox() const;
    bool morePageOpen() const { return moreOpen_; }
    // Opens every entry; byKeyboard focuses the first entry of the more group.
    void openMorePage(bool byKeyboard);

    // The opening: the card fades in and grows from 94% to its full size,
    // from the corner nearest the click, along an ease-out curve.
    static constexpr qint64 kOpenMs = 150;
    static constexpr double kStartScale = 0.94;
    // Where the opening stands: 0 at the start, 1 once done.
    double openProgress() const { return openProgress_; }
    // The corner the card grows from, in the panel's coordinates.
    QPointF growCorner() const;
    // Whether the keyboard drives the card now (Enter, Space or the arrows; the mouse ends it).
    bool keyboardUse() const { return keyboardUse_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void addRow(QVBoxLayout* column, const MenuEntry& entry, bool isMoreRow = false);
    void addDivider(QVBoxLayout* column);
    void moveFocus(bool down);
    void startOpening();
    void stepOpening();

    ArrangedMenu arranged_;
    QStringList emojis_;
    QString myEmoji_;
    bool moreOpen_ = false;
    QString focusKey_;
    QPoint click_;
    QSize area_{1000, 1000};
    QScrollArea* scroll_ = nullptr;
    QList<QPointer<QAbstractButton>> focusables_;
    bool keyboardUse_ = false;
    double openProgress_ = 1;
    qint64 openStartMs_ = 0;
    TimerHandle openTimer_;
};

}  // namespace fenk::ui::chat::menu
