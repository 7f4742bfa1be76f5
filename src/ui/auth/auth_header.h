#pragma once
// The heading of the sign-in pages: the application's logo (96 px, rounded),
// the title centred at 24 px semi-bold and an optional secondary subtitle.
#include <QWidget>

namespace fenk::ui::auth {

class AuthHeader : public QWidget {
    Q_OBJECT
public:
    AuthHeader(const QString& title, const QString& subtitle = QString(), bool logo = false,
               QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle);
};

// The application's icon as the sign-in pages show it.
class AppLogo : public QWidget {
    Q_OBJECT
public:
    explicit AppLogo(int size = 96, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int size_;
};

}  // namespace fenk::ui::auth
