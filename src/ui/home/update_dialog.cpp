/*
 * Offers an update, runs its download and reports a failure, all in one widget. progress_ and
 * error_ are the changing state, and refresh() derives the buttons, bar and error text from them,
 * so a change to either needs a refresh() after it. go() launches run(), which awaits the download
 * function and ends in an error that can be retried, in a closed modal, or, for a mandatory
 * update, in the idle dialog. showUpdateDialog() builds the widget and waits for it to close.
 */
#include "ui/home/update_dialog.h"


#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/open_outside.h"
#include "desktop/system_bridge.h"
#include "media/media_rules.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"

namespace fenk::ui {
namespace {

// The default Download. It translates between two conventions: the updater answers an empty text
// when there is no error to show, a Download answers no value.
QCoro::Task<std::optional<QString>> viaUpdater(AvailableUpdate update,
                                               std::function<void(double)> onProgress) {
    QCoro::Task<QString> run = Updater::downloadAndInstall(std::move(update), std::move(onProgress));
    QString text = co_await std::move(run);
    if (text.isEmpty()) co_return std::nullopt;
    co_return text;
}

QLabel* wrapped(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// An empty download function selects viaUpdater. Every widget is built here, needed or not, and
// the refresh() at the end decides which ones show, so refresh() can use them all without null
// checks.
UpdateDialog::UpdateDialog(AvailableUpdate update, Download download, QWidget* parent)
    : QWidget(parent), update_(std::move(update)),
      download_(download ? std::move(download) : Download(viaUpdater)) {
    setObjectName("updateDialog");
    const bool mandatory = update_.mandatory();
    const QVariantMap version{{"version", update_.manifest.version}};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(12);

    auto* title = wrapped(i18n::t(mandatory ? "app.updateDialog.mustUpdate"
                                            : "app.updateDialog.newVersion",
                                  version),
                          "updateTitle", this);
    title->setProperty("role", "title");
    layout->addWidget(title);
    // A size below 1 counts as unknown and selects the text without it.
    const QString current =
        update_.asset.size >= 1
            ? i18n::t("app.updateDialog.currentVersionSize",
                      {{"current", update_.current}, {"size", media::sizeLabel(update_.asset.size)}})
            : i18n::t("app.updateDialog.currentVersion", {{"current", update_.current}});
    auto* currentLabel = wrapped(current, "updateCurrent", this);
    currentLabel->setProperty("role", "soft");
    layout->addWidget(currentLabel);
    if (mandatory) layout->addWidget(wrapped(i18n::t("app.updateDialog.unsupported"), "updateUnsupported", this));
    if (!update_.manifest.notes.isEmpty()) {
        auto* notes = wrapped(update_.manifest.notes, "updateNotes", this);
        notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(notes);
    }
    bar_ = new QProgressBar(this);
    bar_->setObjectName("updateProgress");
    bar_->setTextVisible(false);
    layout->addWidget(bar_);
    errorText_ = wrapped(QString(), "updateError", this);
    errorText_->setProperty("role", "danger");
    layout->addWidget(errorText_);
    browser_ = new QPushButton(i18n::t("app.updateDialog.useBrowser"), this);
    browser_->setObjectName("updateBrowser");
    browser_->setProperty("variant", "text");
    layout->addWidget(browser_, 0, Qt::AlignLeft);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(4);
    skip_ = new QPushButton(i18n::t("app.updateDialog.skipVersion"), this);
    skip_->setObjectName("updateSkip");
    skip_->setProperty("variant", "plain");
    later_ = new QPushButton(i18n::t("app.updateDialog.later"), this);
    later_->setObjectName("updateLater");
    later_->setProperty("variant", "plain");
    main_ = new QPushButton(this);
    main_->setObjectName("updateNow");
    actions->addWidget(skip_);
    actions->addStretch(1);
    actions->addWidget(later_);
    actions->addWidget(main_);
    layout->addSpacing(4);
    layout->addLayout(actions);

    connect(skip_, &QPushButton::clicked, this, [this] {
        // The version string itself is stored, so an update with another version does not match
        // it.
        Preferences::I().setString("skippedVersion", update_.manifest.version);
        closeModal(this, std::any{});
    });
    connect(later_, &QPushButton::clicked, this, [this] { closeModal(this, std::any{}); });
    connect(main_, &QPushButton::clicked, this, [this] { go(); });
    // Leaves the dialog open, so the retry button stays at hand.
    connect(browser_, &QPushButton::clicked, this,
            [this] { outside::openWebLink(update_.asset.url); });
    refresh();
}

void UpdateDialog::refresh() {
    // Any value in progress_, even 0.0, means a run is under way; no value means idle.
    const bool running = progress_.has_value();
    const bool optional = !update_.mandatory();
    skip_->setVisible(optional && !running);
    later_->setVisible(optional && !running);
    main_->setText(error_ ? i18n::t("common.retry") : i18n::t("app.updateDialog.updateNow"));
    main_->setEnabled(!running);
    bar_->setVisible(running);
    if (running) {
        // A busy bar until the server says how much is coming.
        if (*progress_ <= 0) {
            // QProgressBar shows its busy state when minimum and maximum are both 0.
            bar_->setRange(0, 0);
        } else {
            bar_->setRange(0, 1000);
            // The bar counts in thousandths: 0.25 becomes 250, and a fraction above 1 stays at
            // 1000.
            bar_->setValue(int(std::clamp(*progress_, 0.0, 1.0) * 1000));
        }
    }
    errorText_->setText(error_.value_or(QString()));
    errorText_->setVisible(error_.has_value());
    browser_->setVisible(error_.has_value());
}

void UpdateDialog::go() {
    // Prevents a second parallel download. run() sets progress_ before its first await, so the
    // next call already sees it.
    if (progress_) return;
    launch(this, run());
}

QCoro::Task<> UpdateDialog::run() {
    // The dialog can be closed or destroyed while the download runs; this weak check tells whether
    // the members may still be used after the wait.
    Alive alive(this);
    progress_ = 0.0;
    error_.reset();
    refresh();
    std::optional<QString> answer;
    // The call to download_ is inside the try as well, so an exception thrown before any waiting
    // becomes an error answer too.
    try {
        QCoro::Task<std::optional<QString>> job =
            download_(update_, [this, alive](double fraction) {
                // Progress may still be reported after the dialog has closed, so the check comes
                // before the first member access.
                if (!alive) return;
                progress_ = fraction;
                refresh();
            });
        answer = co_await std::move(job);
    } catch (const std::exception& e) {
        const QString what = QString::fromUtf8(e.what());
        SystemBridge::reportError("update dialog: " + what);
        // The user sees the first line of the message, while the whole of it is reported above:
        // "disk full" from "disk full\nwhile writing".
        answer = i18n::t("app.updateDialog.updateFailed", {{"err", what.section('\n', 0, 0)}});
    } catch (...) {
        SystemBridge::reportError("update dialog: unknown error");
        answer = i18n::t("app.updateDialog.updateFailed", {{"err", QString()}});
    }
    // Must precede any use of a member. The catch blocks above run before this check and therefore
    // touch only locals.
    if (!alive) co_return;
    progress_.reset();
    if (!answer) {
        // A mandatory dialog stays open even without an error; this refresh() hides its bar and
        // enables the main button again.
        refresh();
        if (!update_.mandatory()) closeModal(this, std::any{});
        co_return;
    }
    // A failure keeps the dialog open: the main button becomes a retry and the browser button
    // appears.
    error_ = answer;
    refresh();
}

namespace update_dialog {

QCoro::Task<> showUpdateDialog(const QWidget* context, AvailableUpdate update,
                               UpdateDialog::Download download) {
    // Read before the move in the next line empties update.
    const bool mandatory = update.mandatory();
    auto* dialog = new UpdateDialog(std::move(update), std::move(download));
    // A mandatory update is held open in two places: here, where the modal refuses dismissal, and
    // in refresh(), which hides the skip and later buttons.
    QCoro::Task<std::optional<bool>> shown =
        showDialog<bool>(context, dialog, {.dismissible = !mandatory, .maxWidth = 440});
    co_await std::move(shown);
}

}  // namespace update_dialog
}  // namespace fenk::ui

#include "moc_update_dialog.cpp"
