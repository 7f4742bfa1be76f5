#pragma once
// The list of a chat's pinned messages as bubbles (own at the right, others at
// the left), painted by one list widget; a click closes the page with the
// pin, and the bottom buttons unpin all pins for me or for everyone.
#include "im/kinds/pins.h"
#include "imsdk/im_types.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace fenk::ui::chat::frame {

struct PinnedRow {
    std::optional<imsdk::ImMessage> msg;
    Pin pin;
};

class PinnedListPage : public Page {
    Q_OBJECT
public:
    // Answers true when the pins went: the page then closes.
    using Action = std::function<QCoro::Task<bool>()>;

    PinnedListPage(std::vector<PinnedRow> rows, QString me, Action unpinMine, Action unpinEveryone,
                   QWidget* parent = nullptr);

    const std::vector<PinnedRow>& rows() const { return rows_; }
    QWidget* list() const { return list_; }

private:
    void run(const Action& action);

    std::vector<PinnedRow> rows_;
    QWidget* list_ = nullptr;
};

}  // namespace fenk::ui::chat::frame
