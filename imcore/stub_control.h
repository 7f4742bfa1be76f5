/*
 * Lets a test drive the core inside its own process: the wrappers turn C++ and JSON arguments into
 * C strings, find an export by name through fn() and call it. Exports that answer with text go
 * through text() or text0(), which copy the returned buffer and give it back to the library; some
 * wrappers then parse that copy as JSON. A library that does not load throws from the constructor,
 * a missing export only when its wrapper is called.
 */
#pragma once
// Test-side handle on the stand-in core's control interface (fenkstub_*):
// loads the library from the program folder and wraps the exports in C++.
// Header-only; tests of any suite may include it.
#include <QCoreApplication>
#include <QLibrary>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace fenk::test {

class StubCore {
public:
    using Json = nlohmann::ordered_json;

    static QString libraryPath() {
#ifdef _WIN32
        return QCoreApplication::applicationDirPath() + "/libopenimsdk.dll";
#else
        return QCoreApplication::applicationDirPath() + "/libopenimsdk.so";
#endif
    }

    StubCore() : lib_(libraryPath()) {
        if (!lib_.load())
            throw std::runtime_error("stand-in core: " + lib_.errorString().toStdString());
    }

    QLibrary& library() {
        return lib_;
    }
    // Unlike fn(), this does not throw for a missing export: the result is null and the caller
    // must check it.
    QFunctionPointer symbol(const char* name) {
        return lib_.resolve(name);
    }

    // See imcore/fenkstub.h for the script keys.
    void script(const std::string& function, const Json& script) {
        fn<int (*)(const char*, const char*)>("fenkstub_script")(function.c_str(),
                                                                 script.dump().c_str());
    }
    void release(const std::string& function = {}) {
        fn<void (*)(const char*)>("fenkstub_release")(function.c_str());
    }
    Json calls(const std::string& function = {}) {
        return Json::parse(text("fenkstub_calls", function.c_str()));
    }
    bool emitEvent(const std::string& listener, int event, const std::string& data) {
        // The export reports success as 0, so 0 becomes true here, whereas waitIdle() expects 1.
        return fn<int (*)(const char*, int, const char*)>("fenkstub_emit")(listener.c_str(), event,
                                                                           data.c_str()) == 0;
    }
    bool burst(const std::string& listener, int event, const std::string& data, int count,
               int threads) {
        return fn<int (*)(const char*, int, const char*, int, int)>("fenkstub_burst")(
                   listener.c_str(), event, data.c_str(), count, threads) == 0;
    }
    Json receive(const Json& message) {
        return Json::parse(text("fenkstub_receive", message.dump().c_str()));
    }
    std::string seed(const Json& records) {
        return text("fenkstub_seed", records.dump().c_str());
    }
    Json state() {
        return Json::parse(text0("fenkstub_state"));
    }
    std::string exports() {
        return text0("fenkstub_exports");
    }
    bool waitIdle(int timeoutMs = 10'000) {
        return fn<int (*)(int)>("fenkstub_wait_idle")(timeoutMs) == 1;
    }
    void reset() {
        fn<void (*)()>("fenkstub_reset")();
    }

private:
    // F must match the export's real signature exactly, since the cast checks nothing.
    template <typename F>
    F fn(const char* name) {
        auto f = reinterpret_cast<F>(lib_.resolve(name));
        if (!f) throw std::runtime_error(std::string("stand-in core lacks ") + name);
        return f;
    }
    std::string own(char* p) {
        // Copied before the buffer is freed. A null answer becomes an empty string, on which the
        // wrappers that call Json::parse throw.
        std::string s = p ? p : "";
        fn<void (*)(char*)>("fenkstub_free")(p);
        return s;
    }
    std::string text(const char* name, const char* arg) {
        return own(fn<char* (*)(const char*)>(name)(arg));
    }
    std::string text0(const char* name) {
        return own(fn<char* (*)()>(name)());
    }

    QLibrary lib_;
};

}  // namespace fenk::test
