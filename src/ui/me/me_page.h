#pragma once
// The frame of the account and lock pages: a page on the grouped background
// whose body scrolls, with a column the page fills top to bottom.
#include "ui/kit/page.h"

class QLineEdit;

namespace fenk::ui::me {

class MePage : public Page {
    Q_OBJECT
public:
    explicit MePage(const QString& title, QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }
    // Removes every row of the column (pages that rebuild on a change).
    void clearColumn();
    // The centred progress indicator of a page still waiting for its first reply.
    void addLoading();

private:
    QVBoxLayout* column_;
};

// A hidden-text field that shows its label as the hint and dots for characters.
QLineEdit* meSecretField(const QString& key, const QString& label, QWidget* parent = nullptr);

}  // namespace fenk::ui::me
