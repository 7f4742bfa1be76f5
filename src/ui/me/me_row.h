#pragma once
// One settings row of the Me area: an icon, the title, an optional value on
// the right and a chevron; the whole row is the button. Until the Me tab
// brings its own rows, the account pages use this one.
#include <QAbstractButton>

#include "ui/me/me_icons.h"

class QLabel;

namespace fenk::ui::me {

struct MeRowLook {
    bool danger = false;  // title and icon in the danger colour
    bool chevron = true;
    QString trailing{};   // a danger-coloured action text on the right ("sign out")
};

class MeRow : public QAbstractButton {
    Q_OBJECT
public:
    using Look = MeRowLook;
    MeRow(const QString& key, MeGlyph glyph, const QString& title, Look look = {},
          QWidget* parent = nullptr);
    MeRow(const QString& key, MeGlyph glyph, const QString& title, const QString& subtitle,
          Look look, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const;
    QString subtitle() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    void recolour();

    Look look_;
    MeIcon* icon_;
    QLabel* title_;
    QLabel* subtitle_ = nullptr;
    QLabel* value_;
    QLabel* trailing_ = nullptr;
};

// A block of rows on the grouped background, separated by hairlines.
QWidget* meGroup(const QList<QWidget*>& rows, QWidget* parent = nullptr);

// A footnote at 13 px in the secondary text colour.
QLabel* meFootnote(const QString& text, QWidget* parent = nullptr);

}  // namespace fenk::ui::me
