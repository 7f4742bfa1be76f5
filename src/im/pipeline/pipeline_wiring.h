#pragma once
// Hooks the pipeline stores to the signed-in account's REST client, and lets
// the IM session start them over when the account changes.
#include <functional>

namespace fenk::api {
class BizApi;
}

namespace fenk::pipeline {

// biz answers the active account's client (nullptr while nobody is signed in);
// translation settings and group admins go through it at each call.
void attachBiz(std::function<api::BizApi*()> biz);
// Another account (or none): translation settings and entries, and the group
// admin lists of the previous account are dropped.
void resetAccount();

}  // namespace fenk::pipeline
