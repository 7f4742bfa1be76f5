#pragma once
// A message in the theme's error colours: danger text on a light danger tint,
// rounded. The sign-in screen's sign-out reason, a closed registration.
#include <QLabel>

namespace fenk::ui::auth {

class NoticeBox : public QLabel {
    Q_OBJECT
public:
    explicit NoticeBox(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace fenk::ui::auth
