#pragma once
// The unlocked vault's items as one painted grid of square tiles (at most 130
// px wide, 2 px apart): the decrypted thumbnail, else a film or picture mark
// from the metadata, a play mark over videos. A click opens a tile; a right
// click or a long press asks for its menu. Thumbnails and metadata are asked
// from the view only for tiles on screen.
#include "api/records/vault_records.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QElapsedTimer>

namespace fenk::ui::vault {

class VaultView;

class VaultGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kMaxTile = 130;
    static constexpr int kGap = 2;

    explicit VaultGrid(VaultView* view, QWidget* parent = nullptr);
    void setItems(const QList<api::VaultItem>& items);
    int columns() const;
    int tileSide() const;
    // The tile's rectangle in the viewport, and the item under a viewport point.
    QRect tileRect(int index) const;
    QString itemAt(QPoint pos) const;

signals:
    void opened(const QString& itemID);
    void menuAsked(const QString& itemID);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void layoutScroll();
    VaultView* view_;
    QStringList ids_;
    QString pressed_;
    QElapsedTimer pressTime_;
};

// The header's padlock button.
class VaultLockButton : public QAbstractButton {
public:
    explicit VaultLockButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace fenk::ui::vault
