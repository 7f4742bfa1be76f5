/*
 * Paints a dark full-window page from the service's ringing state and sends the two answers back
 * to it. The constructor builds the widgets once and lays them out in a column; refresh() then
 * copies the current state into them and has to be called again whenever that state changes. The
 * invitation and count texts are worked out on demand by their own methods, which refresh() also
 * uses. The service is held weakly, so the methods that read it return early once it is gone.
 */
#include "ui/gcalls/gcall_incoming.h"

#include "gcalls/gcall_service.h"
#include "im/session/im_async.h"
#include "services/i18n.h"
#include "ui/gcalls/round_call_button.h"
#include "ui/theme/theme.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/avatar_painter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace fenk::ui::gcalls {

using fenk::gcalls::GcallService;
using i18n::t;

namespace {
// A full row takes 5 * 36 + 4 * 8 = 212 pixels.
constexpr int kFaceSide = 36, kFaceGap = 8, kMaxFaces = 5;
}

// The first people already in the call, in one painted row.
class FaceRow final : public QWidget {
public:
    explicit FaceRow(QWidget* parent) : QWidget(parent), avatars_([this] { update(); }) {
        setObjectName(QStringLiteral("gcall-ring-peers"));
        setFixedHeight(kFaceSide);
    }
    struct Face {
        QString uid, name, face;
    };
    void set(std::vector<Face> faces) {
        faces_ = std::move(faces);
        update();
    }
    const std::vector<Face>& faces() const { return faces_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int n = int(faces_.size());
        // There is one gap fewer than there are faces, and the floor keeps an empty row from
        // getting a negative gap. Three faces need 3 * 36 + 2 * 8 = 124 pixels, so in a width of
        // 300 they start at 88, 132 and 176.
        const int total = n * kFaceSide + std::max(0, n - 1) * kFaceGap;
        int x = (width() - total) / 2;
        for (const Face& f : faces_) {
            avatars_.paint(p, QRect(x, 0, kFaceSide, kFaceSide), f.uid, f.name, f.face);
            x += kFaceSide + kFaceGap;
        }
    }

private:
    std::vector<Face> faces_;
    AvatarPainter avatars_;
};

