#pragma once
// The draft's media cells, painted by one widget: three to a row, a dimmed
// layer while an item uploads, a close mark that removes it, and a plus cell
// while more may be added.
#include <QHash>
#include <QImage>
#include <QWidget>

namespace fenk::ui::moments {

class ComposeMedia;

class ComposeGrid : public QWidget {
    Q_OBJECT
public:
    explicit ComposeGrid(ComposeMedia& media, QWidget* parent = nullptr);
    int side() const;
    QRect cellRect(int index) const;
    QRect closeRect(int index) const;
    bool hasPlus() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void addRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const QImage& thumbOf(const QString& path);
    ComposeMedia& media_;
    QHash<QString, QImage> thumbs_;
};

}  // namespace fenk::ui::moments
