#pragma once
// What the group-call service needs of the signed-in account, made anew at
// every IM login, and the one device-wide preference it keeps.
#include "gcalls/gcall_api.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace fenk::gcalls {

class RelayEngine;

struct FaceName {
    std::optional<QString> face{};
    QString name{};
};

struct GcallDeps {
    std::shared_ptr<GcallApi> api{};
    std::function<QString()> me{};
    std::function<QCoro::Task<FaceName>(QString uid)> userOf{};
    std::function<QCoro::Task<FaceName>(QString gid)> groupOf{};
    std::function<void(QString uid)> alert{};
    std::function<void()> stopAlert{};
    std::function<bool()> inCall{};
    RelayEngine* rtc = nullptr;
    std::function<int()> lostSeconds{};
};

// "gcall.mine": the call this device joined and has not left.
struct GcallPrefsMine {
    static std::optional<QString> read();
    static void write(const std::optional<QString>& callID);
};

}  // namespace fenk::gcalls
