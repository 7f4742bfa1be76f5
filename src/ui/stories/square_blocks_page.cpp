/*
 * Loads the users blocked on the square, paints them as rows and drops a row once its unblock
 * request has succeeded. The page owns the data in blocks_; the list widget keeps no copy and
 * reads it when painting and on clicks, so a change to blocks_ needs updateGeometry() and update()
 * on the list. Outside work goes through the Env functions, and the page's coroutines hold a
 * QPointer because it can be destroyed while they wait.
 */
#include "ui/stories/square_blocks_page.h"

#include "feed/story_requests.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/feed/feed_spinner.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace fenk::ui::stories {

namespace {
constexpr int kBlocksHintH = 40, kBlocksRowH = 60, kBlocksPad = 16, kBlocksFace = 40;
}  // namespace

class BlocksList : public QWidget {
public:
    explicit BlocksList(SquareBlocksPage* page) : QWidget(page), page_(page) {
        setObjectName(QStringLiteral("square-blocks-list"));
        avatars_ = std::make_unique<AvatarPainter>([this] { update(); });
    }
    // Zero both while loading and for an empty list; paintEvent tells the two apart through
    // blocks_ itself.
    int rows() const { return page_->blocks_ ? int(page_->blocks_->size()) : 0; }
    // At least one row is reserved so the empty text has room: no users give 40 + 60 = 100 px,
    // three give 220.
    QSize sizeHint() const override { return {320, kBlocksHintH + std::max(1, rows()) * kBlocksRowH}; }
    // Painting, clicks and unblockRect() share this rectangle, so the spot drawn is the spot that
    // reacts. In a list 320 px wide, row 1 has its button at x 220, y 40 + 60 + 15 = 115.
    QRect buttonRect(int row) const {
        return {width() - kBlocksPad - 84, kBlocksHintH + row * kBlocksRowH + (kBlocksRowH - 30) / 2, 84, 30};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Tg& tg = TgX::tg(this);
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(tg.textMuted);
        p.drawText(QRect(kBlocksPad, 0, width() - 2 * kBlocksPad, kBlocksHintH), Qt::AlignVCenter | Qt::TextWordWrap,
                   i18n::t(QStringLiteral("square.blocksHint")));
        if (!page_->blocks_) return;
        if (page_->blocks_->isEmpty()) {
            f.setPixelSize(15);
            p.setFont(f);
            p.drawText(QRect(0, kBlocksHintH, width(), kBlocksRowH), Qt::AlignCenter, i18n::t(QStringLiteral("square.noBlocks")));
            return;
        }
        for (int i = 0; i < rows(); ++i) {
            const QString user = (*page_->blocks_)[i].user;
            const int top = kBlocksHintH + i * kBlocksRowH;
            // The lookup is optional; without it, or when it yields an empty name, the id is
            // shown.
            const QString name = page_->env_.nameOf ? page_->env_.nameOf(user) : user;
            avatars_->paint(p, QRect(kBlocksPad, top + (kBlocksRowH - kBlocksFace) / 2, kBlocksFace, kBlocksFace), user, name,
                            page_->env_.faceOf ? page_->env_.faceOf(user) : QString());
            f.setPixelSize(16);
            p.setFont(f);
            p.setPen(tg.textMain);
            const QRect btn = buttonRect(i);
            // Starts 12 px after the face and ends 8 px before the button; longer names are
            // elided.
            const QRect text(kBlocksPad + kBlocksFace + 12, top, btn.left() - kBlocksPad - kBlocksFace - 20, kBlocksRowH);
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(name.isEmpty() ? user : name, Qt::ElideRight, text.width()));
            f.setPixelSize(14);
            p.setFont(f);
            p.setPen(tg.accent);
            p.drawText(btn, Qt::AlignCenter, i18n::t(QStringLiteral("square.unblock")));
            p.setPen(QPen(tg.line, 0.5));
            p.drawLine(QPointF(kBlocksPad + kBlocksFace + 12, top + kBlocksRowH - 0.5), QPointF(width(), top + kBlocksRowH - 0.5));
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Returns at the first hit, since unblock() can replace the list this loop is indexing.
        for (int i = 0; i < rows(); ++i)
            if (buttonRect(i).contains(e->position().toPoint()))
                return detach(page_->unblock((*page_->blocks_)[i].user), "square unblock");
    }

private:
    SquareBlocksPage* page_;
    std::unique_ptr<AvatarPainter> avatars_;
};

