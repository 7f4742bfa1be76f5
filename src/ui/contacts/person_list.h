#pragma once
// The list of the contact and bot screens, painted by one widget: section
// titles, notes (empty states, hints) and person rows with an avatar, a title
// with an optional badge, a subtitle, and at the end a coloured state text,
// up to two painted buttons or a chevron. A button press is told apart from a
// row press by hit testing.
#include "ui/kit/painted_list.h"

#include <QColor>
#include <QHash>

#include <vector>

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::contacts {

struct PersonRowButton {
    QString text;
    bool filled = false;
};

struct PersonItem {
    enum Kind { person, section, note } kind = person;
    QString id{}, title{}, subtitle{}, faceURL{};
    QString badge{};     // a small accent chip after the title
    QString trailing{};  // state text at the end
    QColor trailingColor{};  // invalid: the muted text colour
    std::vector<PersonRowButton> buttons{};
    bool chevron = false;
    int avatar = 44;      // 0: an action row without a picture
    bool accent = false;  // the title in the accent colour (action rows)
    bool busy = false;  // buttons drawn disabled and ignored
    int titleLines = 1;
    QString avatarName{};  // the avatar's letter comes from it; empty: from the title  // more: the title wraps, cut with an ellipsis on its last line
};

class PersonList : public PaintedList {
    Q_OBJECT
public:
    explicit PersonList(QWidget* parent = nullptr);
    void setItems(std::vector<PersonItem> items);
    const PersonItem& item(int row) const { return items_[size_t(row)]; }
    const std::vector<PersonItem>& items() const { return items_; }
    bool selectable(int row) const override { return items_[size_t(row)].kind == PersonItem::person; }
    // The button's rectangle in viewport coordinates (empty when the row has none).
    QRect buttonRect(int row, int index) const;
    // Presses a row's button as a click would (tests, keyboard).
    void pressButton(int row, int index);

signals:
    void buttonClicked(int row, int index);

protected:
    int rowCount() const override { return int(items_.size()); }
    int rowHeight(int row, int width) const override;
    // Rows whose title wraps are guessed from its length until near the viewport.
    int estimatedRowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect buttonRectIn(const QRect& row, int row_, int index) const;
    // Where the title and subtitle may run in a row of this width.
    int textWidth(const PersonItem& it, int rowWidth) const;
    // A button's width: rows repeat a few labels, and measuring each again
    // for every row made handing over a long list slow.
    int buttonWidth(const QString& text) const;

    std::vector<PersonItem> items_;
    mutable QHash<QString, int> buttonWidths_;
    // The title font's line spacing and average character width, for guessed
    // row heights (0: not measured since the items came).
    mutable int titleLineSpacing_ = 0, titleCharWidth_ = 0;
    AvatarPainter* avatars_;
};

}  // namespace fenk::ui::contacts
