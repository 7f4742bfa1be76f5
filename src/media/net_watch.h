#pragma once
// The network state and the small policy on how much to fetch ahead. On the
// desktop the platform reports nothing special: the default state holds.
#include <QString>

#include <functional>
#include <optional>

namespace fenk::media {

struct NetState {
    bool wifi = true;
    bool metered = false;
    bool saver = false;
    bool lowPower = false;
    bool offline = false;
    bool operator==(const NetState&) const = default;
    QString toString() const;
};

class NetWatch {
public:
    using System = std::function<std::optional<NetState>()>;  // nullopt: the read failed
    static NetWatch& I();
    explicit NetWatch(System system = {});
    // Asks the platform again only when the last good read is 5 s old or more.
    NetState read();
    NetState current() const { return current_; }

private:
    System system_;
    NetState current_;
    std::optional<qint64> lastRead_;
};

struct NetPolicy {
    static qint64 headBytes(const NetState&, bool first) { return first ? 2'097'152 : 1'048'576; }
    static int browseAhead(const NetState&, bool slow) { return slow ? 3 : 5; }
};

}  // namespace fenk::media
