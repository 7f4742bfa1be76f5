#pragma once
// Arranging the tab bar: order (drag), hidden tabs (switches), the start
// tab, and a reset. Every change is saved at once.
#include "ui/kit/page.h"

class QAbstractButton;
class QPushButton;

namespace fenk::ui {

class TabOrderList;

class TabSettingsPage : public Page {
    Q_OBJECT
public:
    explicit TabSettingsPage(QWidget* parent = nullptr);

private:
    void refresh();

    TabOrderList* list_;
    QList<QAbstractButton*> openChoices_;
    QPushButton* reset_;
};

}  // namespace fenk::ui
