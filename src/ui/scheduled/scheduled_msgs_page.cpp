/*
 * Shows the scheduled messages of one chat as one of four stacked views: spinner, retry button,
 * empty text or list. Loads from the timer, a pull, the retry button and finished actions all go
 * through _load, which updates the state and lets rebuild choose the view. A click on a row runs
 * through openRowMenu, act and _act, which ends in another load. The page can be closed while any
 * of these coroutines waits, so each checks Alive after a wait before it touches the page again.
 */
#include "ui/scheduled/scheduled_msgs_page.h"

#include "api/biz_api.h"
#include "im/pipeline/scheduled_drafts.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/menu.h"
#include "ui/scheduled/schedule_time.h"
#include "ui/scheduled/scheduled_list.h"
#include "ui/widgets/common.h"
#include "services/text_summary.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace fenk::ui::scheduled {

ScheduledMsgsPage::ScheduledMsgsPage(api::BizApi& biz, QString conversationID, OnLoaded onLoaded,
                                     QWidget* parent)
    : Page(i18n::t("channels.scheduledList"), "bg", parent), biz_(biz),
      conversationID_(std::move(conversationID)), onLoaded_(std::move(onLoaded)) {
    setObjectName("scheduledMsgsPage");
    auto* holder = new QWidget;
    stack_ = new QStackedLayout(holder);
    spinner_ = new QLabel(QStringLiteral("• • •"));
    spinner_->setAlignment(Qt::AlignCenter);
    auto* retryBox = new QWidget;
    auto* retryCol = new QVBoxLayout(retryBox);
    retry_ = new QPushButton(i18n::t("common.retry"));
    retry_->setObjectName("scheduled-retry");
    retry_->setProperty("variant", "text");
    retryCol->addStretch(1);
    retryCol->addWidget(retry_, 0, Qt::AlignCenter);
    retryCol->addStretch(1);
    empty_ = new QLabel(i18n::t("channels.scheduleEmpty"));
    empty_->setObjectName("scheduled-empty");
    empty_->setProperty("role", "soft");
    empty_->setAlignment(Qt::AlignCenter);
    // The view keeps a reference to list_, so loads assign into that same object and rebuild tells
    // the view to lay out again.
    view_ = new ScheduledList(list_);
    stack_->addWidget(spinner_);
    stack_->addWidget(retryBox);
    stack_->addWidget(empty_);
    stack_->addWidget(view_);
    bodyLayout()->addWidget(holder, 1);

    connect(retry_, &QPushButton::clicked, this, [this] { launch(this, _load()); });
    connect(view_, &ScheduledList::rowAction, this, [this](int row, QPoint at) {
        launch(this, openRowMenu(row, view_->mapTo(this, at)));
    });
    connect(view_, &ScheduledList::pulled, this, [this] { launch(this, _load()); });
    // Run before the first load, so the spinner is what shows while it is under way.
    rebuild();
    timer_ = Clock::I().periodic(kReloadMs, this, [this] { launch(this, _load()); });
    launch(this, _load());
}

// The timer's callback captures this page, so it must not fire once the page is gone.
ScheduledMsgsPage::~ScheduledMsgsPage() {
    timer_.cancel();
}

// The spinner shows until the first load ends. The retry button needs both an error and an empty
// list, so a failed reload leaves rows already loaded on screen. The view is reloaded even while
// hidden, to keep its layout in step with list_.
void ScheduledMsgsPage::rebuild() {
    QWidget* shown = !loaded_                         ? static_cast<QWidget*>(spinner_)
                     : (error_ && list_.isEmpty())    ? retry_->parentWidget()
                     : list_.isEmpty()                ? static_cast<QWidget*>(empty_)
                                                      : static_cast<QWidget*>(view_);
    stack_->setCurrentWidget(shown);
    view_->reload();
}

QCoro::Task<> ScheduledMsgsPage::_load() {
    Alive alive(this);
    // The opener hears of every list, even one that arrives after the page closed.
    const OnLoaded onLoaded = onLoaded_;
    try {
        auto loading = biz_.scheduledMsgs(conversationID_);
        QList<ScheduledMsg> list = co_await std::move(loading);
        // Called inside the try, so an exception from the opener counts as a failed load too. It
        // receives a copy, which leaves the list free to be moved into the page below.
        if (onLoaded) onLoaded(list);
        if (!alive) co_return;
        list_ = std::move(list);
        error_ = false;
    } catch (...) {
        if (!alive) co_return;
        error_ = true;  // the current list stays
    }
    // Set after a failure as well, otherwise the spinner would never give way to the retry button.
    loaded_ = true;
    rebuild();
}

