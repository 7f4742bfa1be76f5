/*
 * Draws the profile header and routes its clicks to three callbacks. setData() throws away the old
 * content widget and builds a new one, so no child pointer is kept besides content_. Children that
 * should not react themselves are transparent to the mouse, which lets a click on the texts reach
 * mouseReleaseEvent() and open the profile. The buttons handle their own clicks, and a callback
 * left empty makes its click do nothing.
 */
#include "ui/me/me_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "services/i18n.h"
#include "ui/settings/settings_icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::me {
namespace {

using settings::SettingsIcon;

// A round 38 px button holding one icon on the fill colour.
class MeHeaderButton : public QToolButton {
public:
    // The size is 38 for the QR and edit buttons and 24 for the camera badge. WA_Hover makes Qt
    // repaint on enter and leave, which the darker hover fill in paintEvent() relies on.
    MeHeaderButton(const QString& key, SettingsIcon icon, const QString& tip, int size)
        : icon_(icon), size_(size) {
        setObjectName(key);
        setToolTip(tip);
        setAccessibleName(tip);
        setFixedSize(size, size);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // Colours are looked up at paint time, so a repaint is enough to follow a theme change.
        themes().changed.watch(this, [this](const quint64&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Tg& tg = TgX::tg(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = icon_ == SettingsIcon::camera ? tg.accent : tg.fill;
        if (underMouse()) fill = fill.darker(108);
        // The camera badge gets a ring in the background colour, which sets it off from the avatar
        // it overlaps.
        p.setPen(icon_ == SettingsIcon::camera ? QPen(tg.bg, 2) : Qt::NoPen);
        p.setBrush(fill);
        // Drawn 1 px inside the widget because half of the 2 px ring falls outside the ellipse and
        // would be clipped at the edge.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        // Scales the margin with the button: at 38 px it is 9.88 on each side, leaving an icon of
        // 18.24 px; at 24 px it is 6.24, leaving 11.52.
        const qreal inset = size_ * 0.26;
        settings::paintSettingsIcon(p, icon_, QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                                    icon_ == SettingsIcon::camera ? tg.onAccent : tg.textMain);
    }

private:
    SettingsIcon icon_;
    int size_;
};

}  // namespace

MeHeader::MeHeader(MeHeaderActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName("me-header");
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 16, 16);
    row->setSpacing(0);
    // Builds empty content at once, so content_ is set from here on. The layout must exist by now,
    // as setData() adds to it.
    setData(MeHeaderData{});
}

void MeHeader::setData(const MeHeaderData& data) {
    data_ = data;
    // Takes all the old labels and buttons with it, and their connections too. On the first call
    // the pointer is null, and deleting that does nothing.
    delete content_;
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    auto* avatarBox = new QWidget;
    // The box is 4 px larger than the 68 px avatar, so the 24 px camera placed at 48 ends at 72
    // and juts out over the avatar's corner.
    avatarBox->setFixedSize(72, 72);
    auto* avatar = new Avatar(data.userID, data.nickname, data.faceURL, 68, avatarBox);
    avatar->setObjectName("me-avatar");
    avatar->setToolTip(i18n::t("myProfile.changeAvatar"));
    avatar->move(0, 0);
    auto* camera = new MeHeaderButton("me-avatar-camera", SettingsIcon::camera,
                                      i18n::t("myProfile.changeAvatar"), 24);
    camera->setParent(avatarBox);
    camera->move(48, 48);
    connect(camera, &QToolButton::clicked, this, [this] {
        if (actions_.avatar) actions_.avatar();
    });
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An invisible button over the avatar's exact area takes its clicks, as the avatar itself lets
    // the mouse through.
    auto* avatarHit = new QToolButton(avatarBox);
    avatarHit->setObjectName("me-avatar-button");
    avatarHit->setToolTip(i18n::t("myProfile.changeAvatar"));
    avatarHit->setGeometry(0, 0, 68, 68);
    avatarHit->setStyleSheet("background: transparent; border: none;");
    avatarHit->setCursor(Qt::PointingHandCursor);
    connect(avatarHit, &QToolButton::clicked, this, [this] {
        if (actions_.avatar) actions_.avatar();
    });
    // avatarHit was created later and would lie above the camera where they overlap, from 48 to
    // 68, taking its hover and clicks there.
    camera->raise();
    row->addWidget(avatarBox);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addStretch();
    auto* name = new QLabel;
    name->setObjectName("me-nickname");
    name->setFont(uiFont(20, 700));
    // Cut to 220 px with the label's own font, so the font has to be set first. The tooltip keeps
    // the full nickname.
    name->setText(QFontMetrics(name->font()).elidedText(data.nickname, Qt::ElideRight, 220));
    name->setToolTip(data.nickname);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    if (data.uid > 0) {
        // Noto's digits are tabular by default.
        const QFont digits = uiFont(13);
        auto* uid = new UidText(data.uid, data.prettyUid, digits, TgX::tg(this).textMuted);
        uid->setObjectName("me-uid");
        uid->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(uid, 0, Qt::AlignLeft);
    }
    if (!data.accountLabel.isEmpty()) {
        auto* label = new QLabel(data.accountLabel);
        label->setObjectName("me-account-label");
        label->setProperty("role", "muted");
        label->setFont(uiFont(13));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    texts->addStretch();
    row->addLayout(texts, 1);

    auto* qr = new MeHeaderButton("me-qr", SettingsIcon::qrCode, i18n::t("me.qrScan"), 38);
    connect(qr, &QToolButton::clicked, this, [this] {
        if (actions_.qr) actions_.qr();
    });
    auto* edit = new MeHeaderButton("me-edit", SettingsIcon::edit, i18n::t("myProfile.title"), 38);
    connect(edit, &QToolButton::clicked, this, [this] {
        if (actions_.profile) actions_.profile();
    });
    row->addWidget(qr);
    row->addWidget(edit);
    // A child created under an already visible parent starts hidden, so content rebuilt later
    // needs this.
    content_->show();
}

// Acts on release and only inside the header, so a press can be called off by dragging out of it.
// Releases over content_ get here because a plain QWidget ignores mouse events and passes them to
// its parent.
void MeHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        actions_.profile)
        actions_.profile();
}

}  // namespace fenk::ui::me

#include "moc_me_header.cpp"
