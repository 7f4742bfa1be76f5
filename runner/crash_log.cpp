/*
 * Carries the traces of a crash from one run to the next through files in one folder. Init joins
 * the last run's logs if its marker is still there, then starts this run's files and handlers, and
 * MarkCleanExit takes the marker away again. Both reach the files through the stored folder, so
 * Init must set it before it asks for a path.
 */
#include "runner/crash_log.h"

#include "runner/data_folder.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace fenk::runner {
namespace {

std::filesystem::path& dataFolder() {
    static std::filesystem::path folder;
    return folder;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

void CrashLog::Init(bool consolePresent) {
    namespace fs = std::filesystem;
    const fs::path folder = runnerDataFolder();
    // Without a folder nothing is set up, the handlers included.
    if (folder.empty()) return;
    dataFolder() = folder;
    std::error_code ec;
    fs::create_directories(folder, ec);

    if (fs::exists(FilePath("run.flag"), ec)) {
        // Both logs are read here because the steps below remove one and redirect into the other.
        const std::string errTail = ReadTail(FilePath("stderr.log"), kTailBytes);
        const std::string crashTail = ReadTail(FilePath("crash.txt"), kTailBytes);
        writeFile(FilePath("pending-crash.txt"), crashTail + "--- stderr ---\n" + errTail);
    }
    fs::remove(FilePath("crash.txt"), ec);
    writeFile(FilePath("run.flag"), {});
    if (!consolePresent) redirectStderr(FilePath("stderr.log"));
    installHandlers();
}

void CrashLog::MarkCleanExit() {
    if (dataFolder().empty()) return;
    std::error_code ec;
    std::filesystem::remove(FilePath("run.flag"), ec);
    std::filesystem::remove(FilePath(kLastRunLog), ec);
}

std::filesystem::path CrashLog::FilePath(std::string_view name) {
    if (dataFolder().empty()) return {};
    return dataFolder() / std::filesystem::path(std::string(name));
}

std::string CrashLog::ReadTail(const std::filesystem::path& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const auto size = static_cast<std::size_t>(in.tellg());
    // A 20,000-byte file with n = 16,384 is read from offset 3,616, a 500-byte file from 0.
    in.seekg(size > n ? static_cast<std::streamoff>(size - n) : 0);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace fenk::runner
