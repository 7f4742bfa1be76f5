/*
 * Asks for a report reason in a sheet, merges it into the caller's target JSON, sends that through
 * the API and toasts the outcome. It is one coroutine that suspends twice, for the choice and for
 * the sending, and the calling widget may be gone after either.
 */
#include "ui/chat/frame/report_sheet.h"

#include "api/biz_api.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme.h"
#include "ui/widgets/common.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::report_sheet {

namespace {
constexpr const char* kSheetRowStyle =
    "QPushButton { text-align: left; padding: 0 16px; border: none; border-radius: 0; background: transparent; }"
    "QPushButton:hover { background: rgba(127, 127, 127, 0.12); }";
// The first string is the label's translation key; the second is the reason sent and the tail of
// the row's object name.
const std::pair<const char*, const char*> kReportReasons[] = {
    {"components.reportSheet.spam", "spam"},   {"components.reportSheet.porn", "porn"},
    {"components.reportSheet.fraud", "fraud"}, {"components.reportSheet.abuse", "abuse"},
    {"components.reportSheet.other", "other"},
};
}

// Works on a copy. A target that isn't an object is replaced by an empty one, and null fields are
// dropped: {"a":1,"b":null} with "spam" becomes {"a":1,"reason":"spam"}.
Json reportBody(const Json& target, const QString& reason) {
    Json body = target.is_object() ? target : Json::object();
    body["reason"] = reason.toStdString();
    for (auto it = body.begin(); it != body.end();) {
        // erase() already returns the next position, so only the other branch advances.
        if (it->is_null())
            it = body.erase(it);
        else
            ++it;
    }
    return body;
}

// The target is taken by value and so lives in the coroutine; biz is a reference and must outlive
// the whole flow.
QCoro::Task<> showReportSheet(const QWidget* context, api::BizApi& biz, Json target) {
    QPointer<const QWidget> caller(context);
    auto* sheet = new QWidget;
    sheet->setObjectName("reportSheet");
    auto* col = new QVBoxLayout(sheet);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* title = new QLabel(i18n::t("components.reportSheet.title"));
    title->setFont(ui::uiFont(17, 600));
    title->setContentsMargins(16, 4, 16, 12);
    col->addWidget(title);
    for (const auto& [label, key] : kReportReasons) {
        auto* row = new QPushButton(i18n::t(label));
        row->setObjectName(QStringLiteral("report-") + key);
        row->setProperty("variant", "plain");
        row->setFont(ui::uiFont(16));
        row->setMinimumHeight(48);
        row->setStyleSheet(kSheetRowStyle);
        row->setCursor(Qt::PointingHandCursor);
        col->addWidget(row);
        const QString reason = key;
        // The click comes long after the loop, so the lambda holds its own copy of the reason.
        // closeModal() hands it to the awaited sheet below.
        QObject::connect(row, &QPushButton::clicked, row, [row, reason] { ui::closeModal(row, reason); });
    }
    auto picking = ui::showSheet<QString>(context, sheet);
    const std::optional<QString> reason = co_await std::move(picking);
    // Closed without a choice: nothing is sent and no toast appears.
    if (!reason) co_return;
    try {
        auto sending = biz.report(reportBody(target, *reason));
        co_await std::move(sending);
        // The report has gone through by now; only the toast depends on the caller still existing
        // and being open.
        if (caller && ui::isOpen(caller.data())) common::toast(caller, i18n::t("components.reportSheet.submitted"));
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (caller && ui::isOpen(caller.data()))
            common::toast(caller, i18n::t("components.reportSheet.submitFailed", {{"err", err}}));
    }
}

}  // namespace fenk::report_sheet
