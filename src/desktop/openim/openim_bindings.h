#pragma once
// The IM core's C functions, one method each, named exactly like the C
// function. Each is looked up by name in the core library the first time it is
// called; a failed lookup throws and is tried again at the next call, so the
// other functions keep working.
#include <QFunctionPointer>

#include <array>
#include <functional>

#include "desktop/openim/openim_error.h"
#include "im_gen/im_core_functions.h"

namespace fenk {

class OpenIMBindings {
public:
    using Lookup = std::function<QFunctionPointer(const char* name)>;

    // Looks nothing up yet.
    explicit OpenIMBindings(Lookup lookup) : lookup_(std::move(lookup)) {}

#define FENK_IM_BIND(kind, ret, name, params, names)          \
    ret name params {                                         \
        return resolve<ret(*) params>(Fn::name, #name) names; \
    }
    FENK_IM_CORE_FUNCTIONS(FENK_IM_BIND)
#undef FENK_IM_BIND

private:
    enum class Fn {
#define FENK_IM_ENUM(kind, ret, name, params, names) name,
        FENK_IM_CORE_FUNCTIONS(FENK_IM_ENUM)
#undef FENK_IM_ENUM
            Count
    };

    template <typename F>
    F resolve(Fn fn, const char* name) {
        QFunctionPointer& slot = slots_[static_cast<size_t>(fn)];
        if (!slot) slot = lookup_(name);
        if (!slot) throw NativeAccessError(std::string("IM core function not found: ") + name);
        return reinterpret_cast<F>(slot);
    }

    Lookup lookup_;
    std::array<QFunctionPointer, static_cast<size_t>(Fn::Count)> slots_{};
};

}  // namespace fenk
