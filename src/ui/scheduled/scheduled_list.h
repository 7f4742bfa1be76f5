#pragma once
// The rows of the scheduled messages page, painted by one widget: the leading
// picture or icon, the preview (two lines at most), the time and failure
// lines, and the trailing state or actions mark. A click on a row asks for
// its actions; scrolling up past the top asks for a reload.
#include "api/records/scheduled_msg.h"
#include "ui/kit/painted_list.h"

#include <QHash>
#include <QImage>
#include <QSet>

namespace fenk::ui::scheduled {

class ScheduledList : public PaintedList {
    Q_OBJECT
public:
    static constexpr int kLead = 44;

    explicit ScheduledList(const QList<ScheduledMsg>& items, QWidget* parent = nullptr);
    void reload();

signals:
    void rowAction(int row, QPoint at);  // at: in the list's coordinates
    void pulled();

protected:
    int rowCount() const override { return int(items_.size()); }
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    int textWidth(int width) const { return width - 16 - kLead - 12 - 96 - 8; }
    const QImage* thumbOf(const QString& url);

    const QList<ScheduledMsg>& items_;
    QHash<QString, QImage> thumbs_;
    QSet<QString> loading_;
};

}  // namespace fenk::ui::scheduled
