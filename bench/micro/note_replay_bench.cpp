// A recording of 260,000 keystrokes replayed through the editor's local path:
// each one applied to the editor's record of the note and put on its undo
// history (the step the text view takes for every change it reads back), then
// handed to the OT client, which has one change in flight and composes the
// rest into its waiting buffer; the back end's acknowledgement arrives 40 ms
// after a send on the recording's clock. The recording is generated (see
// typing_trace.h): the label of the run says so.
#include "notes/delta/delta.h"
#include "notes/edit/local_edit.h"
#include "notes/live/ot_client.h"
#include "typing_trace.h"

#include "goal.h"
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using fenk::bench::TypingTrace;
using fenk::notes::Delta;

constexpr size_t kKeystrokes = 260'000;
constexpr unsigned kSeed = 20261217;
constexpr qint64 kRoundTripMs = 40;

struct Recording {
    TypingTrace trace;
    std::vector<Delta> changes;
};

const Recording& recording() {
    static const Recording r = [] {
        Recording out;
        out.trace = fenk::bench::makeTypingTrace(kKeystrokes, kSeed);
        out.changes.reserve(out.trace.patches.size());
        for (const auto& p : out.trace.patches) {
            Delta d;
            d.retain(p.position);
            d.insert(p.inserted);
            d.remove(p.removed);
            out.changes.push_back(std::move(d));
        }
        const TypingTrace& t = out.trace;
        std::fprintf(stderr,
                     "typing recording: GENERATED here (seed %u), not a public recording: %zu keystrokes over %.1f h, "
                     "%lld typed, %lld backspaces, %lld word deletes, %lld selections deleted, %lld typed over, "
                     "%lld pastes, %lld caret jumps; final text %lld units\n",
                     kSeed, t.patches.size(), double(t.patches.back().atMs) / 3.6e6, (long long)t.typed,
                     (long long)t.backspaces, (long long)t.wordDeletes, (long long)t.rangeDeletes,
                     (long long)t.typedOver, (long long)t.pastes, (long long)t.jumps, (long long)t.finalLength);
        return out;
    }();
    return r;
}

void BM_NoteReplayTyping(benchmark::State& state) {
    const Recording& rec = recording();
    const auto& patches = rec.trace.patches;
    qint64 finalLength = 0;
    for (auto _ : state) {
        Delta doc = fenk::notes::emptyDocument();
        fenk::notes::NoteHistory history;
        fenk::notes::OtClient ot(QStringLiteral("me"));
        qint64 sentAt = 0;
        for (size_t i = 0; i < patches.size(); ++i) {
            const qint64 now = patches[i].atMs;
            if (ot.outstanding && now >= sentAt + kRoundTripMs) {
                const auto answer = ot.receive(ot.rev + 1, *ot.outstanding, ot.cid());
                if (const auto* ack = std::get_if<fenk::notes::OtAck>(&answer); ack && ack->next) sentAt = now;
            }
            fenk::notes::recordLocalEdit(doc, history, rec.changes[i], now);
            if (ot.local(rec.changes[i])) sentAt = now;
        }
        finalLength = doc.length();
        benchmark::DoNotOptimize(history.size());
    }
    if (finalLength != rec.trace.finalLength + 1) {
        state.SkipWithError("the replayed note is not the recording's text");
        return;
    }
    state.SetLabel("generated recording (seeded), not a public one");
    state.counters["keys_per_s"] =
        benchmark::Counter(double(patches.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["final_units"] = double(finalLength);
}
BENCHMARK(BM_NoteReplayTyping)->Unit(benchmark::kMillisecond)->MinTime(2.0);
FENK_GOAL_AT_LEAST("BM_NoteReplayTyping", "keys_per_s", 2e6,
                   "replaying 260,000 recorded keystrokes (generated) through the editor's local path");

}  // namespace
