#pragma once
// The collection sheet of the note composer: no collection, one of the
// user's own collections, or the name of a new one. It only chooses; the
// server makes a new collection when the note is published.
#include "feed/coll_choice.h"

#include <qcoro/qcorotask.h>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace fenk::ui::pickers {

class CollRows;

class CollSheet : public QWidget {
    Q_OBJECT
public:
    explicit CollSheet(std::optional<fenk::feed::CollChoice> current, QWidget* parent = nullptr);

    const QString& picked() const { return picked_; }
    bool loading() const { return loading_; }
    const QList<api::CollSummary>& mine() const { return mine_; }
    CollRows* rows() const { return rows_; }
    QLineEdit* nameField() const { return name_; }
    // The row key: "" none, a collection id, or "new".
    void pick(const QString& key);
    // The choice "done" answers (also what closes the sheet).
    std::optional<fenk::feed::CollChoice> choice() const;

signals:
    void loaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> load();
    void refresh();

    QString picked_;
    bool loading_ = true;
    QList<api::CollSummary> mine_;
    CollRows* rows_;
    QLineEdit* name_;
    QWidget* newRow_;
    QLabel* footer_;
};

// The result a sheet closes with: the choice, or none for no collection.
struct CollPick {
    std::optional<fenk::feed::CollChoice> c{};
};

// The chosen collection; dismissing the sheet answers current unchanged.
QCoro::Task<std::optional<fenk::feed::CollChoice>> pickCollection(const QWidget* context,
                                                             std::optional<fenk::feed::CollChoice> current);

}  // namespace fenk::ui::pickers
