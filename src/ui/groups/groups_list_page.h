#pragma once
// Every group and channel the user has joined (read page by page, 200 at a
// time, until a page is short), refreshed whenever Im's contacts change; the
// place to start a new group or channel. A failed refresh keeps the last list.
#include "ui/contacts/list_page.h"
#include "util/json.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace fenk::ui::contacts {
struct PersonItem;
}

namespace fenk::ui::groups {

namespace groups_list {
// A group's "ex" text marks a channel when it decodes to an object whose "channel" is true.
bool isChannelEx(const QString& ex);
// The list rows of the joined groups, in the order received.
std::vector<contacts::PersonItem> rows(const std::vector<Json>& groups);
}  // namespace groups_list

class GroupsPage : public contacts::ListPage {
    Q_OBJECT
public:
    explicit GroupsPage(QWidget* parent = nullptr);
    QCoro::Task<> load();
    const std::vector<Json>& groups() const { return groups_; }

private:
    void rebuild();

    std::vector<Json> groups_;
    int loadGen_ = 0;
};

}  // namespace fenk::ui::groups
