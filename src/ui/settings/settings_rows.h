#pragma once
// The row views that the Me tab and every settings page share: the standard
// settings row (MeRow), an icon tile (MeTile) and a footnote (MeFoot).
// The saved-accounts rows live with the accounts page (ui/auth/account_rows.h).
#include <QAbstractButton>
#include <QLabel>
#include <QPointer>

#include <functional>

#include "ui/settings/settings_icons.h"

namespace fenk::ui::settings {

// The optional parts of a MeRow; each one absent when left empty.
struct MeRowParts {
    QString sub{};            // second line, secondary colour, smaller
    QString value{};          // trailing text, at most 120 px wide
    QWidget* badge = nullptr;  // trailing view after the value (the row takes it)
    QColor color{};           // tint of the leading icon
    bool danger = false;      // title (and icon, unless tinted) in the danger colour
};

// Leading icon, title (and sub) on one line each with ellipsis, then value,
// badge and always a chevron; a click anywhere on the row runs the action.
class MeRow : public QAbstractButton {
    Q_OBJECT
public:
    MeRow(const QString& key, SettingsIcon icon, const QString& title, MeRowParts parts = {},
          std::function<void()> onTap = {}, QWidget* parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    void setTitle(const QString& title);
    void setSub(const QString& sub);
    void setValue(const QString& value);
    // Replaces the badge (nullptr removes it); the row owns the view.
    void setBadge(QWidget* badge);
    void setIconColor(const QColor& color);

    QString title() const { return title_; }
    QString sub() const { return sub_; }
    QString value() const { return value_; }
    QWidget* badge() const { return badge_; }
    // The value as painted (cut with an ellipsis when longer than 120 px).
    QString shownValue() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {160, sizeHint().height()}; }

    static constexpr int kValueMaxWidth = 120;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Geometry;
    Geometry layoutParts() const;

    SettingsIcon icon_;
    QString title_, sub_, value_;
    QPointer<QWidget> badge_;
    QColor color_;
    bool danger_ = false;
    std::function<void()> onTap_;
};

// A count badge for a MeRow: the number in a pill of the badge colour.
QWidget* meCountBadge(const QString& text, QWidget* parent = nullptr);

// A 44 px rounded square (accent at 10 %) holding the icon, the label under it.
class MeTile : public QAbstractButton {
    Q_OBJECT
public:
    MeTile(const QString& key, SettingsIcon icon, const QString& label,
           std::function<void()> onTap = {}, QWidget* parent = nullptr);
    QString label() const { return text(); }
    QSize sizeHint() const override { return {72, 72}; }
    QSize minimumSizeHint() const override { return {52, 72}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SettingsIcon icon_;
};

// A footnote under a settings list: small text in the secondary colour.
class MeFoot : public QLabel {
    Q_OBJECT
public:
    explicit MeFoot(const QString& text, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void recolour();
};

// Rows stacked on the page background with hairlines between them.
QWidget* meRowGroup(const QList<QWidget*>& rows, QWidget* parent = nullptr);

}  // namespace fenk::ui::settings
