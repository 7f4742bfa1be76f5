#pragma once
// The bot directory (the father bot, my bots with a create shortcut, a search
// over public bots, the documentation link) and the plain list of my bots.
// Both reload my bots when a screen opened from them closes.
#include "api/records/bot_records.h"
#include "ui/contacts/list_page.h"

#include <qcoro/qcorotask.h>

class QLineEdit;

namespace fenk::ui::bots {

// My bot as a list row: avatar, name, "@" user name and the directory state.
contacts::PersonItem myBotRow(const SquareBot& bot);
// The directory state's text key and colour (invalid: the muted text colour).
std::pair<QString, QColor> squareState(const QString& square);

class BotSquarePage : public contacts::ListPage {
    Q_OBJECT
public:
    explicit BotSquarePage(QWidget* parent = nullptr);
    QCoro::Task<> loadSquare();
    QCoro::Task<> loadMine();
    void search(const QString& text);
    const BotList& directory() const { return directory_; }
    const QList<SquareBot>& mine() const { return mine_; }

private:
    enum class RowAction { none, father, create, mine, square, docs };
    void rebuild();
    void open(int row);
    QCoro::Task<> manage(QWidget* page);

    BotList directory_;
    QList<SquareBot> mine_;
    bool loading_ = true;
    QString query_;
    QLineEdit* search_;
    std::vector<std::pair<RowAction, int>> actions_;  // per list row
};

class MyBotsPage : public contacts::ListPage {
    Q_OBJECT
public:
    explicit MyBotsPage(QWidget* parent = nullptr);
    QCoro::Task<> load();
    const QList<SquareBot>& bots() const { return bots_; }
    bool failed() const { return failed_; }

private:
    void rebuild();
    QCoro::Task<> openPage(QWidget* page);

    QList<SquareBot> bots_;
    bool failed_ = false;
    QWidget* emptyState_;
    QWidget* retry_;
};

}  // namespace fenk::ui::bots
