#pragma once
// Rows of the group pages: a tappable row (optional leading glyph or avatar,
// title, subtitle, trailing text; normal, accent or danger colour) and a
// switch row whose switch shows the server's answer after the reload.
#include <qcoro/qcorotask.h>
#include <QAbstractButton>

#include <functional>
#include <optional>

#include "ui/widgets/glyphs.h"

class QLabel;
class QToolButton;

namespace fenk::ui::groups {

enum class RowTone { normal, accent, danger };

struct GroupRowLook {
    QString name{};  // object name (tests find rows by it)
    QString title{};
    QString subtitle{};
    QString trailing{};  // accent coloured, on the right
    std::optional<Glyph> glyph{};
    RowTone tone = RowTone::normal;
    bool centred = false;
    // An avatar instead of a glyph: id, name, face.
    std::optional<QString> avatarID{};
    QString avatarName{}, avatarFace{};
    int avatarSize = 40;
};

class GroupRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit GroupRow(GroupRowLook look, QWidget* parent = nullptr);
    const GroupRowLook& look() const { return look_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    void recolour();
    GroupRowLook look_;
    GlyphView* glyph_ = nullptr;
    QLabel* title_;
    QLabel* subtitle_ = nullptr;
    QLabel* trailing_ = nullptr;
};

// A settings row with a switch; flip(wanted) is called on a press while the
// switch keeps showing on until the page reloads.
QWidget* groupSwitchRow(const QString& name, const QString& title, const QString& hint, bool on, bool enabled,
                        std::function<void(bool)> flip);

struct SheetChoice {
    QString key{};
    QString label{};
    RowTone tone = RowTone::normal;
    std::optional<Glyph> glyph{};
};
// A bottom sheet: an optional bold heading, then one row per choice; the
// chosen key, nothing when dismissed.
QCoro::Task<std::optional<QString>> pickInSheet(const QWidget* context, QString heading, QList<SheetChoice> choices);

// The centred title lines of the group and channel info pages; role, when
// given, is the style sheet's colour role ("muted", "accent").
QLabel* infoLabel(const QString& text, qreal size, int weight, const char* name, const char* role = nullptr);
// The pencil button beside an info page's name.
QToolButton* infoEditButton(QWidget* page);

}  // namespace fenk::ui::groups
