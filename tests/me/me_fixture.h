#pragma once
// The account-security and lock screens over a signed-in Im (stand-in core),
// the local back end with canned "/biz/me" replies, and an app lock over the
// test's preferences with a cheap, counted derivation.
#include "auth/auth_fixture.h"
#include "im/applock/app_lock.h"
#include "im/applock/lock_derive.h"

namespace fenk::test {

class MeTest : public AuthTest {
protected:
    void SetUp() override {
        AuthTest::SetUp();
        backend.server.replyJson("GET", "/biz/me/identity",
                                 {{"email", "ann@zolva.app"}, {"areaCode", "+86"},
                                  {"phoneNumber", "13800138000"}, {"username", "ann"}});
    }
    void TearDown() override {
        AppLock::setInstance(nullptr);
        lock.reset();
        AuthTest::TearDown();
    }
    // Signs "ann" in and creates the app lock the way start-up does.
    Im& signedIn() {
        Im& i = start({account("ann")});
        lock = std::make_unique<AppLock>(prefs, i.signedIn);
        lock->derive = [this](QString password, QString salt) -> QCoro::Task<QString> {
            ++derived;
            co_return app_lock::pbkdf2Sha256(password, app_lock::unhex(salt), 1);
        };
        AppLock::setInstance(lock.get());
        return i;
    }
    Json lockRecord() const {
        return Json::parse(prefs.getString(AppLock::kKey).toStdString(), nullptr, false);
    }

    std::unique_ptr<AppLock> lock;
    int derived = 0;
};

}  // namespace fenk::test
