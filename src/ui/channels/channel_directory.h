#pragma once
// The searchable list of public channels (the public groups page's second
// tab): pages of the back end's directory appended as the user asks for
// more; a page of fewer than 20 is the last. Its state stays while the tab
// is hidden.
#include "api/records/channel_records.h"

#include <qcoro/qcorotask.h>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QLabel;
class QStackedLayout;

namespace fenk::ui::contacts {
class PersonList;
}

namespace fenk::ui::channel_ui {

class ChannelDirectory : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFullPage = 20;
    explicit ChannelDirectory(QWidget* parent = nullptr);

    // The first page for the current query, or with more the next one.
    QCoro::Task<> load(bool more = false);
    // The search field's submit: the trimmed text becomes the query.
    void search(const QString& text);
    // Opens the card of a list row (the row's tap).
    void choose(int row);

    const QList<fenk::channels::ChannelCard>& cards() const { return cards_; }
    bool loading() const { return loading_; }
    bool ended() const { return ended_; }
    bool failed() const { return failed_; }
    const QString& query() const { return query_; }
    contacts::PersonList* list() const { return list_; }
    QLineEdit* searchField() const { return field_; }

private:
    void rebuild();

    QList<fenk::channels::ChannelCard> cards_;
    bool loading_ = true, ended_ = false, failed_ = false;
    QString query_;
    int gen_ = 0;
    QLineEdit* field_;
    QStackedLayout* stack_;
    QWidget* spinner_;
    QPushButton* retry_;
    QLabel* none_;
    contacts::PersonList* list_;
};

}  // namespace fenk::ui::channel_ui
