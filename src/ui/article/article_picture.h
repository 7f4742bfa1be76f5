#pragma once
// A picture block of an article page: fitted to the page width keeping its
// shape, rounded, a broken-picture mark when it cannot be had; a click opens it.
#include <QImage>
#include <QWidget>

#include <functional>

namespace fenk::ui::article {

class ArticlePicture : public QWidget {
    Q_OBJECT
public:
    ArticlePicture(QString url, std::function<void()> onOpen, QWidget* parent = nullptr);
    bool failed() const { return failed_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString url_;
    std::function<void()> onOpen_;
    QImage image_;
    bool failed_ = false;
};

}  // namespace fenk::ui::article
