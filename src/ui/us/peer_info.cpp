#include "ui/us/peer_info.h"

#include "api/reply_reader.h"
#include "im/session/im.h"

#include <QHash>
#include <QPointer>

namespace fenk::ui::us::peer_info {
namespace {

QHash<QString, PeerFace>& known() {
    static QHash<QString, PeerFace> cache;
    return cache;
}

}  // namespace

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
        out.name = !remark.isEmpty() ? remark
                   : !found.empty() ? QString::fromStdString(found.front().nickname())
                                    : QString();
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

}  // namespace fenk::ui::us::peer_info
