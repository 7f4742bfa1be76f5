/*
 * Builds the part of a profile about one person's moments: a painted row that opens the album and,
 * for a friend, a tags row and two switches. Two flows feed it. The constructor asks the server
 * once for the person's posts, and the reply fills the pictures and text that the painted row
 * reads from its owner at each paint. The friend rows mirror the shared store instead: its
 * watchers call refresh, and a click sends a changed copy of the settings without moving the
 * switch itself.
 */
#include "ui/moments/profile_moments.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "api/biz_api.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/moments/moment_images.h"
#include "ui/moments/moments_pages.h"
#include "ui/moments/post_list.h"
#include "ui/moments/settings_pages.h"
#include "ui/settings/page_rows.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"

namespace fenk::ui::moments {

using fenk::moments::MomentSettings;
using fenk::moments::Moments;
using settings::RowEnd;
using settings::SettingRow;

namespace {
// "Moments" with the latest two pictures at the right, or the latest text.
class AlbumRowView : public QWidget {
public:
    // Reads the owner at paint time, so new pictures or text need only an update() here. The owner
    // is also the parent and destroys this row as its child.
    AlbumRowView(const ProfileMoments& owner, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), owner_(owner), onTap_(std::move(onTap)) {
        setObjectName("profileMomentsRow");
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(60);
        images_ = new MomentImages([this] { update(); }, this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Tg& tg = TgX::tg(this);
        QFont f = font();
        f.setPixelSize(15);
        p.setFont(f);
        p.setPen(tg.textMain);
        int right = width() - 16 - 10;
        p.setPen(QPen(tg.textMuted, 1.6));
        p.drawLine(QPointF(right + 2, height() / 2.0 - 5), QPointF(right + 7, height() / 2.0));
        p.drawLine(QPointF(right + 7, height() / 2.0), QPointF(right + 2, height() / 2.0 + 5));
        // Runs backwards so that the first picture ends up leftmost. In a row 400 wide, right
        // starts at 374, with the arrow drawn beyond it; picture 1 lands at 326 and picture 0 at
        // 278. The title then gets 278 - 24 = 254 pixels from x 16 and ends at 270, eight short of
        // the pictures.
        for (int i = int(owner_.thumbs().size()) - 1; i >= 0; --i) {
            right -= 44 + 4;
            images_->paint(p, QRect(right, (height() - 44) / 2, 44, 44), owner_.thumbs()[i], tg.line, tg.textMuted, 2);
        }
        p.setPen(tg.textMain);
        const QString title = i18n::t("components.tabBar.moments");
        const bool sub = owner_.thumbs().isEmpty() && !owner_.latestText().isEmpty();
        p.drawText(QRect(16, sub ? 10 : 0, right - 24, sub ? 20 : height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        if (sub) {
            f.setPixelSize(13);
            p.setFont(f);
            p.setPen(tg.textMuted);
            p.drawText(QRect(16, 32, right - 24, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(f).elidedText(owner_.latestText(), Qt::ElideRight, right - 24));
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A press that is dragged off the row before release opens nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    const ProfileMoments& owner_;
    std::function<void()> onTap_;
    MomentImages* images_;
};
}  // namespace

ProfileMoments::ProfileMoments(QString userID, bool isFriend, QWidget* parent)
    : QWidget(parent), userID_(std::move(userID)) {
    setObjectName("profileMoments");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    album_ = new AlbumRowView(*this, [this] { openAlbum(this, userID_); }, this);
    col->addWidget(album_);
    // For anyone else the three row pointers stay null and no store watcher is set.
    if (isFriend) {
        tags_ = new SettingRow("profileTags", i18n::t("momentSettings.tags"), {.icon = settings::SettingsIcon::textLines});
        connect(tags_, &QAbstractButton::clicked, this, [this] { chooseTags(QPointer<QWidget>(this), userID_); });
        hideFrom_ = new SettingRow("profileHideFrom", i18n::t("momentSettings.hideFromMe"),
                                   {.end = RowEnd::toggle, .icon = settings::SettingsIcon::eye});
        hideThem_ = new SettingRow("profileHideThem", i18n::t("momentSettings.hideThem"),
                                   {.end = RowEnd::toggle, .icon = settings::SettingsIcon::block});
        for (auto* row : {hideFrom_, hideThem_}) {
            row->setCheckable(true);
            // Qt flips a checkable button before it emits clicked, so on is the state the user
            // asks for.
            connect(row, &QAbstractButton::clicked, this, [this, row](bool on) {
                row->setChecked(!on);  // follows the store, which changes with the reply
                toggle(row == hideFrom_, on);
            });
        }
        col->addWidget(tags_);
        col->addWidget(hideFrom_);
        col->addWidget(hideThem_);
        Moments::I().tags.watch(this, [this](const QList<fenk::moments::MomentTag>&) { refresh(); });
        Moments::I().settings.watch(this, [this](const MomentSettings&) { refresh(); });
        Moments::I().loadSettings();
        if (Moments::I().tags.get().isEmpty()) Moments::I().loadTags();
    }
    refresh();
    // The lambda captures nothing and takes its data as parameters, which live in the coroutine
    // frame. The lambda object itself is gone after this statement, so a capture would dangle once
    // the request suspends.
    [](QPointer<ProfileMoments> self, QString id) -> QCoro::Task<> {
        try {
            auto job = chats::im().biz().momentsOf(id, std::nullopt, 10);
            const Json reply = co_await job;
            if (!self) co_return;
            const auto page = readPostPage(reply);
            // Takes the first two non-empty covers across the posts, in reply order, so both can
            // come from one post.
            for (const auto& post : page.posts)
                for (const auto& m : post.media)
                    if (!m.cover().isEmpty() && self->thumbs_.size() < 2) self->thumbs_ << m.cover();
            if (!page.posts.isEmpty()) self->latest_ = page.posts.first().text;
            self->album_->update();
            emit self->loaded();
        } catch (...) {
            // The section stays as it started.
        }
    }(this, userID_);
}

void ProfileMoments::refresh() {
    // A null tags_ means the friend rows were not made, the two switches included.
    if (!tags_) return;
    QStringList names;
    for (const auto& t : fenk::moments::tagsOf(Moments::I().tags.get(), userID_)) names << t.name;
    tags_->setSubtitle(names.isEmpty() ? i18n::t("userProfile.notSet") : names.join(i18n::t("im.moments.listSep")));
    const MomentSettings& s = Moments::I().settings.get();
    hideFrom_->setChecked(s.hideFrom.contains(userID_));
    hideThem_->setChecked(s.hideThem.contains(userID_));
}

// Works on a copy of the settings and leaves the switches alone; they move when the store reports
// the change. Removing the id first prevents duplicates: with [a, b] and id b, on gives [a, b] and
// off gives [a].
void ProfileMoments::toggle(bool hideFrom, bool on) {
    [](QPointer<ProfileMoments> self, QString id, bool hideFrom, bool on) -> QCoro::Task<> {
        MomentSettings next = Moments::I().settings.get();
        QStringList& list = hideFrom ? next.hideFrom : next.hideThem;
        list.removeAll(id);
        if (on) list << id;
        try {
            auto saving = Moments::I().saveSettings(next);
            co_await std::move(saving);
        } catch (...) {
            if (self) common::toast(self, common::errText(std::current_exception()));
        }
    }(this, userID_, hideFrom, on);
}

}  // namespace fenk::ui::moments

#include "moc_profile_moments.cpp"
