// Build-time tool: reads the IM rows table and writes
//   dispatch_generated.cpp  the dispatcher (one function per row, found by method key)
//   im_core_functions.h     every C function of the core with its C signature (X-macro)
//   im_rows_table.h         the rows as data, for tests that walk all of them
//   im_core_exports.txt     the C names the core library must export, one a line
// Usage: gen_dispatcher <rows table> <output folder>
// Any malformed row stops the build with the row's line number.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Arg {
    std::string key;   // call-map key, or "map" for the whole map
    std::string conv;  // text | json | int | int64 | real | map
};

struct Row {
    int line = 0;
    std::string key;       // "manager.method", or "-" for functions the channel calls itself
    std::string function;  // exact C name
    std::string kind;
    std::vector<Arg> args;
};

const std::set<std::string> kDispatchKinds = {"async", "send", "sync", "sync-int"};
const std::set<std::string> kChannelKinds = {"init", "uninit", "setter", "upload"};
const std::set<std::string> kConversions = {"text", "json", "int", "int64", "real"};

[[noreturn]] void fail(int line, const std::string& what) {
    throw std::runtime_error("im rows table, line " + std::to_string(line) + ": " + what);
}

bool isIdentifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

Row parseRow(const std::string& text, int line) {
    std::istringstream in(text);
    Row row;
    row.line = line;
    if (!(in >> row.key >> row.function >> row.kind)) fail(line, "expected key, C function, kind");
    if (!isIdentifier(row.function)) fail(line, "bad C function name '" + row.function + "'");
    const bool channel = kChannelKinds.count(row.kind) > 0;
    if (!channel && !kDispatchKinds.count(row.kind)) fail(line, "unknown kind '" + row.kind + "'");
    if (channel != (row.key == "-")) fail(line, "only channel functions have the key '-'");
    if (!channel) {
        const auto dot = row.key.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == row.key.size() ||
            row.key.find('.', dot + 1) != std::string::npos)
            fail(line, "method key must be manager.method");
    }
    std::string word;
    while (in >> word) {
        if (word == "map") {
            row.args.push_back({"map", "map"});
            continue;
        }
        const auto colon = word.find(':');
        if (colon == std::string::npos) fail(line, "argument '" + word + "' lacks :conversion");
        Arg arg{word.substr(0, colon), word.substr(colon + 1)};
        if (!isIdentifier(arg.key)) fail(line, "bad argument key '" + arg.key + "'");
        if (!kConversions.count(arg.conv)) fail(line, "unknown conversion '" + arg.conv + "'");
        row.args.push_back(arg);
    }
    for (const auto& a : row.args)
        if (a.conv == "map" && row.args.size() != 1) fail(line, "map must be the only argument");
    if (channel && !row.args.empty()) fail(line, "channel functions take no table arguments");
    if (row.kind == "sync-int" && !row.args.empty()) fail(line, "sync-int rows take no arguments");
    return row;
}

std::vector<Row> readTable(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<Row> rows;
    std::set<std::string> keys;
    std::map<std::string, const Row*> byFunction;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        const auto start = text.find_first_not_of(" \t\r");
        if (start == std::string::npos || text[start] == '#') continue;
        rows.push_back(parseRow(text, line));
    }
    for (const auto& row : rows) {
        if (row.key != "-" && !keys.insert(row.key).second)
            fail(row.line, "method key repeated: " + row.key);
        auto [it, fresh] = byFunction.emplace(row.function, &row);
        if (fresh) continue;
        // One C function behind two keys must be called the same way by both.
        const Row& first = *it->second;
        bool same = first.kind == row.kind && first.args.size() == row.args.size();
        for (size_t i = 0; same && i < row.args.size(); ++i)
            same = first.args[i].key == row.args[i].key && first.args[i].conv == row.args[i].conv;
        if (!same) fail(row.line, row.function + " is called differently by two rows");
    }
    return rows;
}

std::string cType(const std::string& conv) {
    if (conv == "int") return "int";
    if (conv == "int64") return "long long";
    if (conv == "real") return "double";
    return "const char*";
}

std::string paramName(const Arg& a) {
    return a.conv == "map" ? "request" : a.key;
}

