#pragma once
// Native crash records and unclean-exit detection. At start the marker
// "run.flag" of the last run tells whether it ended cleanly; when it did not,
// the tails of its "crash.txt" and "stderr.log" become "pending-crash.txt",
// which the application uploads at its next start.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fenk::runner {

class CrashLog {
public:
    static constexpr std::size_t kTailBytes = 16'384;
    // Where the platform moves the last run's "stderr.log" at start instead of
    // emptying it; deleted at a clean exit.
    static constexpr std::string_view kLastRunLog = "stderr.old.log";
    static constexpr int kMaxFrames = 40;

    // Prepares the files and installs the crash handlers. Call first thing.
    static void Init(bool consolePresent);
    // Deletes "run.flag" (and the last run's log) after a normal end of the message loop.
    static void MarkCleanExit();
    // The data folder joined with name; empty while no data folder is known.
    static std::filesystem::path FilePath(std::string_view name);
    // The last n bytes of a file (all of it when shorter); empty when unreadable.
    static std::string ReadTail(const std::filesystem::path& path, std::size_t n);
    // "module+0xoffset" of a code address, "?+0xaddress" outside every module.
    static std::string Locate(std::uintptr_t address);

private:
    static void redirectStderr(const std::filesystem::path& file);
    static void installHandlers();
};

}  // namespace fenk::runner
