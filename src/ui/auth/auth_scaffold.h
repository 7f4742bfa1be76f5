#pragma once
// The frame of the sign-in, registration and reset pages: an optional app bar
// and a column at most 420 px wide, centred and scrollable, with 28 px at the
// sides and 24 px above and below. Wide and narrow windows look the same.
#include "ui/kit/page.h"

class QVBoxLayout;

namespace fenk::ui::auth {

class AuthScaffold : public Page {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;

    // A null title: no app bar (the sign-in screen).
    explicit AuthScaffold(const QString& title = QString(), QWidget* parent = nullptr);

    // The column the page fills, top to bottom.
    QVBoxLayout* column() const { return column_; }

private:
    QVBoxLayout* column_;
};

// Spacing of the column's rows, so the pages line up.
namespace gap {
constexpr int kField = 14;
constexpr int kSection = 24;
}  // namespace gap

}  // namespace fenk::ui::auth
