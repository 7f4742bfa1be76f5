#pragma once
// The rows of the settings pages that MeRow (settings_rows.h) does not
// cover, each one painted widget laid out as MeRow is: a title with an
// optional subtitle and leading icon, and at the end a check mark, a
// switch, a key-cap chip, a muted value, a count badge or a chevron. The
// whole row is the button; switch and check rows are checkable.
#include <QAbstractButton>

#include <optional>

#include "ui/settings/settings_icons.h"


namespace fenk::ui::settings {

enum class RowEnd { none, chevron, check, toggle, chip, value, badge };

struct RowLook {
    RowEnd end = RowEnd::chevron;
    QString subtitle{};
    std::optional<SettingsIcon> icon{};  // the leading line icon
    QString endText{};  // chip, value or badge text
    bool danger = false;
    bool mutedChip = false;  // a fixed key: chip text muted, row not tappable
};

class SettingRow : public QAbstractButton {
    Q_OBJECT
public:
    SettingRow(const QString& key, const QString& title, RowLook look = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setEndText(const QString& text);
    void setEnd(RowEnd end);
    const RowLook& look() const { return look_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    RowLook look_;
};

}  // namespace fenk::ui::settings
