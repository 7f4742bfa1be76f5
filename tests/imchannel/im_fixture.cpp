#include "im_fixture.h"

#include <QCoreApplication>

namespace fenk::test {

// Created at first use and never deleted, so the library handle stays usable while other statics
// are destroyed. If the constructor throws, the next call tries again.
StubCore& StubCore::I() {
    static StubCore* stub = new StubCore;
    return *stub;
}

StubCore::StubCore() : lib_(OpenIMNative::defaultCorePath()) {
    if (!lib_.load())
        throw std::runtime_error("stand-in core: " + lib_.errorString().toStdString());
}

// The cast is unchecked: F must match the C signature of the named function exactly. A missing
// name throws here instead of leading to a call through null.
template <typename F>
F StubCore::fn(const char* name) {
    auto f = reinterpret_cast<F>(lib_.resolve(name));
    if (!f) throw std::runtime_error(std::string("stand-in core lacks ") + name);
    return f;
}

void StubCore::reset() {
    fn<void (*)()>("fenkstub_reset")();
}

void StubCore::script(const std::string& function, const Json& script) {
    // A refused script throws at once, so a test cannot go on with a core that behaves differently
    // from what it asked for.
    if (fn<int (*)(const char*, const char*)>("fenkstub_script")(function.c_str(),
                                                                 script.dump().c_str()) != 0)
        throw std::runtime_error("script refused: " + script.dump());
}

Json StubCore::calls(const std::string& function) {
    char* text = fn<char* (*)(const char*)>("fenkstub_calls")(function.c_str());
    Json out = Json::parse(text ? text : "[]");
    // The text was allocated inside the library and has to go back to it. Json::parse has made its
    // own copy by then.
    fn<void (*)(char*)>("fenkstub_free")(text);
    return out;
}

std::vector<std::vector<Json>> StubCore::argLists(const std::string& function) {
    std::vector<std::vector<Json>> out;
    for (const auto& call : calls(function)) {
        std::vector<Json> values;
        // Only the values are kept, so their order rests on Json keeping members in the order they
        // were written.
        for (const auto& [name, value] : call["args"].items()) values.push_back(value);
        out.push_back(std::move(values));
    }
    return out;
}

void StubCore::emitEvent(const std::string& listener, int event, const std::string& data) {
    fn<int (*)(const char*, int, const char*)>("fenkstub_emit")(listener.c_str(), event,
                                                                data.c_str());
}

Json StubCore::receive(const Json& message) {
    char* text = fn<char* (*)(const char*)>("fenkstub_receive")(message.dump().c_str());
    // Exceptions are turned off for this parse: malformed text gives a discarded value, and null
    // gives an empty object.
    Json out = Json::parse(text ? text : "{}", nullptr, false);
    fn<void (*)(char*)>("fenkstub_free")(text);
    return out;
}

std::string StubCore::seed(const Json& records) {
    char* text = fn<char* (*)(const char*)>("fenkstub_seed")(records.dump().c_str());
    std::string out = text ? text : "";
    fn<void (*)(char*)>("fenkstub_free")(text);
    return out;
}

bool StubCore::waitIdle(int timeoutMs) {
    return fn<int (*)(int)>("fenkstub_wait_idle")(timeoutMs) == 1;
}

void ImChannelTest::SetUp() {
    StubCore::I().reset();
    native_ =
        OpenIMNative::open(OpenIMNative::defaultBridgePath(), OpenIMNative::defaultCorePath());
    // A private pair of sides, so the process-wide messengers (and the binding
    // installed on them) are left alone.
    BinaryMessenger::link(appSide_, platformSide_);
    messenger_ = std::make_unique<imchannel::BridgingMessenger>(platformSide_);
    auto* messenger = messenger_.get();
    // Messenger and bridge need each other. The bridge gets the messenger's plain pointer in its
    // callback, and attach below closes the circle once both exist.
    bridge_ = std::make_unique<imchannel::OpenIMChannelBridge>(
        *native_, [messenger](const std::string& listener, const Value& arguments) {
            messenger->deliver(listener, arguments);
        });
    messenger_->attach(bridge_.get());
    channel_ =
        std::make_unique<MethodChannel>(QString::fromLatin1(imsdk::kImSdkChannel), &appSide_);
}

// The handler goes first so that late events are no longer recorded. The core is then run idle and
// the queue emptied while messenger and bridge both still exist, since the bridge's callback uses
// the messenger. After that the messenger goes before the bridge it points to, and the bridge
// before the native layer it refers to.
void ImChannelTest::TearDown() {
    channel_->setMethodCallHandler(nullptr);
    StubCore::I().waitIdle();
    processEvents();
    messenger_.reset();
    bridge_.reset();
    native_.reset();
    StubCore::I().reset();
}

MethodResult ImChannelTest::invoke(const std::string& method, Value arguments) {
    return await(channel_->invokeMethod(method, std::move(arguments)));
}

MethodResult ImChannelTest::invoke(const std::string& manager, const std::string& method,
                                   Value arguments) {
    // ManagerName is placed first and the arguments follow in their own order. They must be a map,
    // even if an empty one.
    Value args = Value::map({{"ManagerName", manager}});
    for (const auto& e : arguments.asMap()) args.set(e.key.toString(), e.value);
    return invoke(method, std::move(args));
}

void ImChannelTest::listenForEvents() {
    channel_->setMethodCallHandler([this](const MethodCall& call) {
        events_.push_back({call.method, call.arguments});
        return MethodResult::success();
    });
}

// True as soon as at least count events are in, false after 5 seconds. A test that needs an exact
// number has to check the size itself.
bool ImChannelTest::waitForEvents(size_t count) {
    return waitUntil([&] { return events_.size() >= count; }, 5000);
}

}  // namespace fenk::test
