/*
 * Answers who a peer is from three places in turn: the open conversations, a cache shared by the
 * whole process, and the IM core. now covers the first two without waiting; load adds the third
 * and fills the cache. PeerName ties this to one view, starting a look-up and calling the view
 * back when a late answer still fits its current peer.
 */
#include "ui/us/peer_info.h"

#include "api/reply_reader.h"
#include "im/session/im.h"
#include "ui/kit/lifetime.h"

#include <QHash>
#include <QPointer>

namespace fenk::ui::us {
namespace peer_info {
namespace {

QHash<QString, PeerFace>& known() {
    static QHash<QString, PeerFace> cache;
    return cache;
}

}  // namespace

// The conversations are asked before the cache, so a name changed in the chat wins over an older
// look-up. A chat without a show name is passed over and the cache still gets its turn.
std::optional<PeerFace> now(Im& im, const QString& peer) {
    for (const auto& c : im.conversations.get())
        if (c.conversationType() != 3 && QString::fromStdString(c.userID()) == peer && !c.showName().empty())
            return PeerFace{QString::fromStdString(c.showName()), QString::fromStdString(c.faceURL())};
    const auto it = known().constFind(peer);
    if (it != known().cend()) return *it;
    return std::nullopt;
}

QCoro::Task<std::optional<PeerFace>> load(Im& im, QString peer) {
    if (auto at = now(im, peer)) co_return at;
    if (peer.isEmpty()) co_return std::nullopt;
    QPointer<Im> alive(&im);
    try {
        const std::vector<std::string> ids{peer.toStdString()};
        auto users = im.client().userManager().getUsersInfo(ids);
        const auto found = co_await std::move(users);
        // The Im may be destroyed during either await, so it is checked after both before anything
        // else is done.
        if (!alive) co_return std::nullopt;
        QString remark;
        try {
            auto asking = im.client().friendshipManager().getFriendsInfo(ids, false);
            const Json list = co_await std::move(asking);
            if (!alive) co_return std::nullopt;
            if (list.is_array() && !list.empty()) {
                // Cores give the friend entry flat or under "friendInfo".
                const Json& nested = api::member(list.front(), "friendInfo");
                remark = api::str(nested.is_object() ? nested : list.front(), "remark");
            }
        } catch (...) {
            // No friend record: the public nickname names them.
        }
        PeerFace out;
        // A friend remark "Bo" wins over the nickname "Robert", while the face comes from the user
        // record in both cases.
        out.name = !remark.isEmpty() ? remark
                   : !found.empty() ? QString::fromStdString(found.front().nickname())
                                    : QString();
        // An answer without a name is not cached, so a later load asks the core again.
        if (out.name.isEmpty()) co_return std::nullopt;
        if (!found.empty()) out.face = QString::fromStdString(found.front().faceURL());
        known().insert(peer, out);
        co_return out;
    } catch (...) {
        co_return std::nullopt;
    }
}

QString nameOr(Im& im, const QString& peer) {
    const auto at = now(im, peer);
    return at ? at->name : peer;
}

void forgetForTests() {
    known().clear();
}

}  // namespace peer_info

// An answer that load has at once arrives while settled_ is still false, so build is not called
// before the owner has its pointer to this object. The view becomes the parent, and load relies on
// that when it casts parent() to a widget.
PeerName::PeerName(Im& im, QString peer, Build build, QWidget* view)
    : QObject(view), im_(&im), peer_(std::move(peer)), build_(std::move(build)) {
    load();
    settled_ = true;
}

// settled_ is lowered during load so that an answer known at once leads to one build, the one at
// the end, instead of two.
void PeerName::setPeer(QString peer) {
    if (peer == peer_) return;
    peer_ = std::move(peer);
    loaded_.reset();
    settled_ = false;
    load();
    settled_ = true;
    build();
}

// The conversations and cache are asked anew each time; loaded_ serves when they have nothing or
// the Im is gone.
std::optional<PeerFace> PeerName::resolved() const {
    if (im_)
        if (auto at = peer_info::now(*im_, peer_)) return at;
    return loaded_;
}

QString PeerName::name() const {
    const auto at = resolved();
    return at && !at->name.isEmpty() ? at->name : peer_;
}

QString PeerName::face() const {
    const auto at = resolved();
    return at ? at->face : QString();
}

void PeerName::build() {
    if (build_) build_(name(), face());
}

void PeerName::load() {
    if (!im_ || peer_.isEmpty()) return;
    const quint64 ask = ++asked_;
    launch(static_cast<QWidget*>(parent()), [](QPointer<PeerName> self, Im* im, QString peer, quint64 ask) -> QCoro::Task<> {
        auto loading = peer_info::load(*im, peer);
        // Both checks are needed. After going from A to B and back to A, only the count tells the
        // old answer for A from the new one. After a change to an empty peer, load returns before
        // counting, and only the comparison of ids drops the late answer.
        const std::optional<PeerFace> found = co_await std::move(loading);
        // The view went, the peer changed, or nothing was found: nothing changes.
        if (!self || self->asked_ != ask || self->peer_ != peer || !found) co_return;
        self->loaded_ = found;
        // An answer known at once is the caller's own first build, not a second one.
        if (self->settled_) self->build();
    }(QPointer<PeerName>(this), im_.data(), peer_, ask));
}

}  // namespace fenk::ui::us

#include "moc_peer_info.cpp"

