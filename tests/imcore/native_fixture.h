#pragma once
// OpenIMNative over the real bridge library and the stand-in core, both
// loaded from the program folder; the core's controls are reset per test.
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>

#include "desktop/openim/openim_native.h"
#include "imcore/stub_control.h"
#include "support/await.h"

namespace fenk::test {

class NativeTest : public ::testing::Test {
protected:
    void SetUp() override {
        stub.reset();
        native =
            OpenIMNative::open(OpenIMNative::defaultBridgePath(), OpenIMNative::defaultCorePath());
    }
    void TearDown() override {
        EXPECT_TRUE(stub.waitIdle());
        native.reset();
        stub.reset();
    }

    // A call whose invoke only keeps the callback and operation id, so the
    // test plays the core.
    struct Captured {
        BaseCallback base = nullptr;
        SendCallback send = nullptr;
        std::string op;
    };
    QCoro::Task<std::string> capturedCall(Captured& c) {
        return native->call([&c](BaseCallback cb, const char* op, Arena&) {
            c.base = cb;
            c.op = op;
        });
    }
    QCoro::Task<std::string> capturedSend(Captured& c, OpenIMNative::ProgressFn progress) {
        return native->callSend(
            [&c](SendCallback cb, const char* op, Arena&) {
                c.send = cb;
                c.op = op;
            },
            std::move(progress));
    }

    // Outcome of a finished task: its value, or the error's code / text.
    struct Result {
        std::optional<QString> value;
        std::optional<int64_t> coreError;
        std::string otherError;
    };
    static Result settle(QCoro::Task<std::string>&& task) {
        Result r;
        try {
            r.value = QString::fromStdString(await(std::move(task)));
        } catch (const OpenIMError& e) {
            r.coreError = e.errCode();
        } catch (const std::exception& e) {
            r.otherError = e.what();
        }
        return r;
    }

    StubCore stub;
    std::unique_ptr<OpenIMNative> native;
};

}  // namespace fenk::test