GcallIncoming::GcallIncoming(GcallService& service, Run run, QWidget* parent)
    : QWidget(parent), service_(&service), run_(std::move(run)) {
    setObjectName(QStringLiteral("gcall-incoming"));
    // Qt does not clear the background of such a widget, so paintEvent must fill the whole of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setStyleSheet(QStringLiteral("QLabel { color: white; }"));
    // An empty spacer at the top; resizeEvent gives it its height.
    gap_ = new QWidget(this);
    avatarHolder_ = new QWidget(this);
    avatarHolder_->setFixedSize(96, 96);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("gcall-group-name"));
    name_->setAlignment(Qt::AlignCenter);
    name_->setWordWrap(true);
    name_->setFont(uiFont(22, 600));
    // Room for two lines and a little slack, so a long wrapped name cannot push the rest of the
    // column down.
    name_->setMaximumHeight(QFontMetrics(name_->font()).lineSpacing() * 2 + 4);
    invite_ = new QLabel(this);
    invite_->setObjectName(QStringLiteral("gcall-invite"));
    invite_->setAlignment(Qt::AlignCenter);
    invite_->setFont(uiFont(15));
    invite_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200);"));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("gcall-ring-count"));
    count_->setAlignment(Qt::AlignCenter);
    count_->setFont(uiFont(13));
    count_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,170);"));
    faces_ = new FaceRow(this);

    using Tone = RoundCallButton::Tone;
    decline_ = new RoundCallButton("gcall-decline", CallGlyph::hangup, QString(), Tone::red, this);
    accept_ = new RoundCallButton("gcall-accept", CallGlyph::handset, QString(), Tone::green, this);
    connect(decline_, &QAbstractButton::clicked, this, [this] {
        // Declining is started and left to itself, while accepting goes through run_, so that its
        // failure text reaches the user.
        if (service_) im_async::spawn(service_->decline());
    });
    connect(accept_, &QAbstractButton::clicked, this, [this] {
        if (service_ && run_) run_(service_->accept());
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(decline_);
    buttons->addStretch(1);
    buttons->addWidget(accept_);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 40);
    column->setSpacing(10);
    column->addWidget(gap_);
    column->addWidget(avatarHolder_, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(name_);
    column->addWidget(invite_);
    column->addSpacing(8);
    column->addWidget(count_);
    column->addWidget(faces_);
    column->addStretch(1);
    column->addLayout(buttons);
    // Must come last, since it writes to the labels, faces and buttons made above.
    refresh();
}

QString GcallIncoming::inviteText() const {
    if (!service_) return {};
    const GcallService& s = *service_;
    // A rejoin is tested first, as its text names no inviter. Otherwise the inviter's id stands in
    // for an empty name.
    if (s.rejoin) return t("gcall.rejoin");
    const QString who = s.fromName.isEmpty() ? s.from : s.fromName;
    return t(s.video() ? "gcall.incoming.video" : "gcall.incoming.voice", {{"name", who}});
}

QString GcallIncoming::countText() const {
    if (!service_) return {};
    const GcallService& s = *service_;
    // A count below 1 falls back to the number of listed peers: 0 with three peers gives 3, while
    // 8 stays 8 even though at most five faces are drawn. If both are zero the text is empty, and
    // refresh() hides the line.
    const int n = s.ringCount >= 1 ? s.ringCount : int(s.ringPeers.size());
    return n > 0 ? t("gcall.incoming.count", {{"n", n}}) : QString();
}

QStringList GcallIncoming::faces() const {
    QStringList out;
    for (const auto& f : faces_->faces()) out << f.uid;
    return out;
}

void GcallIncoming::refresh() {
    if (!service_) return;
    const GcallService& s = *service_;
    const QString groupName = s.groupName.isEmpty() ? s.groupID : s.groupName;
    // The avatar is rebuilt only when the group's id, shown name or face differs from last time,
    // since refresh() also runs for changes that do not touch them.
    const QString key = s.groupID + QLatin1Char('|') + groupName + QLatin1Char('|') + s.groupFace.value_or(QString());
    if (key != avatarKey_) {
        avatarKey_ = key;
        delete avatar_;
        avatar_ = new Avatar(s.groupID, groupName, s.groupFace, 96, avatarHolder_);
        // A child added to a parent that is already visible stays hidden until it is shown.
        avatar_->show();
    }
    name_->setText(groupName);
    invite_->setText(inviteText());
    const QString count = countText();
    count_->setText(count);
    count_->setVisible(!count.isEmpty());
    std::vector<FaceRow::Face> faces;
    for (const QString& uid : s.ringPeers.mid(0, kMaxFaces)) {
        const auto who = s.whoIs(uid);
        faces.push_back({uid, who.name, who.face.value_or(QString())});
    }
    // Reads faces before the next line moves them away. The row also hides when there is no count
    // line above it.
    faces_->setVisible(!count.isEmpty() && !faces.empty());
    faces_->set(std::move(faces));
    decline_->setLabel(t(s.rejoin ? "gcall.action.hangup" : "gcall.action.decline"));
    accept_->setLabel(t(s.rejoin ? "gcall.banner.join" : "gcall.action.accept"));
    accept_->setGlyph(s.video() ? CallGlyph::camera : CallGlyph::handset);
    update();
}

void GcallIncoming::resizeEvent(QResizeEvent* e) {
    // Multiplied before dividing, as 12 / 100 alone would be 0 in integers. A height of 800 gives
    // 96.
    gap_->setFixedHeight(height() * 12 / 100);
    QWidget::resizeEvent(e);
}

void GcallIncoming::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x16, 0x18, 0x1d));
}

}  // namespace fenk::ui::gcalls

#include "moc_gcall_incoming.cpp"
