/*
 * Puts a handler on the platform messenger that logs an incoming call before picking its answer:
 * the next scripted result for that method, or fallback when the method has no script. The same
 * channel object sends calls the other way, to the app's listener. The handler captures this, so
 * the destructor has to take it off.
 */
#pragma once
// The runner's side of the desktop channel, scripted per method and recording calls.
#include <QString>

#include <map>
#include <string>
#include <vector>

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"

namespace fenk::test {

class FakeRunner {
public:
    FakeRunner() : channel_("fenk/desktop", &BinaryMessenger::platform()) {
        channel_.setMethodCallHandler([this](const MethodCall& c) -> MethodResult {
            calls.push_back(c);
            if (auto it = scripted.find(c.method); it != scripted.end()) {
                // A script with no results still counts as a script, so it does not reach
                // fallback.
                if (it->second.empty()) return MethodResult::success();
                MethodResult r = it->second.front();
                // With {x, y} the answers are x, y, y. The result was copied out first, so erasing
                // is fine.
                if (it->second.size() > 1) it->second.erase(it->second.begin());
                return r;
            }
            return fallback;
        });
    }
    ~FakeRunner() { channel_.setMethodCallHandler(nullptr); }

    // Answers for a method in turn; the last one repeats.
    void answer(const std::string& method, std::vector<MethodResult> results) {
        // Replaces whatever was left of an earlier script for the method.
        scripted[method] = std::move(results);
    }
    std::vector<std::string> methods() const {
        std::vector<std::string> m;
        for (const auto& c : calls) m.push_back(c.method);
        return m;
    }
    QCoro::Task<MethodResult> send(std::string method, Value args = {}) {
        return channel_.invokeMethod(std::move(method), std::move(args));
    }

    std::vector<MethodCall> calls;
    std::map<std::string, std::vector<MethodResult>> scripted;
    MethodResult fallback = MethodResult::success();

private:
    MethodChannel channel_;
};

}  // namespace fenk::test
