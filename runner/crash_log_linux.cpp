// Crash records from POSIX signal handlers. Everything the handler touches is
// async-signal-safe: fixed buffers, open/read/write/close, and a module lookup
// that reads /proc/self/maps itself instead of calling the dynamic loader.
#include "runner/crash_log.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fenk::runner {
namespace {

char gCrashFile[4096];
alignas(16) char gAltStack[64 * 1024];
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// A bounded text buffer filled without allocating.
struct Text {
    char* data;
    std::size_t cap;
    std::size_t len = 0;
    void add(const char* s) {
        while (*s && len + 1 < cap) data[len++] = *s++;
        data[len] = 0;
    }
    void addHex(std::uintptr_t v) {
        char tmp[2 * sizeof v + 1];
        int n = 0;
        do {
            tmp[n++] = "0123456789abcdef"[v & 0xf];
            v >>= 4;
        } while (v);
        while (n && len + 1 < cap) data[len++] = tmp[--n];
        data[len] = 0;
    }
    void addDec(unsigned v) {
        char tmp[12];
        int n = 0;
        do {
            tmp[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        while (n && len + 1 < cap) data[len++] = tmp[--n];
        data[len] = 0;
    }
};

std::uintptr_t parseHex(const char*& p) {
    std::uintptr_t v = 0;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9')
            v = v * 16 + std::uintptr_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = v * 16 + std::uintptr_t(c - 'a' + 10);
        else
            return v;
    }
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
struct MapLine {
    std::uintptr_t start = 0, end = 0, offset = 0;
    const char* path = nullptr;
};

const char* skipField(const char* p) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
    return p;
}

bool parseMapLine(const char* line, MapLine& out) {
    const char* p = line;
    out.start = parseHex(p);
    if (*p++ != '-') return false;
    out.end = parseHex(p);
    p = skipField(p);  // permissions
    out.offset = parseHex(p);
    p = skipField(skipField(p));  // device, inode
    out.path = p;
    return true;
}

void appendLocation(Text& text, std::uintptr_t address) {
    char name[512] = "?";
    std::uintptr_t offset = address;
    char basePath[1024] = "";
    std::uintptr_t baseStart = 0;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char chunk[4096];
        char line[1280];
        std::size_t lineLen = 0;
        bool found = false;
        ssize_t got;
        while (!found && (got = read(fd, chunk, sizeof chunk)) > 0) {
            for (ssize_t i = 0; i < got && !found; ++i) {
                if (chunk[i] != '\n') {
                    if (lineLen + 1 < sizeof line) line[lineLen++] = chunk[i];
                    continue;
                }
                line[lineLen] = 0;
                lineLen = 0;
                MapLine m;
                if (!parseMapLine(line, m) || m.path[0] != '/') continue;
                if (m.offset == 0 && std::strcmp(m.path, basePath) != 0) {
                    std::strncpy(basePath, m.path, sizeof basePath - 1);
                    baseStart = m.start;
                }
                if (address < m.start || address >= m.end) continue;
                const char* slash = std::strrchr(m.path, '/');
                std::strncpy(name, slash ? slash + 1 : m.path, sizeof name - 1);
                offset =
                    address - (std::strcmp(m.path, basePath) == 0 ? baseStart : m.start - m.offset);
                found = true;
            }
        }
        close(fd);
    }
    text.add(name);
    text.add("+0x");
    text.addHex(offset);
}

void appendRecord(const char* record, std::size_t len) {
    const int fd = open(gCrashFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    while (len > 0) {
        const ssize_t n = write(fd, record, len);
        if (n <= 0) break;
        record += n;
        len -= std::size_t(n);
    }
    close(fd);
}

// The executable mappings and the mapping of the stack pointer, read from
// /proc/self/maps into fixed buffers.
struct CodeRanges {
    static constexpr int kMax = 1024;
    std::uintptr_t start[kMax];
    std::uintptr_t end[kMax];
    int count = 0;
    std::uintptr_t stackEnd = 0;  // end of the readable mapping holding the stack pointer
    bool contains(std::uintptr_t a) const {
        for (int i = 0; i < count; ++i)
            if (a >= start[i] && a < end[i]) return true;
        return false;
    }
};

void readCodeRanges(CodeRanges& out, std::uintptr_t sp) {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char chunk[4096];
    char line[1280];
    std::size_t lineLen = 0;
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (chunk[i] != '\n') {
                if (lineLen + 1 < sizeof line) line[lineLen++] = chunk[i];
                continue;
            }
            line[lineLen] = 0;
            lineLen = 0;
            MapLine m;
            if (!parseMapLine(line, m)) continue;
            const char* perms = skipField(line);  // "rwxp" after "start-end"
            if (sp >= m.start && sp < m.end && perms[0] == 'r') out.stackEnd = m.end;
            if (perms[2] == 'x' && m.path[0] == '/' && out.count < CodeRanges::kMax) {
                out.start[out.count] = m.start;
                out.end[out.count] = m.end;
                ++out.count;
            }
        }
    }
    close(fd);
}

