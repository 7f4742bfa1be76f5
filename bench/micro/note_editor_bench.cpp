// Typing into a long note as the user waits for it: one key press through
// the real editor widget, offscreen (read back as a change, applied to the
// editor's record, put on the undo history), the events it posted, and the
// repainted text with the layout it needs, 200 comment marks and 5 other
// people's carets; wall time per key press. A page is 3,000 UTF-16 units in
// 60 lines; the counters give the 95th percentile in ms (targets: 100 pages
// <= 4 ms and <= 2x the 10-page figure). The remote case applies another
// client's operation with 500 entries on the undo history.
#include "notes/delta/delta.h"
#include "ui/notes/editor/note_text_edit.h"

#include "goal.h"
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <algorithm>
#include <vector>

namespace {

using fenk::notes::Delta;
using fenk::ui::notes::NoteTextEdit;

Delta longNote(int pages) {
    Delta doc;
    const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog, again."
                                        "0123456789012345678901234567890123456789012345")
                             .left(49);
    for (int i = 0; i < pages * 60; ++i) {
        if (i % 20 == 0) {
            doc.insert(line.left(20));
            doc.insert(QStringLiteral("\n"), fenk::Json{{"header", 2}});
        } else if (i % 7 == 0) {
            doc.insert(line.left(10), fenk::Json{{"bold", true}});
            doc.insert(line.mid(10) + QStringLiteral("\n"));
        } else {
            doc.insert(line + QStringLiteral("\n"));
        }
    }
    return doc;
}

void setUp(NoteTextEdit& edit, int pages) {
    edit.resize(900, 700);
    edit.setContent(longNote(pages));
    QList<fenk::notes::NoteSel> marks;
    const qint64 len = edit.documentLength();
    for (int i = 0; i < 200; ++i) marks.append({len * i / 200, 12});
    edit.setHighlights(marks);
    QList<fenk::notes::LiveUser> users;
    for (int i = 0; i < 5; ++i)
        users.append({QStringLiteral("c%1").arg(i), QStringLiteral("u%1").arg(i), fenk::notes::NoteSel{len / 2 + i * 40, i}});
    edit.setRemoteUsers(users);
    edit.show();
    edit.selectRange(len / 2, 0);
    edit.ensureCursorVisible();
    QCoreApplication::processEvents();
}

double p95(std::vector<double> ms) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

void BM_NoteTyping(benchmark::State& state) {
    NoteTextEdit edit;
    setUp(edit, int(state.range(0)));
    std::vector<double> times;
    int i = 0;
    for (auto _ : state) {
        const bool type = (i++ % 2) == 0;
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, type ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                        type ? QStringLiteral("a") : QString());
        QApplication::sendEvent(&edit, &press);
        // What the key press left for later (the layout's size and scroll
        // range updates), then the paint with the layout of the lines in view.
        QCoreApplication::sendPostedEvents();
        edit.viewport()->repaint();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["p95_ms"] = p95(times);
    state.counters["units"] = double(edit.documentLength());
}
BENCHMARK(BM_NoteTyping)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(1.0);
FENK_GOAL_AT_MOST("BM_NoteTyping/100", "p95_ms", 4, "note typing, 100 pages, p95");

void BM_NoteRemoteOp(benchmark::State& state) {
    NoteTextEdit edit;
    setUp(edit, 100);
    qint64 now = 0;
    edit.setNow([&now] { return now; });
    // 500 entries of this user's own typing, each more than a second apart.
    for (int k = 0; k < 500; ++k) {
        now += 2000;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
        QApplication::sendEvent(&edit, &press);
    }
    std::vector<double> times, applying, painting;
    qint64 at = 10;
    for (auto _ : state) {
        Delta remote;
        remote.retain(at);
        remote.insert(QStringLiteral("r"));
        at = (at + 997) % (edit.documentLength() - 2);
        QElapsedTimer t;
        t.start();
        edit.applyRemote(remote);
        // What the toolbar asks after every change.
        benchmark::DoNotOptimize(edit.canUndo());
        const qint64 applied = t.nsecsElapsed();
        edit.viewport()->repaint();
        const qint64 total = t.nsecsElapsed();
        times.push_back(double(total) / 1e6);
        applying.push_back(double(applied) / 1e6);
        painting.push_back(double(total - applied) / 1e6);
    }
    state.counters["p95_ms"] = p95(times);
    state.counters["apply_p95_ms"] = p95(applying);
    state.counters["paint_p95_ms"] = p95(painting);
    state.counters["undo"] = double(edit.history().size());
}
BENCHMARK(BM_NoteRemoteOp)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
