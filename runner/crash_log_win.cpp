// Crash records from the unhandled-exception filter and the abort handler.
// Frames are written as module file name and offset; symbols are resolved
// later from the build's own debug files.
#include "runner/crash_log.h"

#include <windows.h>

#include <dbghelp.h>

#include <fcntl.h>
#include <io.h>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace fenk::runner {
namespace {

// Filled before the handlers are installed, so a crashing process need not work out the path.
std::wstring gCrashFile;

void appendLine(std::string& text, const char* prefix, DWORD64 address) {
    text += prefix;
    text += CrashLog::Locate(static_cast<std::uintptr_t>(address));
    text += '\n';
}

// Opens in append mode, so a second record in the same run follows the first; Init removes the
// file at each start.
void appendRecord(const std::string& text) {
    FILE* f = _wfopen(gCrashFile.c_str(), L"ab");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Writes the exception code and address, then the stack from the faulting context rather than from
// this filter's own frames.
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* info) {
    char head[64];
    std::snprintf(head, sizeof head, "exception 0x%lx at ",
                  static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
    std::string text;
    appendLine(text, head, reinterpret_cast<DWORD64>(info->ExceptionRecord->ExceptionAddress));

    // StackWalk64 may change the context it is given, so the walk works on a copy.
    CONTEXT context = *info->ContextRecord;
    STACKFRAME64 frame{};
    frame.AddrPC.Offset = context.Rip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = context.Rbp;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Offset = context.Rsp;
    frame.AddrStack.Mode = AddrModeFlat;
    HANDLE process = GetCurrentProcess();
    // TRUE loads the process's modules, which the two Sym callbacks passed to StackWalk64 look up.
    SymInitialize(process, nullptr, TRUE);
    for (int i = 0; i < CrashLog::kMaxFrames; ++i) {
        if (!StackWalk64(IMAGE_FILE_MACHINE_AMD64, process, GetCurrentThread(), &frame, &context,
                         nullptr, SymFunctionTableAccess64, SymGetModuleBase64, nullptr))
            break;
        // A zero program counter marks the end of the stack.
        if (frame.AddrPC.Offset == 0) break;
        appendLine(text, "  ", frame.AddrPC.Offset);
    }
    appendRecord(text);
    // The exception stays unhandled, so the system's usual handling still ends the process.
    return EXCEPTION_CONTINUE_SEARCH;
}

// There is no exception context here, so the listing starts from the current stack. When this
// returns, abort() still ends the process.
void onAbort(int) {
    void* frames[CrashLog::kMaxFrames];
    const USHORT count = CaptureStackBackTrace(0, CrashLog::kMaxFrames, frames, nullptr);
    std::string text = "abort\n";
    for (USHORT i = 0; i < count; ++i) appendLine(text, "  ", reinterpret_cast<DWORD64>(frames[i]));
    appendRecord(text);
}

}  // namespace

std::string CrashLog::Locate(std::uintptr_t address) {
    HMODULE module = nullptr;
    char path[MAX_PATH] = "";
    const char* name = "?";
    unsigned long long offset = address;
    // The address flag makes the call take a code address instead of a module name, and the other
    // flag leaves the module's reference count alone, so nothing has to be released.
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(address), &module) &&
        GetModuleFileNameA(module, path, MAX_PATH) > 0) {
        const char* slash = std::strrchr(path, '\\');
        name = slash ? slash + 1 : path;
        // A module handle is its load address: 0x7ff612341a20 in a module loaded at 0x7ff612340000
        // gives "+0x1a20".
        offset = address - reinterpret_cast<std::uintptr_t>(module);
    }
    // The 32 extra bytes hold "+0x", up to 16 hex digits and the terminator.
    char out[MAX_PATH + 32];
    std::snprintf(out, sizeof out, "%s+0x%llx", name, offset);
    return out;
}

void CrashLog::redirectStderr(const std::filesystem::path& file) {
    if (!_wfreopen(file.c_str(), L"w", stderr)) return;
    // Code that asks Windows for the standard error handle, not the C stream, then writes to the
    // same file.
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
}

void CrashLog::installHandlers() {
    gCrashFile = FilePath("crash.txt").wstring();
    SetUnhandledExceptionFilter(onUnhandledException);
    std::signal(SIGABRT, onAbort);
}

}  // namespace fenk::runner
