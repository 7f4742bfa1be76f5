/*
 * Builds the error text once, at construction, so what() can return a lasting pointer without
 * allocating.
 */
#include "desktop/openim/openim_error.h"

namespace fenk {

// toString() reads errCode_ and errMsg_, so what_ must stay declared after both.
OpenIMError::OpenIMError(int64_t errCode, QString errMsg)
    : errCode_(errCode), errMsg_(std::move(errMsg)), what_(toString().toStdString()) {}

QString OpenIMError::toString() const {
    return QStringLiteral("OpenIMError(%1, %2)").arg(errCode_).arg(errMsg_);
}

}  // namespace fenk
