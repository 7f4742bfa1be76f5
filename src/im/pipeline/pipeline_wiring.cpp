/*
 * Connects the translation settings and the group admin lists to whichever REST client is active.
 * The callbacks keep the biz function rather than a client, so each request asks for the current
 * one and follows a change of account. attachBiz has to run before the first Tr::I(), because Tr
 * copies the default API when it is made.
 */
#include "im/pipeline/pipeline_wiring.h"

#include "api/biz_api.h"
#include "im/pipeline/group_admins.h"
#include "im/pipeline/tr_settings.h"

#include <stdexcept>

namespace fenk::pipeline {

namespace {
// Throws at the call itself, before any task exists, when biz is empty or answers nullptr.
api::BizApi& need(const std::function<api::BizApi*()>& biz) {
    api::BizApi* b = biz ? biz() : nullptr;
    if (!b) throw std::runtime_error("not signed in");
    return *b;
}
}  // namespace

void attachBiz(std::function<api::BizApi*()> biz) {
    TrApi a;
    a.getTranslate = [biz] { return need(biz).getTranslate(); };
    a.putTranslate = [biz](Json body) { return need(biz).putTranslate(std::move(body)); };
    a.putTranslateAuto = [biz](QString conv, bool on) {
        return need(biz).putTranslateAuto(conv, on);
    };
    a.translateMessages = [biz](QString conv, QString target, QString trigger,
                                Translator::Items items) {
        return need(biz).translateMessages(conv, target, trigger, items);
    };
    a.translateDraft = [biz](QString text, QString target) {
        return need(biz).translateDraft(text, target);
    };
    Tr::setDefaultApi(std::move(a));
    GroupAdmins::setDefaultFetch(
        [biz](QString groupID) { return need(biz).getGroupAdmins(groupID); });
}

void resetAccount() {
    Tr::I().resetAccount();
    GroupAdmins::I().reset();
}

}  // namespace fenk::pipeline
