#pragma once
// The pin bar under the chat header (position segments, the pinned message's
// small picture, title with the "only me" tag, its one-line summary, a list
// or close button), and the dialog that asks a pin's scope.
#include "imsdk/im_types.h"

#include <qcoro/qcorotask.h>
#include <QWidget>

#include <functional>
#include <optional>

namespace fenk::ui {
class ReplyThumb;
}

namespace fenk::ui::chat::frame {

struct PinBarData {
    int index = 0;
    int count = 0;
    std::optional<imsdk::ImMessage> message;
    std::optional<QString> me;
    bool mine = false;  // a pin for me alone
};

class PinBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    static constexpr int kSegmentsHeight = 34;
    static constexpr int kThumbSide = 34;

    explicit PinBar(QWidget* parent = nullptr);
    void setData(PinBarData data);
    const PinBarData& data() const { return data_; }
    QString titleText() const;
    QString summaryText() const;
    // (segments, lit) as drawn.
    std::pair<int, int> segments() const;
    QRect buttonRect() const;
    // The pinned message's small picture (hidden when it has none).
    ReplyThumb* thumb() const { return thumb_; }
    QSize sizeHint() const override { return {320, kHeight}; }

signals:
    void tapped();
    void listRequested();  // the list button (two pins or more)
    void closeRequested();  // the close button (one pin)

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int textLeft() const;

    PinBarData data_;
    ReplyThumb* thumb_ = nullptr;
};

struct PinScopeOffer {
    bool allowAll = false;
    bool initialAll = false;
    bool offerAll = false;
};
// true: for everyone; false: for me; nothing: cancelled.
QCoro::Task<std::optional<bool>> askPinScope(const QWidget* context, QString hintForAll,
                                             PinScopeOffer offer);

}  // namespace fenk::ui::chat::frame
