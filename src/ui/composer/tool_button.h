#pragma once
// The composer's tool button: an icon, a tooltip, 36 high with rounded
// corners and a hover highlight; optional badge and accent dot.
#include <QAbstractButton>

namespace fenk::ui {

class ToolButton : public QAbstractButton {
    Q_OBJECT
public:
    ToolButton(const QString& icon, const QString& tooltip, int width = 36, QWidget* parent = nullptr);
    const QString& icon() const { return icon_; }
    void setIcon(const QString& icon);
    // Main text colour instead of muted (a tool that is on).
    void setStrong(bool strong);
    void setDot(bool dot);
    void setBadge(int count);
    QSize sizeHint() const override { return {width_, 36}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString icon_;
    int width_;
    bool strong_ = false, dot_ = false, hover_ = false;
    int badge_ = 0;
};

}  // namespace fenk::ui
