#pragma once
// The square's search: a query runs only when submitted (Enter, the go
// button, a recent chip). Before a search: the account's recent queries and
// the hot topics; after: notes, users and topics tabs, each paged by cursor
// and kept while the user switches tabs. Recent queries are kept per account
// under "feed.search.recent.<user id>".
#include "ui/kit/page.h"
#include "ui/moments/post_list.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QTabBar;

namespace fenk::ui::square {

// "feed.search.recent." + the signed-in user's id ("" without a session).
QString recentKey();

class SquareSearchPage : public Page {
    Q_OBJECT
public:
    explicit SquareSearchPage(QWidget* parent = nullptr);

    QLineEdit* box() const { return box_; }
    const QString& query() const { return query_; }
    const QStringList& recent() const { return recent_; }
    // Submits text (normalised; blank does nothing).
    void go(const QString& text);
    void clearRecent();
    QTabBar* tabs() const { return tabs_; }
    QListWidget* usersList() const { return users_; }
    QListWidget* topicsList() const { return topics_; }
    ui::moments::PostList* notesList() const { return notes_; }

signals:
    void hotLoaded();
    void pageLoaded(const QString& type);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitBox();
    void saveRecent(const QStringList& list);
    void showSuggestions();
    QCoro::Task<> loadHot();
    QCoro::Task<> more(QString type);

    QLineEdit* box_;
    QWidget* goButton_;
    bool focused_ = false;
    QLabel* recentLabel_;
    QLabel* hot_;
    QWidget* suggestions_;
    QWidget* results_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* resultPages_ = nullptr;
    QListWidget* users_ = nullptr;
    QListWidget* topics_ = nullptr;
    QPointer<ui::moments::PostList> notes_;
    QString query_;
    QStringList recent_;
    struct Pager {
        std::optional<QString> cursor{};
        bool loading = false, done = false;
        quint64 generation = 0;
    };
    Pager usersPager_, topicsPager_;
    quint64 generation_ = 0;
};

}  // namespace fenk::ui::square
