#pragma once
// The comment composer at the foot of a moments screen: shown while the
// screen's host has a target; unsent text survives closing and reopening for
// the same target and is cleared for another one.
#include <QPointer>
#include <QWidget>

#include "ui/moments/moments_host.h"

#include "ui/widgets/comment_input_bar.h"

namespace fenk::ui::moments {

class CommentBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxUnits = 300;
    explicit CommentBar(MomentsHost& host, QWidget* parent = nullptr);
    CommentInputBar* input() const { return input_; }
    void send();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(const std::optional<CommentTarget>& target);
    void hideBar(bool keepText);

    MomentsHost& host_;
    QPointer<CommentInputBar> input_;
    std::optional<CommentTarget> last_{};
    QString text_{};
};

}  // namespace fenk::ui::moments
