// The exported C functions: every one the app can call, by the names and
// shapes of the generated list. Each copies its arguments (the caller frees
// them when the call returns) into a JSON record and hands it to the core.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "imcore/core.h"
#include "imcore/export_macro.h"

namespace fenk::imcore {
namespace {

// "(callback, operationID, userID)" -> {"callback", "operationID", "userID"}
std::vector<std::string> splitNames(const char* list) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = list; *p; ++p) {
        if (*p == '(' || *p == ' ') continue;
        if (*p == ',' || *p == ')') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(*p);
        }
    }
    return out;
}

template <typename T>
Json toJson(T v) {
    if constexpr (std::is_same_v<T, const char*>)
        return v ? Json(std::string(v)) : Json();
    else if constexpr (std::is_pointer_v<T>)
        return Json(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v)));
    else
        return Json(v);
}

// Builds the argument record of one call.
class Entry {
public:
    Entry(const char* name, const char* names) : name_(name), names_(splitNames(names)) {}

    template <typename... A>
    Json pack(A... a) const {
        Json args = Json::object();
        size_t i = 0;
        ((args[i < names_.size() ? names_[i] : "arg" + std::to_string(i)] = toJson(a), ++i), ...);
        return args;
    }

    template <typename... A>
    void async(FenkImBaseCallback cb, const char* op, A... a) const {
        Core::I().async(name_, pack(cb, op, a...), cb, op);
    }
    template <typename... A>
    void send(FenkImSendCallback cb, const char* op, A... a) const {
        Core::I().send(name_, pack(cb, op, a...), cb, op);
    }
    template <typename... A>
    char* sync(A... a) const {
        return Core::I().sync(name_, pack(a...));
    }
    long long sync_int(const char* op) const { return Core::I().syncInt(name_, pack(op)); }
    unsigned char init(FenkImListenerCallback listener, const char* op, const char* config) const {
        return Core::I().init(name_, pack(listener, op, config), listener);
    }
    void uninit(const char* op) const { Core::I().uninit(name_, pack(op)); }
    void setter(FenkImListenerCallback listener) const {
        Core::I().setter(name_, pack(listener), listener);
    }
    void upload(FenkImBaseCallback cb, const char* op, const char* request,
                FenkImListenerCallback progress) const {
        Core::I().upload(name_, pack(cb, op, request, progress), cb, op, progress);
    }

private:
    const char* name_;
    std::vector<std::string> names_;
};

}  // namespace
}  // namespace fenk::imcore

#define FENK_IMCORE_DEFINE(kind, ret, name, params, names)     \
    extern "C" FENK_IMCORE_EXPORT ret name params {            \
        static const fenk::imcore::Entry entry(#name, #names); \
        return entry.kind names;                               \
    }
FENK_IM_CORE_FUNCTIONS(FENK_IMCORE_DEFINE)
#undef FENK_IMCORE_DEFINE