// C parameter list and argument names of a function, as the core declares it.
std::pair<std::string, std::string> signature(const Row& row, std::string& ret) {
    std::vector<std::pair<std::string, std::string>> params;
    ret = "void";
    if (row.kind == "async" || row.kind == "upload")
        params.push_back({"FenkImBaseCallback", "callback"});
    if (row.kind == "send") params.push_back({"FenkImSendCallback", "callback"});
    if (row.kind == "init") params.push_back({"FenkImListenerCallback", "listener"});
    if (row.kind != "setter") params.push_back({"const char*", "operationID"});
    if (row.kind == "sync") ret = "char*";
    if (row.kind == "sync-int") ret = "long long";
    if (row.kind == "init") {
        ret = "unsigned char";
        params.push_back({"const char*", "config"});
    }
    if (row.kind == "setter") params.push_back({"FenkImListenerCallback", "listener"});
    if (row.kind == "upload") {
        params.push_back({"const char*", "request"});
        params.push_back({"FenkImListenerCallback", "progress"});
    }
    for (const auto& a : row.args) params.push_back({cType(a.conv), paramName(a)});
    std::string decl = "(", names = "(";
    for (size_t i = 0; i < params.size(); ++i) {
        decl += (i ? ", " : "") + params[i].first + " " + params[i].second;
        names += (i ? ", " : "") + params[i].second;
    }
    return {decl + ")", names + ")"};
}

const char* kBanner =
    "// Generated by gen_dispatcher from tools/gen_dispatcher/im_rows.txt; do not edit.\n";

void writeFunctionsHeader(const std::vector<Row>& rows, std::ostream& out) {
    out << kBanner << R"(#pragma once
/* Every C function of the IM core that the app calls, with its C signature.
 * FENK_IM_CORE_FUNCTIONS(X) expands X(kind, return type, name, (parameters), (argument names))
 * once per function; kind is async, send, sync, sync_int, init, uninit, setter or upload. */

#ifdef __cplusplus
extern "C" {
#endif
typedef void (*FenkImBaseCallback)(const char* operationID, int errCode, const char* errMsg,
                                   const char* data);
typedef void (*FenkImSendCallback)(const char* operationID, int errCode, const char* errMsg,
                                   const char* data, int progress);
typedef void (*FenkImListenerCallback)(int event, const char* data);
#ifdef __cplusplus
}
#endif

#define FENK_IM_CORE_FUNCTIONS(X) \
)";
    std::set<std::string> seen;
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        if (!seen.insert(row.function).second) continue;
        std::string ret;
        auto [decl, names] = signature(row, ret);
        std::string kind = row.kind == "sync-int" ? "sync_int" : row.kind;
        lines.push_back("    X(" + kind + ", " + ret + ", " + row.function + ", " + decl + ", " +
                        names + ")");
    }
    for (size_t i = 0; i < lines.size(); ++i)
        out << lines[i] << (i + 1 < lines.size() ? " \\\n" : "\n");
    out << "\n#define FENK_IM_CORE_FUNCTION_COUNT " << lines.size() << "\n";
}

void writeExports(const std::vector<Row>& rows, std::ostream& out) {
    std::set<std::string> seen;
    for (const auto& row : rows)
        if (seen.insert(row.function).second) out << row.function << "\n";
}

