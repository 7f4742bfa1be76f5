/*
 * Runs the registered benchmarks and sets their figures against the goals declared for them. main
 * takes its own flag out of the arguments, hands the rest to Google Benchmark and runs with a
 * console reporter that prints as usual while keeping a copy of each measured run. When the
 * library finalizes the reporter, the kept runs are matched with goals() and a table of verdicts
 * follows the normal output. A missed goal shows only in that table: the exit code stays 0.
 */
#include <benchmark/benchmark.h>
#include <QApplication>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "goal.h"

namespace {

using fenk::bench::Goal;
using fenk::bench::goals;
using Run = benchmark::BenchmarkReporter::Run;

// Goals on "time" are in milliseconds whatever unit the benchmark reports in: 2500 in microseconds
// gives 2.5.
double toMs(double value, benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond: return value / 1e6;
        case benchmark::kMicrosecond: return value / 1e3;
        case benchmark::kMillisecond: return value;
        case benchmark::kSecond: return value * 1e3;
    }
    return value;
}

// A goal that names the family alone covers its runs with any arguments; one such as
// BM_NoteTyping/100 covers only the run whose args are 100.
bool goalCovers(const Goal& goal, const Run& run) {
    const std::string& family = run.run_name.function_name;
    return goal.benchmark == family ||
           (!run.run_name.args.empty() && goal.benchmark == family + "/" + run.run_name.args);
}

// The usual console output, then every figure that has a goal against it.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& reports) override {
        // Aggregates such as the mean or median are left out, so repetitions are judged run by
        // run.
        for (const Run& r : reports)
            if (r.run_type == Run::RT_Iteration) runs_.push_back(r);
        ConsoleReporter::ReportRuns(reports);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        struct Row {
            std::string what, name, figure, measured, goal, verdict;
        };
        std::vector<Row> rows;
        int met = 0, missed = 0;
        // Rows follow the order of the goals. A goal that covers several runs gets a row for each,
        // and one whose benchmark did not run gets none.
        for (const Goal& goal : goals()) {
            for (const Run& run : runs_) {
                if (!goalCovers(goal, run)) continue;
                Row row{goal.what, run.run_name.function_name +
                                       (run.run_name.args.empty() ? "" : "/" + run.run_name.args),
                        goal.figure, "", (goal.atMost ? "<= " : ">= ") + format(goal.bound), ""};
                if (run.error_occurred) {
                    row.measured = "-";
                    row.verdict = "ERROR " + run.error_message;
                    ++missed;
                } else {
                    double value = 0;
                    bool found = true;
                    // Only "time" is converted; any other figure is looked up among the run's
                    // counters and compared in the unit it was stored in.
                    if (goal.figure == "time") {
                        value = toMs(run.GetAdjustedRealTime(), run.time_unit);
                    } else if (auto c = run.counters.find(goal.figure); c != run.counters.end()) {
                        value = c->second.value;
                    } else {
                        found = false;
                    }
                    // The unrounded value is compared, so 4.004 against a bound of 4 prints as
                    // 4.00 and is still NOT MET. A counter that is absent counts as missed too.
                    const bool ok = found && (goal.atMost ? value <= goal.bound : value >= goal.bound);
                    row.measured = found ? format(value) : "-";
                    row.verdict = !found ? "NO FIGURE" : ok ? "met" : "NOT MET";
                    ++(ok ? met : missed);
                }
                rows.push_back(std::move(row));
            }
        }
        if (rows.empty()) return;
        // The starting widths are the lengths of the header words; the verdict comes last and
        // needs no padding.
        size_t w[5] = {4, 9, 6, 8, 4};
        for (const Row& r : rows) {
            w[0] = std::max(w[0], r.what.size());
            w[1] = std::max(w[1], r.name.size());
            w[2] = std::max(w[2], r.figure.size());
            w[3] = std::max(w[3], r.measured.size());
            w[4] = std::max(w[4], r.goal.size());
        }
        auto& out = GetOutputStream();
        const auto line = [&](const Row& r) {
            char buf[1024];
            std::snprintf(buf, sizeof buf, "%-*s  %-*s  %-*s  %*s  %-*s  %s\n", int(w[0]), r.what.c_str(),
                          int(w[1]), r.name.c_str(), int(w[2]), r.figure.c_str(), int(w[3]), r.measured.c_str(),
                          int(w[4]), r.goal.c_str(), r.verdict.c_str());
            out << buf;
        };
        out << "\nGoals (figures in ms unless the figure's name says otherwise)\n";
        line(Row{"what", "benchmark", "figure", "measured", "goal", "verdict"});
        for (const Row& r : rows) line(r);
        out << met << " met, " << missed << " not met\n";
    }

private:
    static std::string format(double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, v >= 100 ? "%.0f" : v >= 10 ? "%.1f" : "%.2f", v);
        return buf;
    }
    std::vector<Run> runs_;
};

// The benchmarks that have a goal, as a filter.
std::string goalFilter() {
    // The names are anchored at both ends: BM_NoteTyping/100 also matches with a suffix such as
    // /min_time:1.000, but not BM_NoteTyping/1000.
    std::string filter = "^(";
    for (size_t i = 0; i < goals().size(); ++i) filter += (i ? "|" : "") + goals()[i].benchmark;
    return filter + ")(/|$)";
}

}  // namespace

// The chat benchmarks paint widgets: one QApplication (offscreen unless told
// otherwise) for every benchmark of the run. --goals_only runs the benchmarks
// that have a goal, or those a --benchmark_filter picks.
int main(int argc, char** argv) {
    // Qt picks its platform plugin when the QApplication is constructed, so this has to come
    // first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to its arguments, so they must outlive it; giving it its own
    // set also keeps Qt away from the benchmark flags.
    static int qtArgc = 1;
    static char name[] = "fenk_bench";
    static char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    bool goalsOnly = false, filtered = false;
    int kept = 0;
    // Compacts argv in place without --goals_only, which the library would reject as unrecognized.
    // kept never passes i, so no argument is overwritten before it is read.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--goals_only") == 0)
            goalsOnly = true;
        else
            argv[kept++] = argv[i];
        // 18 is the length of the flag's name, so the form with =pattern after it matches as well.
        filtered |= std::strncmp(argv[i], "--benchmark_filter", 18) == 0;
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GoalReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                : benchmark::ConsoleReporter::OO_Tabular);
    // A filter given narrows the run itself (the table shows the goals only).
    if (goalsOnly && !filtered)
        benchmark::RunSpecifiedBenchmarks(&reporter, goalFilter());
    else
        benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
