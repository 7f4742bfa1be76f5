#pragma once
// The right pane of the wide layout: the empty-pane hint, or a nested
// navigator whose first page is the pane's content. A new Pane gets a new
// navigator, so its history goes with the old one.
#include <QPointer>
#include <QWidget>

namespace fenk::ui {

class Navigator;

class PaneHost : public QWidget {
    Q_OBJECT
public:
    explicit PaneHost(QWidget* parent = nullptr);

    Navigator* navigator() const { return navigator_; }

private:
    void showPane(bool hasPane);

    QWidget* empty_;
    QPointer<Navigator> navigator_;
};

}  // namespace fenk::ui
