#pragma once
// What every generated dispatcher row is made of: the argument conversions
// (text, JSON, int, int64, real and the whole map) and the four ways of calling
// the core (async, send, sync, sync-int). The rows themselves are generated
// from tools/gen_dispatcher/im_rows.txt.
#include "desktop/openim/openim_native.h"
#include "engine/value.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace fenk::imchannel {

using Pending = QCoro::Task<Value>;
using ArgMap = Value;  // a map value; keys read by text
using ProgressFn = OpenIMNative::ProgressFn;

// An argument the row cannot convert; the channel reports it as "desktop".
class ArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Runs the row for manager.method, or gives nothing when no row has that key
// (exact, case-sensitive). progress receives the send rows' progress values.
std::optional<Pending> dispatchGenerated(OpenIMNative& native, const std::string& manager,
                                         const std::string& method, const ArgMap& args,
                                         const ProgressFn& progress);

// The argument map without "ManagerName", keys as text, in order.
Value withoutManager(const ArgMap& args);

// The next operation id of the login-status query: "sync-" + a process-wide counter.
std::string nextSyncOp();

namespace dispatch_frame {

using fenk::BaseCallback;
using fenk::SendCallback;

inline OpenIMBindings& bindings(OpenIMNative& native) {
    return native.bindings();
}

// Conversions. Absent or null entries give the empty value ("", 0, 0.0).
const char* asText(Arena& arena, const ArgMap& args, const char* key);
const char* asJson(Arena& arena, const ArgMap& args, const char* key);
int toInt(const ArgMap& args, const char* key);  // low 32 bits of the integer part
long long toInt64(const ArgMap& args, const char* key);
double toReal(const ArgMap& args, const char* key);
const char* wholeMap(Arena& arena, const ArgMap& args);

// The kinds. Sync and sync-int rows run the core now and complete on the next
// step; the others complete when the core reports.
Pending callAsync(OpenIMNative& native, OpenIMNative::AsyncInvoke invoke);
Pending callSend(OpenIMNative& native, ProgressFn progress, OpenIMNative::SendInvoke invoke);
Pending callSync(OpenIMNative& native, OpenIMNative::SyncInvoke invoke);
Pending callSyncInt([[maybe_unused]] OpenIMNative& native,
                    std::function<long long(const char* op)> invoke);

}  // namespace dispatch_frame
}  // namespace fenk::imchannel
