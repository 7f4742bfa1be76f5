#pragma once
// The goals of the benchmarks, written beside each benchmark: which figure of
// which benchmark, and the bound it must keep. The benchmark program prints
// every measured figure that has a goal against it, met or not, at the end of
// a run (tools/bench.sh runs the ones with goals).
//
//   FENK_GOAL_AT_MOST("BM_ChatScroll5000", "p99_ms", 4, "chat scroll 5,000, p99 frame");
//
// The benchmark is its family name ("BM_X", every argument) or one instance
// ("BM_X/2000"); the figure is a counter's name or "time" (the run's wall time
// per iteration, in ms).
#include <string>
#include <vector>

namespace fenk::bench {

struct Goal {
    std::string benchmark;
    std::string figure;
    bool atMost = true;
    double bound = 0;
    std::string what;
};

inline std::vector<Goal>& goals() {
    static std::vector<Goal> all;
    return all;
}

struct GoalAdded {
    GoalAdded(const char* benchmark, const char* figure, bool atMost, double bound, const char* what) {
        goals().push_back(Goal{benchmark, figure, atMost, bound, what});
    }
};

}  // namespace fenk::bench

#define FENK_GOAL_JOIN2(a, b) a##b
#define FENK_GOAL_JOIN(a, b) FENK_GOAL_JOIN2(a, b)
#define FENK_GOAL_AT_MOST(benchmark, figure, bound, what)                                                 \
    static const ::fenk::bench::GoalAdded FENK_GOAL_JOIN(fenkGoal, __COUNTER__)(benchmark, figure, true, \
                                                                                 bound, what)
#define FENK_GOAL_AT_LEAST(benchmark, figure, bound, what)                                                 \
    static const ::fenk::bench::GoalAdded FENK_GOAL_JOIN(fenkGoal, __COUNTER__)(benchmark, figure, false, \
                                                                                 bound, what)
