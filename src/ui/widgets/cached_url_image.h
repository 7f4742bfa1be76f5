#pragma once
// A picture by URL through the download cache, covering its box; the fill
// colour shows while it loads or when it cannot be had. Links are passed
// through safeMediaUrl first.
#include <QImage>
#include <QWidget>

namespace fenk::ui {

class CachedUrlImage : public QWidget {
    Q_OBJECT
public:
    explicit CachedUrlImage(const QString& url, QWidget* parent = nullptr);
    bool loaded() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage image_;
};

}  // namespace fenk::ui
