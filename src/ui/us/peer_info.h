#pragma once
// A pair peer's display name and face: at once from the one-to-one chat
// with them or from what was looked up before, or looked up through the IM
// core (friend remark, else public nickname). Looked-up answers are kept for
// the life of the process.
#include <qcoro/qcorotask.h>
#include <QString>

#include <optional>

namespace fenk {
class Im;
}

namespace fenk::ui::us {

struct PeerFace {
    QString name{}, face{};
    bool operator==(const PeerFace&) const = default;
};

namespace peer_info {
// The chat's show name and face, else the cached look-up; none when neither is known.
std::optional<PeerFace> now(Im& im, const QString& peer);
// now(), else the IM core's records (cached when they give a name); none on failure.
QCoro::Task<std::optional<PeerFace>> load(Im& im, QString peer);
// The shown name: the looked-up one, else the id itself.
QString nameOr(Im& im, const QString& peer);
void forgetForTests();
}  // namespace peer_info

}  // namespace fenk::ui::us
