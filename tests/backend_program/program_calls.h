#pragma once
// Calling the running fenk-backend program from a test: raw requests with a
// bearer token and their status and JSON body, tokens of the demo users, and
// the HTTP status a REST client call ends with.
#include "backend_process.h"

#include "api/auth_api.h"
#include "api/errors.h"

#include <qcoro/qcoronetworkreply.h>
#include <functional>

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace fenk::test {

constexpr int kProgramDeadline = 30'000;

struct ProgramAnswer {
    int status = 0;
    Json body;
};

inline QCoro::Task<ProgramAnswer> sendToProgram(QByteArray method, QString url, QByteArray token,
                                                QByteArray body) {
    static auto* nam = new QNetworkAccessManager;  // lives for the process
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply* reply = nam->sendCustomRequest(request, method, body);
    co_await reply;
    ProgramAnswer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                    Json::parse(reply->readAll().toStdString(), nullptr, false)};
    reply->deleteLater();
    co_return a;
}

// The HTTP status a REST call ends with; 0 when it was answered.
template <typename T>
int bizStatus(QCoro::Task<T>&& task) {
    try {
        await(std::move(task), kProgramDeadline);
        return 0;
    } catch (const api::BizException& e) {
        return e.status;
    }
}

// A fresh program per test, with raw calls and sign-ins against it.
class ProgramRoutesTest : public ::testing::Test {
protected:
    ProgramAnswer call(const char* method, const QString& path, const QByteArray& token,
                       const Json& body = {}) {
        auto task = sendToProgram(method, backend.origin() + path, token,
                                  body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
        return await(std::move(task), kProgramDeadline);
    }
    QByteArray tokenOf(const char* user, const char* password) {
        api::AuthApi auth(QStringLiteral("device-routes"));
        auto task = auth.loginWith({user, password, {}, {}});
        return await(std::move(task), kProgramDeadline).imToken.toUtf8();
    }

    // Runs check on this start and again after the program restarted on its
    // saved state, on another port as run.sh may pick; signIn renews the
    // tokens in between.
    void acrossARestart(const std::function<void()>& signIn, const std::function<void()>& check) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first start" : "after a restart");
            if (round == 1) {
                backend.stop();
                backend.start(dir.path());
                signIn();
            }
            check();
        }
    }
    // Every address is on today's origin and loads from it.
    void expectServedHere(const QStringList& urls, const QByteArray& token) {
        for (const QString& url : urls) {
            SCOPED_TRACE(url.toStdString());
            EXPECT_TRUE(url.startsWith(backend.origin() + "/"));
            EXPECT_EQ(await(sendToProgram("GET", url, token, {}), kProgramDeadline).status, 200);
        }
    }

    QTemporaryDir dir;
    BackendProcess backend{dir.path()};
};

}  // namespace fenk::test
