/*
 * Sends a crash log left on disk to the back end, with function names added to its frames where
 * they can be found. sendPendingCrash reads the file from the data folder, passes the text through
 * symbolizeFrames and awaits sendDesktopReport, which posts it as JSON. The file is removed only
 * after that returns without throwing. Names come from the modules loaded in the running process,
 * and only on Linux.
 */
#include "desktop/crash_report.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <cstdint>

#if defined(__linux__)
#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#endif

#include "api/http_client.h"
#include "api/origin.h"
#include "util/json.h"

namespace fenk::crash_report {
namespace {

#if defined(__linux__)
// The load address of the loaded module whose file name is name, or 0.
std::uintptr_t loadedBase(const QByteArray& name) {
    // dl_iterate_phdr takes a plain function and one data pointer, so this struct carries the name
    // in and the base out.
    struct Search {
        const QByteArray* name;
        std::uintptr_t base = 0;
    } search{&name};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            const char* path = info->dlpi_name;
            if (!path || !*path) return 0;  // the program itself is looked up by dladdr below
            const char* slash = std::strrchr(path, '/');
            // Answering 0 goes on to the next module; the 1 below ends the walk at the first
            // match.
            if (*s->name != QByteArray(slash ? slash + 1 : path)) return 0;
            s->base = info->dlpi_addr;
            return 1;
        },
        &search);
    if (search.base) return search.base;
    // The main program has no name in the list: find it through one of its own addresses.
    Dl_info self{};
    // Its address lies in the module this code is linked into, which lets dladdr tell that
    // module's file name and base.
    static const int anchor = 0;
    if (dladdr(&anchor, &self) && self.dli_fname) {
        const char* slash = std::strrchr(self.dli_fname, '/');
        if (name == QByteArray(slash ? slash + 1 : self.dli_fname))
            return std::uintptr_t(self.dli_fbase);
    }
    return 0;
}

QString functionAt(const QByteArray& module, std::uintptr_t offset) {
    // The log gives offsets because a module's load address can differ between runs; this run's
    // base turns one back into an address.
    const std::uintptr_t base = loadedBase(module);
    if (!base) return {};
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(base + offset), &info) || !info.dli_sname) return {};
    int status = 0;
    // The demangler allocates with malloc, hence free as the deleter. For a name that is not
    // mangled, such as a C function's, it fails and the raw symbol is used.
    std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), &std::free);
    const QString name = QString::fromUtf8(status == 0 && plain ? plain.get() : info.dli_sname);
    // Distance into the function: base 0x1000, offset 0x2a4 and a symbol at 0x1280 give "+0x24".
    const auto delta = base + offset - std::uintptr_t(info.dli_saddr);
    return QStringLiteral("%1+0x%2").arg(name, QString::number(qulonglong(delta), 16));
}
#else
QString functionAt(const QByteArray&, std::uintptr_t) {
    return {};
}
#endif

}  // namespace

QString symbolizeFrames(const QString& log) {
    // Matches an indented frame such as "  libfoo.so+0x1a2b" or a line starting "signal 11 at
    // libfoo.so+0x1a2b"; the captures used are the module and the hex offset. Sixteen hex digits
    // are the most that fit 64 bits.
    static const QRegularExpression frame(QStringLiteral("^(\\s+|signal \\d+ at )([^\\s+]+)\\+0x([0-9a-f]{1,16})\\b"));
    QStringList lines = log.split('\n');
    for (QString& line : lines) {
        const auto m = frame.match(line);
        if (!m.hasMatch()) continue;
        bool ok = false;
        const qulonglong offset = m.captured(3).toULongLong(&ok, 16);
        if (!ok) continue;
        const QString name = functionAt(m.captured(2).toUtf8(), std::uintptr_t(offset));
        // The name is appended, so the raw module and offset stay readable; a frame without a name
        // is left as it was.
        if (!name.isEmpty()) line += QStringLiteral(" (%1)").arg(name);
    }
    return lines.join('\n');
}

QString runnerDataFolder() {
    // A profile folder wins over the platform's location, so such a run uses its own crash file
    // and flag.
    const QString profile = qEnvironmentVariable("FENK_PROFILE_DIR");
    if (!profile.isEmpty()) return QDir(profile).filePath("Fenk");
#ifdef Q_OS_WIN
    return QDir(qEnvironmentVariable("LOCALAPPDATA")).filePath("Fenk");
#else
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty()) return QDir(xdg).filePath("Fenk");
    return QDir::home().filePath(".local/share/Fenk");
#endif
}

QString tailOf(const QString& text, qsizetype maxChars) {
    if (text.size() <= maxChars) return text;
    // With 10 characters and a limit of 4 the cut is at index 6, or 7 if a low surrogate stands
    // there, so the result may be one shorter than the limit but never longer.
    qsizetype start = text.size() - maxChars;
    // Cutting between the halves of a surrogate pair would leave half a character.
    if (text.at(start).isLowSurrogate()) ++start;
    return text.mid(start);
}

QCoro::Task<> sendDesktopReport(QString kind, QString log) {
    Json body = Json::object();
    body["kind"] = sstr(kind);
    body["version"] = FENK_VERSION;
#ifdef Q_OS_WIN
    body["device"] = "windows";
#else
    body["device"] = "linux";
#endif
    body["android"] = sstr(QSysInfo::prettyProductName());
    body["log"] = sstr(tailOf(log, kMaxLogChars));

    api::Request request;
    request.method = "POST";
    request.url = QUrl(api::bizBase() + "/diag/crash");
    request.setHeader("Content-Type", "application/json");
    request.body = QByteArray::fromStdString(body.dump());
    auto send = api::sharedClient().send(std::move(request));
    const api::Response response = co_await send;
    // A refusal has to throw, since sendPendingCrash takes a normal return as leave to remove the
    // file.
    if (response.status < 200 || response.status > 299)
        throw std::runtime_error("crash report refused with status " +
                                 std::to_string(response.status));
}

QCoro::Task<> sendPendingCrash() {
    const QString path = QDir(runnerDataFolder()).filePath("pending-crash.txt");
    try {
        QFile file(path);
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) co_return;
        const QString log = symbolizeFrames(QString::fromUtf8(file.readAll()));
        file.close();
        auto send = sendDesktopReport(kNativeKind, log);
        co_await send;
        QFile::remove(path);
    } catch (...) {
        // Stays on disk and goes with the next start.
    }
}

void markCleanExit() {
    // Removing a flag that is not there merely answers false, so this can be called without
    // checking first.
    QFile::remove(QDir(runnerDataFolder()).filePath("run.flag"));
}

}  // namespace fenk::crash_report
