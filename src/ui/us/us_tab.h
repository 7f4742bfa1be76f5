#pragma once
#include <QSet>
// The Us tab: the user's pairs with their invitations, then the circle
// groups with their chats; the unlock view instead while the space is
// locked. One painted list draws every row.
#include "ui/kit/painted_list.h"

#include <QStackedWidget>

#include <functional>
#include <vector>

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::us {

class UsSpace;
class UsUnlock;

// The relationship page of one pair peer; set where that page is built.
std::function<QWidget*(const QString& peerID)>& pairPageHook();

class UsList : public PaintedList {
    Q_OBJECT
public:
    enum class Kind { header, hint, invite, pair, add, divider, group, chat };
    struct Row {
        Kind kind = Kind::hint;
        QString text{};    // title, hint or label
        QString id{};      // header: "pairs"/"close"; add: "invite"/"add"; peer; group id; conversation id
        bool incoming = false;
        QString conv{};    // pair: its one-to-one conversation id
    };

    explicit UsList(UsSpace& space, QWidget* parent = nullptr);
    const std::vector<Row>& rows() const { return rows_; }
    // Texts of the rows in order, for tests and tools.
    QStringList rowTexts() const;
    void rebuild();
    // Runs the row's tap (x: where in the row, from its left).
    void tap(int row, int x);

protected:
    int rowCount() const override { return int(rows_.size()); }
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    bool selectable(int row) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void paintPerson(QPainter& p, const QRect& r, const Row& row, RowState state);
    // Looks a peer without a chat up once; the list repaints with the name.
    void askName(const QString& peer);
    void menuFor(int row, QPoint globalPos);

    UsSpace& space_;
    AvatarPainter* avatars_;
    std::vector<Row> rows_;
    int pressX_ = -1;
    QSet<QString> askedNames_;
};

class UsTab : public QStackedWidget {
    Q_OBJECT
public:
    explicit UsTab(UsSpace& space, QWidget* parent = nullptr);
    UsList* list() const { return list_; }
    UsUnlock* unlockView() const { return unlock_; }

private:
    void follow();

    UsSpace& space_;
    UsList* list_;
    UsUnlock* unlock_ = nullptr;
};

// The plus button of the tab's header: invite a pair, or add a chat.
QWidget* usAddButton(UsSpace& space, QWidget* parent);

}  // namespace fenk::ui::us
