#pragma once
// One searchable sheet that picks one item: a heading, an optional header
// view, a search field and the result list (painted by one widget). Every
// change of the search text loads again at once; a load that a newer one
// has superseded is dropped, so results never go back to an older query.
#include "util/json.h"

#include <qcoro/qcorotask.h>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QLabel;
class QStackedLayout;

namespace fenk::ui::pickers {

struct PickerTile {
    QString id{};    // avatar identity
    QString name{};  // shown on the row
    QString face{};  // avatar picture address
};

struct PickerSetup {
    QString title{};
    QWidget* header = nullptr;
    QString hint{};
    QString emptyText{};
    std::function<QCoro::Task<std::vector<Json>>(QString query)> load;
    std::function<PickerTile(const Json& item)> tile;
};

class PickerList;

class PickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit PickerSheet(PickerSetup setup, QWidget* parent = nullptr);

    const QString& query() const { return query_; }
    // Absent while the first load runs.
    const std::optional<std::vector<Json>>& items() const { return items_; }
    PickerList* list() const { return list_; }
    QLineEdit* field() const { return field_; }
    QSize sizeHint() const override;

signals:
    void loaded();

private:
    QCoro::Task<> _load();
    void show(std::vector<Json> items);

    PickerSetup setup_;
    QString query_;
    std::optional<std::vector<Json>> items_;
    int loadGen_ = 0;
    QLineEdit* field_ = nullptr;
    QLabel* status_ = nullptr;
    PickerList* list_ = nullptr;
    QStackedLayout* stack_ = nullptr;
};

// Shows the sheet; the picked item, or nothing when dismissed.
QCoro::Task<std::optional<Json>> showPicker(const QWidget* context, PickerSetup setup);

}  // namespace fenk::ui::pickers
