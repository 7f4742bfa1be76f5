#pragma once
// A bot's commands above the text field: "/" and the command in bold, the
// description muted on one line, the highlighted row tinted with the accent
// colour; at most 232 pixels high, painted by one widget.
#include "api/records/bot_payload.h"
#include "ui/kit/painted_list.h"

#include <functional>

namespace fenk::ui {

class BotCommandList : public PaintedList {
    Q_OBJECT
public:
    static constexpr int kRowPx = 40;
    static constexpr int kMaxPx = 232;

    explicit BotCommandList(QWidget* parent = nullptr);
    void setCommands(const QList<BotCommand>& commands, int highlighted);
    std::function<void(const BotCommand&)> onPick;
    const QList<BotCommand>& commands() const { return commands_; }
    QSize sizeHint() const override;

protected:
    int rowCount() const override { return int(commands_.size()); }
    int rowHeight(int, int) const override { return kRowPx; }
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QList<BotCommand> commands_;
    int highlighted_ = 0;
};

}  // namespace fenk::ui
