#pragma once
// The account-security operations of the local back end, all under "/biz/me"
// with a valid token:
//   PUT  /me/password  {password, newPassword}  both the client's MD5 hex; the
//        old one must match; then every device of the account is signed out
//   POST /me/contact/code  {email | areaCode+phoneNumber, password}  sends a
//        code to the new address when the configuration asks for one
//   PUT  /me/contact  {..., password, verifyCode?}  -> the new identity
//   GET|PUT /me/twostep  {on, hint?, password}
//   GET  /me/devices?current=  -> {"devices": [{deviceID, platform, lastLogin,
//        online, current}]}, one entry per device of the token's account
//   POST /me/devices/logout  {deviceID}  only a device of the token's account
//   POST /me/devices/logout-others  every device of the account but the caller's
// Refusals are {"error"} with 400 (bad input), 403 (wrong password or code),
// 404 (no such device) or 409 (address taken); a signed-out device's tokens
// stop working at once and its IM link is closed.
#include "backend/http_types.h"

namespace fenk::backend {

class LocalServer;

class SecurityService {
public:
    static constexpr int kHintMax = 32;

    explicit SecurityService(LocalServer& server) : server_(server) {}
    void install();

private:
    HttpReply changePassword(const HttpRequest& r, const QString& me);
    HttpReply contactCode(const HttpRequest& r, const QString& me);
    HttpReply changeContact(const HttpRequest& r, const QString& me);
    HttpReply twoStep(const QString& me);
    HttpReply putTwoStep(const HttpRequest& r, const QString& me);
    HttpReply devices(const HttpRequest& r, const QString& me);
    HttpReply logoutDevice(const HttpRequest& r, const QString& me);
    HttpReply logoutOthers(const HttpRequest& r, const QString& me);

    LocalServer& server_;
};

}  // namespace fenk::backend
