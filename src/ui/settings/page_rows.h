#pragma once
// The rows of the settings pages, each one painted widget: a title with an
// optional subtitle and leading glyph, and at the end a chevron, a check
// mark, a switch, a key-cap chip, a muted value or a count badge. The whole
// row is the button; a switch row is checkable and toggles on a click.
#include <QAbstractButton>


namespace fenk::ui::settings {

enum class RowEnd { none, chevron, check, toggle, chip, value, badge };

struct RowLook {
    RowEnd end = RowEnd::chevron;
    QString subtitle{};
    QString glyph{};    // a short text glyph before the title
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
