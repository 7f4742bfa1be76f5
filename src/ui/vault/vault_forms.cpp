// The vault view's pages (spinner, load error, setup form, unlock form, the
// unlocked grid) and the setup and unlock flows.
#include "ui/vault/vault_view.h"

#include "api/biz_api.h"
#include "api/errors.h"
#include "services/i18n.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/page_scroll.h"
#include "ui/theme/theme_controller.h"
#include "ui/vault/vault_grid.h"
#include "ui/vault/vault_tries.h"
#include "ui/widgets/common.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace fenk::ui::vault {

using i18n::t;

namespace {

// The padlock over the forms.
class VaultLockMark : public QWidget {
public:
    // Fixed because paintEvent draws at absolute coordinates inside a 56 x 56 square.
    VaultLockMark() { setFixedSize(56, 56); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Tg& tg = TgX::tg(this);
        p.setPen(Qt::NoPen);
        p.setBrush(mixColor(tg.accent, tg.bg, 0.85));
        p.drawEllipse(rect());
        p.setPen(QPen(tg.accent, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, so this is the upper half of an ellipse whose
        // middle lies at y = 13 + 18 / 2 = 22. The two lines carry its ends down from there to 25,
        // where the body starts.
        p.drawArc(QRectF(20, 13, 16, 18), 0, 180 * 16);
        p.drawLine(QPointF(20, 22), QPointF(20, 25));
        p.drawLine(QPointF(36, 22), QPointF(36, 25));
        p.setPen(Qt::NoPen);
        p.setBrush(tg.accent);
        p.drawRoundedRect(QRectF(16, 25, 24, 18), 4, 4);
    }
};

// A check box's text that wraps; a click on it toggles the box, as a click
// on the box's own text would.
class VaultBoxText : public QLabel {
public:
    VaultBoxText(const QString& text, QCheckBox* box) : QLabel(text), box_(box) {
        setWordWrap(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release outside the label cancels the click. The enabled check is needed because
        // toggle() also changes a disabled box.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && box_ && box_->isEnabled())
            box_->toggle();
        QLabel::mouseReleaseEvent(e);
    }

private:
    // The box is a sibling, not a child, so it may be destroyed first; the guarded pointer then
    // turns null and the click does nothing.
    QPointer<QCheckBox> box_;
};

// Returns a field without a parent; it gets an owner when the caller's layout is installed on a
// widget. The hints ask input methods not to show, predict or remember what is typed, which the
// echo mode alone does not cover.
QLineEdit* vaultPasswordField(const char* name, const QString& label) {
    auto* field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(label);
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    field->setMinimumHeight(40);
    return field;
}

QLabel* vaultErrorLine() {
    auto* error = new QLabel;
    error->setObjectName(QStringLiteral("vault-error"));
    error->setProperty("role", "danger");
    error->setWordWrap(true);
    // A hidden label takes no room in the layout, so the form has no gap until there is an error
    // to show.
    error->hide();
    return error;
}

// A null variant leaves the property unset rather than empty. The caption is left to the caller.
QPushButton* vaultButton(const char* name, const char* variant = nullptr) {
    auto* b = new QPushButton;
    b->setObjectName(QString::fromLatin1(name));
    if (variant) b->setProperty("variant", variant);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    // In a dialog, Enter would press an auto-default button. The unlock field already answers
    // Enter through returnPressed, so one key press could otherwise start two actions.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// Builds all five pages once and puts them in stack_, which must exist by then. The texts that are
// set here are looked up at this moment and do not follow a later language change by themselves.
void VaultView::buildForms() {
    loadingPage_ = new QWidget;
    auto* spin = new QVBoxLayout(loadingPage_);
    auto* loadingText = new QLabel(QStringLiteral("…"));
    loadingText->setObjectName(QStringLiteral("vault-loading"));
    loadingText->setAlignment(Qt::AlignCenter);
    spin->addWidget(loadingText);

    errorPage_ = new QWidget;
    auto* errorCol = new QVBoxLayout(errorPage_);
    errorCol->addStretch(1);
    errorText_ = new QLabel;
    errorText_->setObjectName(QStringLiteral("vault-load-error"));
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setWordWrap(true);
    errorCol->addWidget(errorText_);
    auto* retry = vaultButton("vault-retry", "tonal");
    retry->setText(t("common.retry"));
    // Retry runs the same key request again, so nothing from the failed attempt has to be kept.
    connect(retry, &QPushButton::clicked, this, [this] { launch(this, loadKey()); });
    errorCol->addWidget(retry, 0, Qt::AlignHCenter);
    errorCol->addStretch(1);

    setupPage_ = buildSetupForm();
    unlockPage_ = buildUnlockForm();
    gridPage_ = buildGridPage();
    for (QWidget* page : {loadingPage_, errorPage_, setupPage_, unlockPage_, gridPage_}) stack_->addWidget(page);
}

// Wraps a form's controls in the shared padlock, heading and encryption note, and returns the
// scrolling page around them. The controls widget becomes a child of the frame, so callers keep
// only pointers to the fields inside it.
QWidget* VaultView::formFrame(const QString& title, QWidget* controls) {
    auto* frame = new QWidget;
    frame->setMaximumWidth(380);
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(24, 32, 24, 24);
    col->setSpacing(12);
    col->addWidget(new VaultLockMark, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(title);
    heading->setProperty("role", "headline");
    heading->setAlignment(Qt::AlignCenter);
    col->addWidget(heading);
    auto* e2e = new QLabel(t("vault.e2e"));
    e2e->setProperty("role", "muted");
    e2e->setAlignment(Qt::AlignCenter);
    e2e->setWordWrap(true);
    col->addWidget(e2e);
    col->addWidget(controls);
    col->addStretch(1);

    auto* holder = new QWidget;
    auto* centre = new QHBoxLayout(holder);
    centre->addStretch(1);
    // The factor of 100 against 1 on each side gives the frame nearly all of a narrow window. In a
    // wide one it stops at its maximum of 380, and the two side stretches share the rest equally,
    // which keeps it centred.
    centre->addWidget(frame, 100);
    centre->addStretch(1);
    return pageScroll(holder);
}

// Fills the members that setup() reads later: both password fields, the understood box, the button
// and the error line. It has to run before setup() can.
QWidget* VaultView::buildSetupForm() {
    auto* controls = new QWidget;
    auto* col = new QVBoxLayout(controls);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(10);
    auto* hint = new QLabel(t("vault.setupHint"));
    hint->setWordWrap(true);
    col->addWidget(hint);
    auto* warn = new QLabel(t("vault.warn"));
    warn->setObjectName(QStringLiteral("vault-warn"));
    warn->setWordWrap(true);
    const Tg& tg = TgX::tg(this);
    QColor faint = tg.danger;
    // The alpha reaches the style sheet only because the name below is written as HexArgb; the
    // default form of name() drops it. The colours are fixed when the form is built.
    faint.setAlphaF(0.1);
    warn->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; font-weight: 600; padding: 10px; border-radius: 8px; }")
                            .arg(tg.danger.name(), faint.name(QColor::HexArgb)));
    col->addWidget(warn);
    passwordField_ = vaultPasswordField("vault-pwd", t("vault.pwd"));
    confirmField_ = vaultPasswordField("vault-pwd2", t("vault.pwd2"));
    col->addWidget(passwordField_);
    col->addWidget(confirmField_);
    // The promise wraps beside its box: a check box's own text never wraps
    // and was cut off at the form's width.
    auto* understoodRow = new QWidget;
    auto* understoodLine = new QHBoxLayout(understoodRow);
    understoodLine->setContentsMargins(0, 0, 0, 0);
    understoodLine->setSpacing(10);
    understoodBox_ = new QCheckBox;
    understoodBox_->setObjectName(QStringLiteral("vault-understood"));
    // The box itself has no text, since the promise is a separate label, so a screen reader needs
    // the name given here.
    understoodBox_->setAccessibleName(t("vault.setupConfirm"));
    connect(understoodBox_, &QCheckBox::toggled, this, [this](bool on) {
        // A toggle that only matches the flag is ignored, so setting the box from understood_ in
        // code does not start another refresh.
        if (understood_ == on) return;
        understood_ = on;
        refresh();
    });
    understoodLine->addWidget(understoodBox_, 0, Qt::AlignTop);
    auto* understoodText = new VaultBoxText(t("vault.setupConfirm"), understoodBox_);
    understoodText->setObjectName(QStringLiteral("vault-understood-text"));
    understoodLine->addWidget(understoodText, 1);
    col->addWidget(understoodRow);
    setupButton_ = vaultButton("vault-setup");
    connect(setupButton_, &QPushButton::clicked, this, [this] { launch(this, setup()); });
    col->addWidget(setupButton_);
    setupError_ = vaultErrorLine();
    col->addWidget(setupError_);
    return formFrame(t("vault.setupTitle"), controls);
}

QWidget* VaultView::buildUnlockForm() {
    auto* controls = new QWidget;
    auto* col = new QVBoxLayout(controls);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(10);
    unlockField_ = vaultPasswordField("vault-unlock-pwd", t("vault.unlockTitle"));
    // Enter and the button start the same coroutine; unlock() itself turns away a second start
    // while one is working.
    connect(unlockField_, &QLineEdit::returnPressed, this, [this] { launch(this, unlock()); });
    col->addWidget(unlockField_);
    unlockButton_ = vaultButton("vault-unlock");
    connect(unlockButton_, &QPushButton::clicked, this, [this] { launch(this, unlock()); });
    col->addWidget(unlockButton_);
    forgotButton_ = vaultButton("vault-forgot", "text");
    forgotButton_->setText(t("vault.forgot"));
    connect(forgotButton_, &QPushButton::clicked, this, [this] { launch(this, forgot()); });
    col->addWidget(forgotButton_, 0, Qt::AlignHCenter);
    unlockError_ = vaultErrorLine();
    col->addWidget(unlockError_);
    return formFrame(t("vault.unlockTitle"), controls);
}

// Builds the header row and, under it, the empty notice and the grid in one column. Each action is
// launched as a coroutine on the view, except lock(), which is called directly.
QWidget* VaultView::buildGridPage() {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 6, 8, 6);
    countLabel_ = new QLabel;
    countLabel_->setObjectName(QStringLiteral("vault-count"));
    countLabel_->setProperty("role", "soft");
    row->addWidget(countLabel_, 1);
    auto* addButton = new IconButton(IconButton::Glyph::Plus);
    addButton->setObjectName(QStringLiteral("vault-add"));
    addButton->setToolTip(t("vault.add"));
    connect(addButton, &QAbstractButton::clicked, this, [this] { launch(this, add()); });
    addButton_ = addButton;
    row->addWidget(addButton);
    auto* lockButton = new VaultLockButton;
    lockButton->setObjectName(QStringLiteral("vault-lock"));
    lockButton->setToolTip(t("vault.lock"));
    connect(lockButton, &QAbstractButton::clicked, this, [this] { lock(); });
    row->addWidget(lockButton);
    auto* more = new IconButton(IconButton::Glyph::More);
    more->setObjectName(QStringLiteral("vault-more"));
    more->setToolTip(t("vault.more"));
    connect(more, &QAbstractButton::clicked, this, [this, more] {
        // The menu can live on the stack because exec() returns only once it has closed. An action
        // chosen in it launches its coroutine on the view, so that work does not depend on the
        // menu.
        QMenu menu(more);
        menu.addAction(t("vault.changePwd"), this, [this] { launch(this, changePassword()); })
            ->setObjectName(QStringLiteral("vault-change"));
        // The point (0, height) is the button's lower left corner, so the menu opens just beneath
        // it.
        menu.exec(more->mapToGlobal(QPoint(0, more->height())));
    });
    row->addWidget(more);
    col->addWidget(header);

    emptyBox_ = new QWidget;
    auto* emptyCol = new QVBoxLayout(emptyBox_);
    emptyCol->addStretch(1);
    auto* emptyText = new QLabel(t("vault.empty"));
    emptyText->setProperty("role", "muted");
    emptyText->setAlignment(Qt::AlignCenter);
    emptyCol->addWidget(emptyText);
    emptyAdd_ = vaultButton("vault-add-empty", "tonal");
    emptyAdd_->setText(t("vault.add"));
    connect(emptyAdd_, &QPushButton::clicked, this, [this] { launch(this, add()); });
    emptyCol->addWidget(emptyAdd_, 0, Qt::AlignHCenter);
    // Twice the stretch of the one above, so the notice sits a third of the way down the spare
    // height instead of in the middle.
    emptyCol->addStretch(2);
    col->addWidget(emptyBox_, 1);

    // The argument is the view that the grid asks for thumbnails and metadata, not its Qt parent;
    // the page's layout gives it that. It shares stretch 1 with emptyBox_, so whichever of the two
    // is hidden leaves the full height to the other.
    grid_ = new VaultGrid(this);
    connect(grid_, &VaultGrid::opened, this, [this](const QString& id) { launch(this, view(id)); });
    connect(grid_, &VaultGrid::menuAsked, this, [this](const QString& id) { launch(this, menu(id)); });
    col->addWidget(grid_, 1);
    return page;
}

// Creates a vault: checks the two fields, makes a key and its record from the password, stores the
// record with the server and only then treats the vault as open. The checks come before working_
// is set, so a refused password leaves the form usable.
QCoro::Task<> VaultView::setup() {
    const QString password = passwordField_->text();
    // Five characters are refused and six pass. This comes before the comparison, so a short
    // password is reported as short even when the two fields differ.
    if (password.size() < 6) {
        setFormError(t("vault.pwdShort"));
        co_return;
    }
    if (confirmField_->text() != password) {
        setFormError(t("vault.pwdMismatch"));
        co_return;
    }
    // The view can be destroyed during either wait below. Every member access after a wait
    // therefore comes after a test of alive.
    Alive alive(this);
    working_ = true;
    formError_.clear();
    refresh();
    try {
        auto creating = vault_crypto::createVaultKey(password, iterations_);
        auto [key, record] = co_await std::move(creating);
        if (!alive) co_return;
        auto storing = env_.biz->setupVault(record);
        co_await std::move(storing);
        if (!alive) co_return;
        // Kept only after the server has accepted the record. If storing throws, neither member is
        // touched and no key is held for a vault that was not created.
        keyRecord_ = record;
        key_ = std::move(key);
        understood_ = false;
        // Both fields are emptied once the key exists, so the password does not stay behind in the
        // hidden form.
        passwordField_->clear();
        confirmField_->clear();
        working_ = false;
        refresh();
        // Launched rather than awaited: the list loads on its own, and its errors are reported
        // there and not by the handler below.
        launch(this, loadItems());
        co_return;
    } catch (const std::exception& e) {
        if (!alive) co_return;
        common::toast(this, common::errText(e));
        // Null for failures that did not come from the API, such as one while the key was being
        // made; those end with the toast alone.
        const auto* biz = dynamic_cast<const api::BizException*>(&e);
        working_ = false;
        refresh();
        // Set up on another device meanwhile: its key record brings the unlock form.
        if (biz && biz->status == 409) launch(this, loadKey());
    }
}

// Opens the vault with the typed password. It fetches the key record anew, unwraps the key with it
// and starts loading the items. A wrong password counts towards the try limit; a network or server
// error does not.
QCoro::Task<> VaultView::unlock() {
    // Without a record there is nothing to unwrap. The working_ test stops a second Enter from
    // running another attempt beside the first, which would count one wrong password twice.
    if (!keyRecord_ || working_) co_return;
    // Checked before any request, so an attempt made during the wait costs neither a network call
    // nor another counted try.
    if (const qint64 left = vaultTries().waitLeft(); left > 0) {
        setFormError(t("vault.tooMany", {{"n", QString::number(waitSeconds(left))}}));
        co_return;
    }
    Alive alive(this);
    working_ = true;
    formError_.clear();
    refresh();
    // Taken before the first wait, so typing while the request runs does not change the password
    // being tried.
    const QString password = unlockField_->text();
    try {
        // Asked again: a password changed or a vault reset on another device shows here.
        auto asking = env_.biz->vaultKey();
        auto fresh = co_await std::move(asking);
        if (!alive) co_return;
        keyRecord_ = fresh;
        // No record means the vault is gone. keyRecord_ is already empty by now, and the attempt
        // ends without being counted as right or wrong.
        if (!fresh) {
            working_ = false;
            refresh();
            co_return;
        }
        auto opening = vault_crypto::unwrapVaultKey(*fresh, password);
        fenk::vault::SecretBytes key = co_await std::move(opening);
        // Reported before the alive test, so a correct password is registered even if the view was
        // closed while the key was being unwrapped. The wrong() call below follows the same order.
        vaultTries().right();
        if (!alive) co_return;
        unlockField_->clear();
        key_ = std::move(key);
        working_ = false;
        refresh();
        launch(this, loadItems());
    } catch (const fenk::vault::VaultDecryptException&) {
        vaultTries().wrong();
        if (!alive) co_return;
        const qint64 left = vaultTries().waitLeft();
        // While no wait is due, the text tells how many tries are left: after two wrong ones that
        // is kTries - 2. Once a wait has begun, it gives the seconds instead.
        formError_ = left == 0 ? t("vault.wrongPwd", {{"n", QString::number(VaultTries::kTries - vaultTries().count())}})
                               : t("vault.tooMany", {{"n", QString::number(waitSeconds(left))}});
        working_ = false;
        refresh();
    } catch (const std::exception& e) {
        // Errors from asking for the record land here and show their own text; the typed password
        // stays in the field for another attempt.
        if (!alive) co_return;
        formError_ = common::errText(e);
        working_ = false;
        refresh();
    }
}

}  // namespace fenk::ui::vault