std::uintptr_t stackPointer(void* context) {
#if defined(__x86_64__)
    return std::uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return std::uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.sp);
#else
    (void)context;
    return 0;
#endif
}

// When the unwinder cannot go past the faulting frame (a jump to a bad
// address, code without unwind tables), the callers are found by scanning the
// stack for words that point into code: the return addresses, with perhaps a
// few stale ones among them.
// The scan reads other frames' stack slots, red zones included: not checked
// by the address sanitizer.
__attribute__((no_sanitize_address)) int scanStack(void* context, std::uintptr_t* out, int max) {
    static CodeRanges ranges;
    ranges.count = 0;
    ranges.stackEnd = 0;
    const std::uintptr_t sp = stackPointer(context);
    if (!sp) return 0;
    readCodeRanges(ranges, sp);
    if (!ranges.stackEnd) return 0;
    int n = 0;
    const std::uintptr_t limit = std::min<std::uintptr_t>(ranges.stackEnd, sp + 256 * 1024);
    for (std::uintptr_t at = sp & ~std::uintptr_t(sizeof(void*) - 1);
         at + sizeof(void*) <= limit && n < max; at += sizeof(void*)) {
        const std::uintptr_t word = *reinterpret_cast<const std::uintptr_t*>(at);
        if (ranges.contains(word)) out[n++] = word;
    }
    return n;
}

std::uintptr_t faultingPc(void* context) {
#if defined(__x86_64__)
    return std::uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return std::uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
    return 0;
#endif
}

void onCrashSignal(int sig, siginfo_t*, void* context) {
    static char buffer[16 * 1024];
    Text text{buffer, sizeof buffer};
    void* frames[64];
    const int count = backtrace(frames, 64);
    int first = 0;
    if (sig == SIGABRT) {
        text.add("abort\n");
    } else {
        const std::uintptr_t pc = faultingPc(context);
        text.add("signal ");
        text.addDec(unsigned(sig));
        text.add(" at ");
        appendLocation(text, pc);
        text.add("\n");
        // Start the listing at the faulting frame, past the handler's own frames.
        for (int i = 0; i < count; ++i)
            if (std::uintptr_t(frames[i]) == pc) first = i;
    }
    int listed = 0;
    for (int i = first; i < count && listed < CrashLog::kMaxFrames; ++i, ++listed) {
        text.add("  ");
        appendLocation(text, std::uintptr_t(frames[i]));
        text.add("\n");
    }
    if (sig != SIGABRT && listed < 2) {
        static std::uintptr_t scanned[CrashLog::kMaxFrames];
        const int found = scanStack(context, scanned, CrashLog::kMaxFrames - listed);
        for (int i = 0; i < found; ++i) {
            text.add("  ");
            appendLocation(text, scanned[i]);
            text.add(" (scanned)\n");
        }
    }
    appendRecord(text.data, text.len);
    // The handler was reset to the default on entry; raising again ends the
    // process the usual way (core dump, exit status) once this returns.
    raise(sig);
}

}  // namespace

std::string CrashLog::Locate(std::uintptr_t address) {
    char buffer[1024];
    Text text{buffer, sizeof buffer};
    appendLocation(text, address);
    return std::string(text.data, text.len);
}

void CrashLog::redirectStderr(const std::filesystem::path& file) {
    // The last run's log is moved aside rather than emptied: emptying a file
    // frees its blocks, which ext4 makes the start wait for (about half a
    // millisecond). A clean exit deletes the moved copy; where one is still
    // there (that run did not end cleanly) the log is emptied as before.
    const std::filesystem::path aside = file.parent_path() / kLastRunLog;
    renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    dup2(fd, STDERR_FILENO);
    close(fd);
}

void CrashLog::installHandlers() {
    const std::string path = FilePath("crash.txt").string();
    if (path.size() >= sizeof gCrashFile) return;
    std::memcpy(gCrashFile, path.c_str(), path.size() + 1);

    // backtrace() loads its unwinder on first use, which is not safe inside a
    // handler; one call now makes the later ones safe.
    void* warm[2];
    backtrace(warm, 2);

    stack_t alt{};
    alt.ss_sp = gAltStack;
    alt.ss_size = sizeof gAltStack;
    sigaltstack(&alt, nullptr);

    struct sigaction action {};
    action.sa_sigaction = onCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals) sigaction(sig, &action, nullptr);
}

}  // namespace fenk::runner
