#pragma once
// The file, link and voice tabs' list: one painted row per message (icon,
// title, detail, time and a show-in-chat button; a file being downloaded
// shows its progress) and a footer row with a spinner or a retry button.
#include <QHash>
#include <QList>

#include <optional>

#include "imsdk/im_types.h"
#include "ui/kit/painted_list.h"

namespace fenk::ui::shared_media {

class SharedRows : public PaintedList {
    Q_OBJECT
public:
    enum class Footer { none, spinner, retry };
    SharedRows(QString kind, QWidget* parent = nullptr);

    void setMessages(QList<imsdk::ImMessage> messages, Footer footer);
    int messageCount() const { return int(messages_.size()); }
    QRect chatButtonRect(int row) const;  // viewport coordinates

    // A file being downloaded before it opens: its fraction (0 until the
    // size is known), none when idle. The row shows a ring and the percent.
    std::optional<double> download(const QString& clientMsgID) const;
    void setDownload(const QString& clientMsgID, std::optional<double> fraction);

    // The link a message's row opens: the first web address of its text.
    static QString linkOf(const imsdk::ImMessage& m);

signals:
    void opened(int index);
    void showInChat(int index);
    void retryRequested();

protected:
    int rowCount() const override;
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void paintFooter(QPainter& p, const QRect& rect);

    QString kind_;
    QList<imsdk::ImMessage> messages_;
    Footer footer_ = Footer::none;
    QHash<QString, double> downloads_;
};

}  // namespace fenk::ui::shared_media