// Types 101 and 114 show their own text; the rest show a summary made from the type and file name,
// followed by the caption if there is one. The list uses this for both measuring and painting, so
// the two see the same string.
QString ScheduledMsgsPage::_preview(const ScheduledMsg& m) {
    if (m.contentType == 101 || m.contentType == 114) return scheduled_msgs::text(m);
    const QString name = scheduled_msgs::fileName(m);
    QString out = text_util::summarize(int(m.contentType), name.isEmpty() ? std::nullopt : std::optional(name));
    const QString caption = scheduled_msgs::caption(m);
    if (!caption.isEmpty()) out += ' ' + caption;
    return out;
}

// Runs one action and reloads whether or not it succeeded, so the rows show the back end's state
// even after an error toast. The step is taken by value on purpose: its coroutine reads the
// lambda's captures, which live in this frame until it has finished.
QCoro::Task<> ScheduledMsgsPage::_act(std::function<QCoro::Task<>()> step) {
    Alive alive(this);
    try {
        auto running = step();
        co_await std::move(running);
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (alive) common::toast(this, err);
    }
    if (!alive) co_return;
    auto reloading = _load();
    co_await std::move(reloading);
}

// Works by id rather than row number, since a reload may have shifted the rows. An id no longer in
// the list, or an unknown action, does nothing.
QCoro::Task<> ScheduledMsgsPage::act(QString id, QString action) {
    const ScheduledMsg* found = nullptr;
    for (const ScheduledMsg& m : std::as_const(list_))
        if (m.id == id) found = &m;
    if (!found) co_return;
    // Copied out because found points into list_, which a periodic reload can replace while a
    // dialog is open.
    const std::optional<QDateTime> at = found->at;
    Alive alive(this);
    if (action == "now") {
        auto running = _act([this, id]() -> QCoro::Task<> {
            auto sending = biz_.sendScheduledNow(id);
            co_await std::move(sending);
        });
        co_await std::move(running);
    } else if (action == "time") {
        auto asking = scheduled_messages::askScheduleTime(this, at);
        const std::optional<QDateTime> when = co_await std::move(asking);
        // No time means the question was dismissed, and the message keeps its old one.
        if (!alive || !when) co_return;
        auto running = _act([this, id, when]() -> QCoro::Task<> {
            auto moving = biz_.rescheduleMsg(id, *when);
            co_await std::move(moving);
        });
        co_await std::move(running);
    } else if (action == "delete") {
        auto asking = common::confirm(this, i18n::t("channels.scheduleDeleteAsk"),
                                      {.body = {}, .ok = i18n::t("common.delete"), .danger = true});
        const bool sure = co_await std::move(asking);
        if (!alive || !sure) co_return;
        auto running = _act([this, id]() -> QCoro::Task<> {
            auto deleting = biz_.deleteScheduledMsg(id);
            co_await std::move(deleting);
        });
        co_await std::move(running);
    }
}

// The row is checked against the current list, and the message is copied because a reload may
// replace list_ while the menu is open. A message being sent offers nothing; a failed one goes
// straight to the delete question.
QCoro::Task<> ScheduledMsgsPage::openRowMenu(int row, QPoint at) {
    if (row < 0 || row >= list_.size()) co_return;
    const ScheduledMsg m = list_[row];
    if (scheduled_msgs::sending(m)) co_return;
    Alive alive(this);
    if (m.status == QLatin1String("failed")) {
        auto deleting = act(m.id, QStringLiteral("delete"));
        co_await std::move(deleting);
        co_return;
    }
    // The keys are the action names act() compares with, so the two places must change together.
    std::vector<MenuItem> items{{"now", i18n::t("chat.schedule.sendNow")},
                                {"time", i18n::t("chat.schedule.reschedule")},
                                {"delete", i18n::t("common.delete"), {}, true}};
    auto menu = showMenu(this, at, std::move(items));
    const auto chosen = co_await std::move(menu);
    if (!alive || !chosen) co_return;
    auto running = act(m.id, *chosen);
    co_await std::move(running);
}

}  // namespace fenk::ui::scheduled
