/*
 * Shows a user's public pairs as tappable lines. The constructor hides the widget and starts
 * load(), which awaits the given fetch and hands the answer to fill(). That builds the lines,
 * shows the widget if there are any, and asks the people store for the peers. When the store
 * ticks, the labels are rewritten from the properties that fill() left on them.
 */
#include "ui/profile/public_pairs_row.h"

#include "im/moments/moments_store.h"
#include "im/pairs/pairs.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/list_page.h"
#include "ui/kit/lifetime.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace fenk::ui::profile {

PublicPairsRow::PublicPairsRow(QString userID, Fetch fetch, QWidget* parent)
    : QWidget(parent), userID_(std::move(userID)), lines_(new QVBoxLayout(this)) {
    setObjectName("publicPairs");
    lines_->setContentsMargins(0, 6, 0, 0);
    lines_->setSpacing(2);
    hide();
    launch(this, load(std::move(fetch)));
    // Names arrive later than the pairs: relabel when they do.
    moments::Moments::I().peopleTick.watch(this, [this](const int&) {
        for (auto* label : findChildren<QLabel*>())
            if (const QString peer = label->property("peer").toString(); !peer.isEmpty())
                label->setText(label->property("head").toString() + moments::Moments::I().nameOf(peer));
    });
}

QCoro::Task<> PublicPairsRow::load(Fetch fetch) {
    // Without a fetch the row simply stays hidden.
    if (!fetch) co_return;
    QList<api::PublicPair> pairs;
    try {
        // ViewClosed is rethrown so that the catch-all swallows only failures of the fetch.
        pairs = co_await guard(this, fetch(userID_));
    } catch (const ViewClosed&) {
        throw;
    } catch (...) {
        co_return;  // a profile without its pairs line is still a profile
    }
    fill(pairs);
}

// Appends without clearing older lines, which fits its single call from load().
void PublicPairsRow::fill(const QList<api::PublicPair>& list) {
    QStringList peers;
    for (const api::PublicPair& p : list) {
        const QString peer = p.peer;
        auto* tap = new contacts::TapArea([this, peer] { chats::openScreen(this, chats::Screen::userProfile, peer); }, this);
        tap->setObjectName("publicPair-" + peer);
        auto* row = new QHBoxLayout(tap);
        row->setContentsMargins(0, 0, 0, 0);
        const QString head = pairs::pairEmoji(p.kind) + " " + pairs::pairKindName(p.kind) + " \u00B7 ";
        auto* label = new QLabel(head + moments::Moments::I().nameOf(peer), tap);
        label->setProperty("peer", peer);
        // The fixed part of the text is kept apart, so a later relabel only has to add the name.
        label->setProperty("head", head);
        label->setAlignment(Qt::AlignHCenter);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, pairs::pairTint(p.kind));
        label->setPalette(pal);
        row->addWidget(label, 1);
        lines_->addWidget(tap);
        peers << peer;
    }
    shown_ = int(list.size());
    setVisible(shown_ > 0);
    // Asked last, when the labels exist for the tick to find.
    moments::Moments::I().ensurePeople(peers);
}

}  // namespace fenk::ui::profile

#include "moc_public_pairs_row.cpp"
