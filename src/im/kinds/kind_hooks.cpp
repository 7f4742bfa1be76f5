/*
 * Forwards questions about feature payloads to whatever readers are registered in one process-wide
 * KindHooks object. The text hooks go through callText and the yes/no hooks test their function in
 * place, so callers never need to check whether a feature is present.
 */
#include "im/kinds/kind_hooks.h"

namespace fenk::kinds {

// Returned by reference, so a reader assigned through I() is the one the functions below call.
KindHooks& KindHooks::I() {
    static KindHooks hooks;
    return hooks;
}

namespace {
// Calling an empty std::function throws std::bad_function_call, so f is tested first.
template <typename F, typename... A>
OptText callText(const F& f, const A&... a) {
    return f ? f(a...) : OptText{};
}
}  // namespace

OptText hookGroupCallSummary(const Msg& m) {
    return callText(KindHooks::I().groupCallSummary, m);
}
OptText hookCallSummary(const Msg& m, const Me& me) {
    return callText(KindHooks::I().callSummary, m, me);
}
OptText hookStoryReplySummary(const Msg& m) {
    return callText(KindHooks::I().storyReplySummary, m);
}
OptText hookNoteCardTitle(const Msg& m) {
    return callText(KindHooks::I().noteCardTitle, m);
}
OptText hookNoteMentionSummary(const Msg& m, const Me& me, const OptText& peer) {
    return callText(KindHooks::I().noteMentionSummary, m, me, peer);
}
OptText hookNoteMentionText(const Msg& m, const Me& me, const OptText& peer) {
    return callText(KindHooks::I().noteMentionText, m, me, peer);
}
// The && stops at an unset function, which gives false without a call.
bool hookIsNoteTip(const Msg& m) {
    auto& f = KindHooks::I().isNoteTip;
    return f && f(m);
}
OptText hookCoupleTipText(const Msg& m, const Me& me, const OptText& peer) {
    return callText(KindHooks::I().coupleTipText, m, me, peer);
}
bool hookIsCoupleTip(const Msg& m) {
    auto& f = KindHooks::I().isCoupleTip;
    return f && f(m);
}
bool hookIsChannelEx(const OptText& ex) {
    auto& f = KindHooks::I().isChannelEx;
    return f && f(ex);
}

}  // namespace fenk::kinds
