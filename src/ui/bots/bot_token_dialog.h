#pragma once
// The one place a bot's access token is shown: a dialog that does not close
// on a click outside, with a copy action. The token lives only while it is open.
#include <qcoro/qcorotask.h>
#include <QString>

class QWidget;

namespace fenk::ui::bots {

QCoro::Task<> showBotToken(const QWidget* context, QString token);

}  // namespace fenk::ui::bots
