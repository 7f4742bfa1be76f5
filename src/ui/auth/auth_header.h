#pragma once
// The heading of the sign-in pages: the application's logo (96 px, rounded),
// the title centred at 24 px semi-bold and an optional secondary subtitle.
#include <QImage>
#include <QWidget>

namespace fenk::ui::auth {

class AuthHeader : public QWidget {
    Q_OBJECT
public:
    AuthHeader(const QString& title, const QString& subtitle = QString(), bool logo = false,
               QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle);
};

// The icon's rounded square, shaded from `from` (top left) to `to` (bottom
// right), `size` logical pixels at `dpr`. Worked out per pixel: the raster
// engine hands gradient fills to a thread pool, and the first frame would
// wait for its threads to start.
QImage appLogoTile(int size, qreal dpr, QColor from, QColor to);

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
    QImage tile_;  // for the colours below
    QRgb tileFrom_ = 0;
    QRgb tileTo_ = 0;
};

}  // namespace fenk::ui::auth