void writeRowsTable(const std::vector<Row>& rows, std::ostream& out) {
    out << kBanner << R"(#pragma once
// The dispatcher's rows as data: tests walk every row with it.
#include <string>
#include <vector>

namespace fenk::imchannel {

struct ImRowArg {
    std::string key;         // call-map key ("map": the whole call map without "ManagerName")
    std::string conversion;  // text, json, int, int64, real or map
};

struct ImRowInfo {
    std::string key;       // "manager.method"
    std::string function;  // the core's C function
    std::string kind;      // async, send, sync or sync-int
    std::vector<ImRowArg> args;
};

inline const std::vector<ImRowInfo>& imRows() {
    static const std::vector<ImRowInfo> rows = {
)";
    for (const auto& row : rows) {
        if (row.key == "-") continue;
        out << "        {\"" << row.key << "\", \"" << row.function << "\", \"" << row.kind
            << "\", {";
        for (size_t i = 0; i < row.args.size(); ++i)
            out << (i ? ", " : "") << "{\"" << row.args[i].key << "\", \"" << row.args[i].conv
                << "\"}";
        out << "}},\n";
    }
    out << "    };\n    return rows;\n}\n\n}  // namespace fenk::imchannel\n";
}

std::string converted(const Arg& a) {
    if (a.conv == "map") return "wholeMap(arena, a)";
    if (a.conv == "int64") return "toInt64(a, \"" + a.key + "\")";
    if (a.conv == "int") return "toInt(a, \"" + a.key + "\")";
    if (a.conv == "real") return "toReal(a, \"" + a.key + "\")";
    return (a.conv == "json" ? "asJson" : "asText") + std::string("(arena, a, \"") + a.key + "\")";
}

void writeDispatcher(const std::vector<Row>& rows, std::ostream& out) {
    out << kBanner << R"(#include <string_view>
#include <unordered_map>

#include "desktop/imchannel/dispatch_frame.h"

namespace fenk::imchannel {
namespace {

using namespace dispatch_frame;

)";
    int n = 0;
    std::vector<std::pair<std::string, std::string>> index;
    for (const auto& row : rows) {
        if (row.key == "-") continue;
        const std::string fn = "row" + std::to_string(n++);
        index.push_back({row.key, fn});
        out << "// " << row.key << " -> " << row.function << " (" << row.kind << ")\n";
        out << "Pending " << fn
            << "(OpenIMNative& n, [[maybe_unused]] const ArgMap& a, "
               "[[maybe_unused]] const ProgressFn& p) {\n";
        if (row.kind == "sync-int") {
            out << "    return callSyncInt(n, [&](const char* op) { return bindings(n)."
                << row.function << "(op); });\n}\n\n";
            continue;
        }
        std::string call = "bindings(n)." + row.function + "(";
        if (row.kind == "async" || row.kind == "send") call += "cb, ";
        call += "op";
        std::string body;
        for (size_t i = 0; i < row.args.size(); ++i) {
            const std::string v = "v" + std::to_string(i);
            body += "        const auto " + v + " = " + converted(row.args[i]) + ";\n";
            call += ", " + v;
        }
        call += ")";
        const bool usesArena = body.find("arena") != std::string::npos;
        const std::string arena = usesArena ? "Arena& arena" : "[[maybe_unused]] Arena& arena";
        if (row.kind == "async")
            out << "    return callAsync(n, [&](BaseCallback cb, const char* op, " << arena
                << ") {\n"
                << body << "        " << call << ";\n    });\n}\n\n";
        else if (row.kind == "send")
            out << "    return callSend(n, p, [&](SendCallback cb, const char* op, " << arena
                << ") {\n"
                << body << "        " << call << ";\n    });\n}\n\n";
        else
            out << "    return callSync(n, [&](const char* op, " << arena << ") {\n"
                << body << "        return " << call << ";\n    });\n}\n\n";
    }
    out << "using RowFn = Pending (*)(OpenIMNative&, const ArgMap&, const ProgressFn&);\n\n"
        << "const std::unordered_map<std::string_view, RowFn>& rowIndex() {\n"
        << "    static const std::unordered_map<std::string_view, RowFn> index = {\n";
    for (const auto& [key, fn] : index) out << "        {\"" << key << "\", &" << fn << "},\n";
    out << R"(    };
    return index;
}

}  // namespace

std::optional<Pending> dispatchGenerated(OpenIMNative& native, const std::string& manager,
                                         const std::string& method, const ArgMap& args,
                                         const ProgressFn& progress) {
    const std::string key = manager + "." + method;
    const auto& index = rowIndex();
    const auto it = index.find(key);
    if (it == index.end()) return std::nullopt;
    return it->second(native, args, progress);
}

}  // namespace fenk::imchannel
)";
}

void writeFile(const std::filesystem::path& path,
               void (*writer)(const std::vector<Row>&, std::ostream&),
               const std::vector<Row>& rows) {
    std::ostringstream text;
    writer(rows, text);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text.str();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: gen_dispatcher <rows table> <output folder>\n";
        return 2;
    }
    try {
        const auto rows = readTable(argv[1]);
        const std::filesystem::path dir = argv[2];
        std::filesystem::create_directories(dir);
        writeFile(dir / "dispatch_generated.cpp", writeDispatcher, rows);
        writeFile(dir / "im_core_functions.h", writeFunctionsHeader, rows);
        writeFile(dir / "im_rows_table.h", writeRowsTable, rows);
        writeFile(dir / "im_core_exports.txt", writeExports, rows);
    } catch (const std::exception& e) {
        std::cerr << "gen_dispatcher: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
