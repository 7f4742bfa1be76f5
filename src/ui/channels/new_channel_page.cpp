/*
 * Shows a scrolled form for a new channel (picture, name, intro, public switch, username) and
 * creates the channel from it. A picked picture takes two paths: its file path is kept in picture_
 * for the upload, and a small copy scaled on a worker goes to face_picture_ for the button.
 * create() checks the fields, uploads the picture if there is one, creates the channel, waits
 * until the session is ready and then opens the chat. Work that outlives a wait checks that the
 * page still exists before it touches widgets.
 */
#include "ui/channels/new_channel_page.h"

#include "api/biz_api.h"
#include "im/channels/channel_messages.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "services/share_link.h"
#include "ui/auth/auth_env.h"
#include "ui/auth/primary_button.h"
#include "ui/channels/channel_preview_page.h"
#include "ui/chats/chats_env.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/page_scroll.h"
#include "ui/kit/switch.h"
#include "ui/nav/nav.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "ui/widgets/glyphs.h"
#include "ui/widgets/upload_picture.h"
#include "util/detach.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <chrono>

namespace fenk::ui::channel_ui {

using i18n::t;

namespace {

// The label is made without a parent; the layout it is added to gives it one, which then owns it.
QLabel* newChannelLabel(const QString& text) {
    auto* l = new QLabel(text);
    l->setProperty("role", "soft");
    return l;
}

// The picked picture, read and scaled on a worker to cover the 88 circle.
QImage facePicture(const QString& path) {
    // Works on QImage alone because this runs off the GUI thread, where QPixmap must not be used.
    // An unreadable file gives a null image, which faceIcon() turns into the placeholder.
    const QImage picked(path);
    if (picked.isNull()) return {};
    // Expanding makes the shorter side 88 and lets the longer one overflow: a 400 by 200 picture
    // becomes 176 by 88.
    return picked.scaled(88, 88, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

// The picture cut to a circle of 88, or the add-photo placeholder.
QIcon faceIcon(const QImage& scaled, const QColor& fill, const QColor& glyph) {
    QPixmap pix(88, 88);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, 88, 88));
    if (!scaled.isNull()) {
        p.setClipPath(circle);
        // Centres the overflow so the clip keeps the middle: at 176 wide, x is (88 - 176) / 2 =
        // -44, which cuts 44 pixels from both sides.
        p.drawImage(QPoint((88 - scaled.width()) / 2, (88 - scaled.height()) / 2), scaled);
    } else {
        p.fillPath(circle, fill);
        // The 32 pixel plus sits at (88 - 32) / 2 = 28 on both axes.
        p.drawPixmap(28, 28, glyphIcon(Glyph::plus, glyph, 32).pixmap(32, 32));
    }
    return QIcon(pix);
}

}  // namespace

NewChannelPage::NewChannelPage(QWidget* parent) : Page(t("channels.new"), "grouped", parent) {
    setObjectName("newChannelPage");
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(8);
    auto* face = new QToolButton;
    face->setObjectName("pickFace");
    face->setAutoRaise(true);
    face->setIconSize({88, 88});
    face->setCursor(Qt::PointingHandCursor);
    connect(face, &QToolButton::clicked, this, [this] { launch(this, pickFace()); });
    face_ = face;
    col->addWidget(face, 0, Qt::AlignHCenter);
    col->addSpacing(12);

    col->addWidget(newChannelLabel(t("channels.namePh")));
    name_ = new QLineEdit;
    name_->setObjectName("channelName");
    name_->setMaxLength(kMaxName);
    col->addWidget(name_);
    col->addWidget(newChannelLabel(t("channels.intro")));
    intro_ = new QPlainTextEdit;
    intro_->setObjectName("channelIntro");
    intro_->setFixedHeight(96);
    connect(intro_, &QPlainTextEdit::textChanged, this, [this] {
        // At most 500 characters, as the back end allows.
        if (intro_->toPlainText().size() <= kMaxIntro) return;
        // Setting the text would emit textChanged and enter this handler again, so signals are
        // held back until the cut is done. setPlainText() also puts the cursor at the start, hence
        // the move to the end.
        QSignalBlocker block(intro_);
        intro_->setPlainText(intro_->toPlainText().left(kMaxIntro));
        intro_->moveCursor(QTextCursor::End);
    });
    col->addWidget(intro_);

    auto* publicRow = new QWidget;
    publicRow->setObjectName("publicRow");
    auto* row = new QHBoxLayout(publicRow);
    row->setContentsMargins(0, 8, 0, 8);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(t("channels.public"));
    title->setFont(uiFont(15.5));
    publicHint_ = new QLabel;
    publicHint_->setObjectName("publicHint");
    publicHint_->setProperty("role", "muted");
    publicHint_->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(publicHint_);
    row->addLayout(texts, 1);
    auto* sw = new Switch;
    sw->setObjectName("publicSwitch");
    sw->setCheckable(true);
    // Also fires when setPublic() itself moves the switch, and setPublic() is written to stand
    // that.
    connect(sw, &QAbstractButton::toggled, this, [this](bool on) { setPublic(on); });
    publicSwitch_ = sw;
    row->addWidget(sw, 0, Qt::AlignVCenter);
    col->addWidget(publicRow);

    usernameBox_ = new QWidget;
    auto* userCol = new QVBoxLayout(usernameBox_);
    userCol->setContentsMargins(0, 0, 0, 0);
    userCol->addWidget(newChannelLabel(t("channels.username")));
    auto* userRow = new QHBoxLayout;
    userRow->addWidget(new QLabel(QStringLiteral("@")));
    username_ = new QLineEdit;
    username_->setObjectName("channelUsername");
    username_->setMaxLength(kMaxUsernameField);
    username_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    userRow->addWidget(username_, 1);
    userCol->addLayout(userRow);
    usernameHint_ = new QLabel;
    usernameHint_->setObjectName("usernameHint");
    usernameHint_->setProperty("role", "muted");
    usernameHint_->setWordWrap(true);
    userCol->addWidget(usernameHint_);
    connect(username_, &QLineEdit::textChanged, this, [this] { refreshPublic(); });
    col->addWidget(usernameBox_);
    col->addSpacing(24);

    button_ = new auth::PrimaryButton(t("channels.create"));
    button_->setObjectName("create");
    button_->setMinimumHeight(48);
    connect(button_, &QPushButton::clicked, this, [this] { launch(this, create()); });
    col->addWidget(button_);
    col->addStretch(1);
    bodyLayout()->addWidget(pageScroll(content), 1);
    // The first fill of icon and hints; both calls need the widgets made above.
    refreshFace();
    refreshPublic();
    name_->setFocus();
}

// Keeps public_, the switch and the hints in step, whether the call comes from the switch or from
// code. setChecked() emits toggled and so calls back in here once, but by then the switch already
// matches and the loop ends.
void NewChannelPage::setPublic(bool on) {
    public_ = on;
    if (publicSwitch_->isChecked() != on) publicSwitch_->setChecked(on);
    refreshPublic();
}

void NewChannelPage::setPicture(const QString& path) {
    picture_ = path;
    // The read is detached from the page, so readFace() has to notice by itself that the page has
    // closed.
    fenk::detach(readFace(path), "channel face");
}

// Scales the picture on a worker while the face button is disabled. Each read takes a number from
// faceReads_, and only the latest may finish: if read 2 starts before read 1 is done, read 1 finds
// 2 in the counter and returns, leaving the button disabled until read 2 ends.
QCoro::Task<> NewChannelPage::readFace(QString path) {
    QPointer<NewChannelPage> self(this);
    const quint64 mine = ++faceReads_;
    faceLoading_ = true;
    face_->setEnabled(false);
    QFuture<QImage> reading = QtConcurrent::run([path] { return facePicture(path); });
    const QImage scaled = co_await reading;
    // self is tested first, since faceReads_ is a member and cannot be read once the page is gone.
    if (!self || faceReads_ != mine) co_return;  // closed, or another picture picked meanwhile
    faceLoading_ = false;
    face_->setEnabled(true);
    face_picture_ = scaled;
    refreshFace();
}

// face_picture_ is null until a read has succeeded, so the first call draws the placeholder, the
// only case that uses the two theme colours.
void NewChannelPage::refreshFace() {
    const Tg& tg = TgX::tg(this);
    face_->setIcon(faceIcon(face_picture_, tg.fill, tg.accent));
}

void NewChannelPage::refreshPublic() {
    publicHint_->setText(t(public_ ? "channels.publicHint" : "channels.privateHint"));
    // Turning public off hides the field but keeps its text.
    usernameBox_->setVisible(public_);
    // The same cleaning as in create(), so the link shown is built from the name that will be
    // sent. If nothing is left after cleaning, the hint text stands in for the link.
    const QString clean = fenk::channels::cleanUsername(username_->text());
    usernameHint_->setText(clean.isEmpty() ? t("channels.usernamePh") : share_link::channelLink(clean));
}

QCoro::Task<> NewChannelPage::pickFace() {
    // Picking depends on a hook set elsewhere; without one a click does nothing. An empty path
    // below means no picture was chosen, and the current one stays.
    if (!auth::hooks().pickPicture) co_return;
    auto picking = guard(this, auth::hooks().pickPicture(this));
    const QString picked = co_await std::move(picking);
    if (!picked.isEmpty()) setPicture(picked);
}

// The field checks come before busy_ is set, so a refused form leaves the button ready. Once the
// work has begun, busy_ turns away further clicks until it ends.
QCoro::Task<> NewChannelPage::create() {
    if (busy_) co_return;
    const QString name = name_->text().trimmed();
    const QString username = fenk::channels::cleanUsername(username_->text());
    if (name.isEmpty()) {
        common::toast(this, t("channels.nameRequired"));
        co_return;
    }
    // The username counts for a public channel only. Text left in the hidden field neither blocks
    // a private channel nor is sent with it, as the call below passes an empty string instead.
    if (public_ && !fenk::channels::channelUsernameRe().match(username).hasMatch()) {
        common::toast(this, t("channels.usernamePh"));
        co_return;
    }
    busy_ = true;
    button_->setBusy(true);
    Alive alive(this);
    // Read now: the page may close while the picture uploads.
    const QString intro = intro_->toPlainText().trimmed();
    // Copied for the same reason as the intro: the switch may move, or the page go, before the
    // channel is created.
    const bool isPublic = public_;
    try {
        Im& im = chats::im();
        QString face;
        if (picture_) {
            const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
            // Uploads from the picked path, not from the 88 pixel preview. The time in
            // microseconds makes the file name differ between uploads. With no picture, face stays
            // empty.
            auto uploading = uploadBoundedPicture(im, *picture_, "moment-" + QString::number(qint64(micros)) + ".jpg");
            face = co_await std::move(uploading);
        }
        auto creating = im.biz().createChannel(face, intro, name, isPublic, isPublic ? username : QString());
        const QString id = co_await std::move(creating);
        // The steps run in order: session ready, then the optional hook's wait for the new id,
        // then the chat is opened.
        auto ready = im.untilReady();
        co_await std::move(ready);
        if (auto& wait = ChannelPreviewPage::waitJoinedHook()) {
            auto waiting = wait(id);
            co_await std::move(waiting);
        }
        // A page closed during the upload does not stop the creation here; it only means there is
        // nowhere to open the chat from or show an error on.
        if (alive) {
            auto opening = nav::openChat(this, {}, id);
            co_await std::move(opening);
        }
    } catch (...) {
        if (alive) common::toast(this, t("channels.createFailed", {{"err", common::errText(std::current_exception())}}));
    }
    if (!alive) co_return;
    // Reached after success and failure alike, so the form can be used again if the page is still
    // there.
    busy_ = false;
    button_->setBusy(false);
}

}  // namespace fenk::ui::channel_ui
