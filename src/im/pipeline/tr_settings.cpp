/*
 * Holds the account's translation settings in memory and keeps them in step with the server. A
 * load replaces all settings at once through apply; a setter changes its value, emits changed and
 * then sends it, without undoing the change if the request fails. loadGen_ numbers the loads, so a
 * reply overtaken by a forced load or an account reset is thrown away.
 */
#include "im/pipeline/tr_settings.h"

#include "engine/clock.h"
#include "services/i18n.h"

#include "util/signal_wait.h"
#include <QPointer>

namespace fenk {

namespace {
TrApi& defaultApi() {
    static TrApi api;
    return api;
}
std::unique_ptr<Tr>& instance() {
    static std::unique_ptr<Tr> tr;
    return tr;
}
// An empty string counts as missing, so the fallback applies to it too.
QString textOr(const Json& j, const char* key, const QString& fallback) {
    if (!j.contains(key) || !j[key].is_string() || j[key].get_ref<const std::string&>().empty())
        return fallback;
    return qstr(j[key].get<std::string>());
}
}  // namespace

Tr::Tr(TrApi api, QObject* parent) : QObject(parent), api_(std::move(api)) {}

Tr::~Tr() {
    if (translator_) translator_->dispose();
}

Tr& Tr::I() {
    auto& tr = instance();
    if (!tr) tr = std::make_unique<Tr>(defaultApi());
    return *tr;
}

// Affects only a Tr made later: an existing one keeps its copy until resetInstance drops it.
void Tr::setDefaultApi(TrApi api) {
    defaultApi() = std::move(api);
}
void Tr::resetInstance() {
    instance().reset();
}

Translator& Tr::translator() {
    // Made on first use, so Tr can exist without a translator; resetAccount and the destructor
    // test for that.
    if (!translator_) {
        translator_ = new Translator(api_.translateMessages, api_.translateDraft, this);
        connect(translator_, &Translator::changed, this, &Tr::changed);
    }
    return *translator_;
}

QCoro::Task<bool> Tr::load(bool force) {
    if (!force && load_ == Load::loaded) co_return true;
    if (!force && load_ == Load::running) {
        // Join the running load: wait for it to end one way or the other.
        QPointer<Tr> self = this;
        const auto gen = loadGen_;
        // The loop also ends when loadGen_ moves on. After a reset the state is idle and the
        // answer false; if a forced load took over, the waiter wakes when that one ends and
        // reports its result.
        while (self && load_ == Load::running && loadGen_ == gen) {
            auto ended = nextSignal(this, &Tr::loadEnded);
            co_await std::move(ended);
        }
        co_return self&& load_ == Load::loaded;
    }
    auto run = runLoad();
    co_return co_await run;
}

QCoro::Task<bool> Tr::runLoad() {
    QPointer<Tr> self = this;
    const auto gen = ++loadGen_;
    load_ = Load::running;
    std::optional<Json> reply;
    try {
        // The call is inside the try because it can throw before giving a task, as it does when
        // nobody is signed in.
        auto call = api_.getTranslate();
        reply.emplace(co_await call);
    } catch (...) {
    }
    if (!self) co_return false;
    // Say load 1 is waiting when a forced load makes the number 2: reply 1 is dropped here, and
    // load_ belongs to load 2. resetAccount raises the number in the same way.
    if (gen != loadGen_) co_return load_ == Load::loaded;  // a forced load took over
    load_ = reply ? Load::loaded : Load::idle;             // a failure is retried at the next load
    // After a failure the previous settings stay as they were.
    if (reply) apply(*reply);
    emit loadEnded();
    co_return reply.has_value();
}

void Tr::apply(const Json& s) {
    // A reply that is no object is read as an empty one. Keys that are absent return to their
    // defaults rather than keeping the old value.
    const Json j = s.is_object() ? s : Json::object();
    auto isTrue = [&](const char* k) {
        return j.contains(k) && j[k].is_boolean() && j[k].get<bool>();
    };
    available = isTrue("available");
    draftButton = isTrue("draftButton");
    lang = textOr(j, "lang", {});
    mode = textOr(j, "mode", QStringLiteral("both"));
    draftLang = textOr(j, "draftLang", {});
    draftSend = textOr(j, "draftSend", QStringLiteral("both"));
    auto_.clear();
    if (j.contains("auto") && j["auto"].is_array())
        for (const Json& id : j["auto"])
            if (id.is_string()) auto_.append(qstr(id.get<std::string>()));
    emit changed();
}

// The order matters: the new number makes a running load stale, and load_ is idle before loadEnded
// wakes the waiters, so they answer false. Applying an empty object then restores the defaults and
// emits changed.
void Tr::resetAccount() {
    ++loadGen_;
    load_ = Load::idle;
    emit loadEnded();
    if (translator_) translator_->reset();
    apply(Json::object());
}

QString Tr::target() const {
    return lang.isEmpty() ? i18n::appLang() : lang;
}

QString Tr::draftTarget() const {
    if (!draftLang.isEmpty()) return draftLang;
    // Without a chosen language, drafts go to English, or to Chinese when the app itself is in
    // English.
    return i18n::appLang() == QLatin1String("en") ? QStringLiteral("zh-CN") : QStringLiteral("en");
}

QCoro::Task<> Tr::put(Json body) {
    auto call = api_.putTranslate(std::move(body));
    co_await call;
}

QCoro::Task<> Tr::setAuto(QString conversationID, bool on) {
    // Removing first keeps the id in the list at most once, even when it is switched on twice.
    auto_.removeAll(conversationID);
    if (on) auto_.append(conversationID);
    emit changed();
    auto call = api_.putTranslateAuto(conversationID, on);
    co_await call;
}

QCoro::Task<> Tr::setLang(QString code) {
    const QString before = target();
    const QString after = code.isEmpty() ? i18n::appLang() : code;
    // Compares the languages in effect, not the stored codes: with the app in "en", going from an
    // empty code to "en" keeps the translations. Otherwise they are dropped before changed is
    // emitted, so listeners don't see entries in the old language.
    if (before != after) translator().reset();
    lang = code;
    emit changed();
    // The code is sent as given; an empty one means following the app's language.
    Json body{{"lang", sstr(code)}};
    auto call = put(std::move(body));
    co_await call;
}

QCoro::Task<> Tr::setMode(QString value) {
    // The value is stored and sent unchecked, and the body holds just this one key.
    mode = value;
    emit changed();
    Json body{{"mode", sstr(value)}};
    auto call = put(std::move(body));
    co_await call;
}

QCoro::Task<> Tr::setDraftLang(QString value) {
    draftLang = value;
    emit changed();
    Json body{{"draftLang", sstr(value)}};
    auto call = put(std::move(body));
    co_await call;
}

QCoro::Task<> Tr::setDraftSend(QString value) {
    draftSend = value;
    emit changed();
    Json body{{"draftSend", sstr(value)}};
    auto call = put(std::move(body));
    co_await call;
}

QCoro::Task<> Tr::setDraftButton(bool value) {
    draftButton = value;
    emit changed();
    Json body{{"draftButton", value}};
    auto call = put(std::move(body));
    co_await call;
}

}  // namespace fenk

#include "moc_tr_settings.cpp"
