#pragma once
// The send preview: the pictures, videos and files about to be sent, one
// caption for the batch, send now or (where offered) at a chosen time. It
// sends nothing itself: the chat screen gets a SendChoice back.
#include "ui/composer/attach/send_items.h"

#include <qcoro/qcorotask.h>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace fenk::ui {

struct SendPreviewArgs {
    QList<SendItem> items;
    bool allowCaption = true;
    bool allowSchedule = false;
    QString caption{};
    // A picture's path -> the path of an edited copy, or none.
    std::function<QCoro::Task<std::optional<QString>>(QString)> onEdit{};
    // Asks for a send time (the schedule action); none: no scheduling.
    std::function<QCoro::Task<std::optional<QDateTime>>(QWidget*)> askTime{};
};

class SendPreview : public QWidget {
    Q_OBJECT
public:
    explicit SendPreview(SendPreviewArgs args, QWidget* parent = nullptr);

    const QList<SendItem>& items() const { return items_; }
    QString caption() const;
    bool schedulable() const;
    void remove(int index);
    void edit(int index);
    void send();
    void schedule();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void onCaptionEdited();

    SendPreviewArgs args_;
    QList<SendItem> items_;
    QString lastCaption_;
    bool formatting_ = false;
    QWidget* strip_ = nullptr;
    QHBoxLayout* stripRow_ = nullptr;
    QWidget* files_ = nullptr;
    QVBoxLayout* fileRows_ = nullptr;
    QWidget* gap_ = nullptr;
    QPlainTextEdit* input_ = nullptr;
    QLabel* left_ = nullptr;
    QPushButton* send_ = nullptr;
};

namespace send_preview {

// The preview as a modal dialog; none when cancelled or every item was removed.
QCoro::Task<std::optional<SendChoice>> showSendPreview(const QWidget* context, SendPreviewArgs args);

// Pictures turned upright (new temporary files where needed), same order.
QCoro::Task<QList<SendItem>> uprightItems(QList<SendItem> items);

// Edits the caption of a sent message; the new caption trimmed, or none.
QCoro::Task<std::optional<QString>> editCaption(const QWidget* context, QString caption);

}  // namespace send_preview
}  // namespace fenk::ui
