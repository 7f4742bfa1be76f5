#include "ui/moments/visibility_page.h"

#include "feed/square_state.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "im/moments/moments_store.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "ui/moments/friend_picker.h"
#include "ui/widgets/common.h"

namespace fenk::ui::moments {

using fenk::moments::Moments;

namespace {
struct Mode {
    const char* mode;
    const char* title;
    const char* hint;
};
constexpr Mode kModes[] = {
    {"square", "im.moments.square", "im.moments.squareHint"},
    {"public", "im.moments.public", "im.moments.publicHint"},
    {"private", "im.moments.private", "im.moments.privateHint"},
    {"include", "im.moments.includeTitle", "im.moments.includeHint"},
    {"exclude", "im.moments.excludeTitle", "im.moments.excludeHint"},
};
QString visibleNames(const QStringList& ids) {
    QStringList out;
    for (const auto& id : ids) out << Moments::I().nameOf(id);
    return out.join(i18n::t("im.moments.listSep"));
}
}  // namespace

VisibilityPage::VisibilityPage(fenk::moments::MomentVisibility initial, QWidget* parent)
    : Page(i18n::t("momentCompose.whoCanSee"), "grouped", parent), v_(std::move(initial)) {
    setObjectName("momentsVisibilityPage");
    done_ = new QPushButton(i18n::t("common.done"));
    done_->setObjectName("visibilityDone");
    connect(done_, &QPushButton::clicked, this, [this] {
        if (v_.complete()) finish(v_);
    });
    addBarAction(done_);
    auto* scroll = new QScrollArea(body());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    rows_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(16, 12, 16, 12);
    scroll->setWidget(rows_);
    bodyLayout()->addWidget(scroll);
    Moments::I().tags.watch(this, [this](const QList<fenk::moments::MomentTag>&) { rebuild(); });
    Moments::I().peopleTick.watch(this, [this](int) { rebuild(); });
    rebuild();
}

QCoro::Task<> VisibilityPage::pick(QString mode) {
    QPointer<VisibilityPage> self(this);
    if (mode == QLatin1String("square") && mode != v_.mode) {
        // Known to be off or banned: the square cannot be chosen.
        if (!fenk::square::mayPostToSquare()) {
            common::toast(this, i18n::t("square.cannotPost"));
            rebuild();
            co_return;
        }
        // The square is public: warn once per device.
        if (fenk::square::squareNeedsWarning()) {
            auto asking = common::confirm(this, i18n::t("im.moments.square"),
                                          {.body = i18n::t("square.warn"), .ok = i18n::t("common.ok")});
            const bool ok = co_await asking;
            if (!self) co_return;
            if (!ok) {
                rebuild();
                co_return;
            }
            fenk::square::squareWarned();
        }
    }
    fenk::square::rememberSquare(QStringLiteral("moment"), mode == QLatin1String("square"));
    v_.mode = mode;
    rebuild();
}

void VisibilityPage::rebuild() {
    while (auto* item = rowsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Mode& m : kModes) {
        auto* radio = new QRadioButton(i18n::t(m.title) + QStringLiteral("\n") + i18n::t(m.hint));
        radio->setObjectName(QStringLiteral("vis-") + m.mode);
        radio->setChecked(v_.mode == QLatin1String(m.mode));
        connect(radio, &QRadioButton::clicked, this, [this, mode = QString(m.mode)] {
            QMetaObject::invokeMethod(this, [this, mode] { pick(mode); }, Qt::QueuedConnection);
        });
        rowsLayout_->addWidget(radio);
        if (!radio->isChecked() || !v_.restricted()) continue;
        auto* panel = new QWidget;
        auto* col = new QVBoxLayout(panel);
        col->setContentsMargins(40, 0, 0, 8);
        auto* caption = new QLabel(i18n::t("app.moments.composePage.pickFromTags"));
        caption->setProperty("role", "muted");
        col->addWidget(caption);
        const auto& tags = Moments::I().tags.get();
        if (tags.isEmpty()) col->addWidget(new QLabel(i18n::t("app.moments.composePage.noTags")));
        for (const auto& tag : tags) {
            auto* check = new QCheckBox(tag.name + QStringLiteral("\n") + visibleNames(tag.members));
            check->setObjectName(QStringLiteral("tag-") + tag.id);
            check->setChecked(v_.tags.contains(tag.id));
            connect(check, &QCheckBox::toggled, this, [this, id = tag.id](bool on) {
                v_.tags.removeAll(id);
                if (on) v_.tags << id;
                // Not from inside the box's own signal: the rows are rebuilt.
                QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
            });
            col->addWidget(check);
        }
        auto* friends = new QPushButton(i18n::t("momentCompose.pickFromFriends") +
                                        (v_.users.isEmpty() ? QString() : QStringLiteral("\n") + visibleNames(v_.users)));
        friends->setObjectName("visibilityFriends");
        // A choice row (title over the chosen names), not the accent action button.
        friends->setProperty("variant", "tonal");
        friends->setStyleSheet(QStringLiteral("text-align:left; padding:10px 16px; border-radius:12px; font-weight:400;"));
        connect(friends, &QPushButton::clicked, this, [this] {
            [](QPointer<VisibilityPage> self) -> QCoro::Task<> {
                auto picking = pickFriends(self, i18n::t("app.moments.composePage.pickFriends"), self->v_.users);
                const auto picked = co_await picking;
                if (!self || !picked) co_return;
                self->v_.users = *picked;
                self->rebuild();
            }(this);
        });
        col->addWidget(friends);
        rowsLayout_->addWidget(panel);
    }
    if (!v_.complete()) {
        auto* need = new QLabel(i18n::t("app.moments.composePage.needOne"));
        need->setObjectName("visibilityNeedOne");
        need->setProperty("role", "danger");
        rowsLayout_->addWidget(need);
    }
    rowsLayout_->addStretch(1);
    done_->setEnabled(v_.complete());
}

}  // namespace fenk::ui::moments

#include "moc_visibility_page.cpp"