SquareBlocksPage::Env SquareBlocksPage::standardEnv() {
    Env env;
    env.load = [] { return fenk::stories::requests::squareBlocks(ui::chats::im().biz()); };
    env.unblock = [](QString user) -> QCoro::Task<> {
        auto job = fenk::stories::requests::squareUnblock(ui::chats::im().biz(), user);
        co_await std::move(job);
    };
    env.nameOf = [](const QString& u) { return fenk::moments::Moments::I().nameOf(u); };
    env.faceOf = [](const QString& u) { return fenk::moments::Moments::I().faceOf(u); };
    env.ensurePeople = [](QStringList users) -> QCoro::Task<> {
        fenk::moments::Moments::I().ensurePeople(users);
        co_return;
    };
    return env;
}

SquareBlocksPage::SquareBlocksPage(Env env, QWidget* parent)
    : Page(i18n::t(QStringLiteral("square.blocksTitle")), QStringLiteral("bg"), parent), env_(std::move(env)) {
    setObjectName(QStringLiteral("square-blocks"));
    list_ = new BlocksList(this);
    auto* scroll = new QScrollArea(body());
    scroll->setWidget(list_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    spinner_ = new ui::feed::FeedSpinner(28, TgX::tg(this).textMuted, 3, body());
    bodyLayout()->addWidget(spinner_, 0, Qt::AlignCenter);
    bodyLayout()->addWidget(scroll, 1);
    scroll->hide();
    // Comes last because load() uses spinner_, list_ and the scroll area around it, and may run to
    // its end at once if env_.load has its result at hand.
    detach(load(), "square blocks");
}

SquareBlocksPage::~SquareBlocksPage() = default;

QRect SquareBlocksPage::unblockRect(int row) const {
    return static_cast<BlocksList*>(list_)->buttonRect(row);
}

QCoro::Task<> SquareBlocksPage::load() {
    QPointer<SquareBlocksPage> self(this);
    QList<fenk::stories::SquareBlock> got;
    try {
        auto loading = env_.load();
        got = co_await std::move(loading);
        QStringList users;
        for (const auto& b : got) users << b.user;
        // The page may have gone during the wait, and env_ with it, so self is tested before the
        // member is read.
        if (self && env_.ensurePeople && !users.isEmpty()) {
            auto people = env_.ensurePeople(users);
            co_await std::move(people);
        }
    } catch (const std::exception& e) {
        // Also reached when ensurePeople throws, in which case the users already fetched are
        // dropped too.
        got.clear();
        if (self) common::toast(this, common::errText(e));
    }
    if (!self) co_return;
    // Set after a failure too: a present but empty list is what makes the widget paint the empty
    // text.
    blocks_ = got;
    spinner_->hide();
    // setWidget() moved the list into the scroll area's viewport, so two parents up is the scroll
    // area the constructor hid.
    list_->parentWidget()->parentWidget()->show();
    list_->updateGeometry();
    list_->update();
}

QCoro::Task<> SquareBlocksPage::unblock(QString user) {
    QPointer<SquareBlocksPage> self(this);
    try {
        auto job = env_.unblock(user);
        co_await std::move(job);
        if (!self) co_return;
        if (blocks_) {
            // Filters the list as it stands after the wait, by user id and not by row number, so
            // two unblocks running at once each remove their own user.
            QList<fenk::stories::SquareBlock> next;
            for (const auto& b : *blocks_)
                if (b.user != user) next << b;
            blocks_ = next;
        }
        list_->updateGeometry();
        list_->update();
        common::toast(this, i18n::t(QStringLiteral("square.unblocked")));
    } catch (const std::exception& e) {
        if (self) common::toast(this, common::errText(e));
    }
}

}  // namespace fenk::ui::stories

#include "moc_square_blocks_page.cpp"
