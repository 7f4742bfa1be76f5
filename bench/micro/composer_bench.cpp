// The composer with 2,000 characters typed: one key press through the key
// handler and the field to the repainted composer (target under 4 ms).
#include "ui/composer/composer.h"
#include "ui/composer/composer_field.h"

#include "goal.h"
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QKeyEvent>

namespace {

void BM_ComposerKeyToRepaint(benchmark::State& state) {
    fenk::ui::Composer composer;
    fenk::ui::ComposerArgs args;
    args.onSend = [] {};
    args.onMention = [] {};
    composer.setArgs(args);
    composer.resize(720, 220);
    composer.show();
    QString text;
    while (text.size() < 2000) text += QStringLiteral("The quick brown fox jumps over the lazy dog. ");
    composer.setText(text.left(2000));
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // Alternate typing a letter and deleting it, so the text stays 2,000 long.
        const bool type = (i++ % 2) == 0;
        QKeyEvent press(QEvent::KeyPress, type ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                        type ? QStringLiteral("a") : QString());
        QApplication::sendEvent(composer.field(), &press);
        // Painting the composer paints its children, the field included.
        composer.repaint();
    }
    state.counters["chars"] = double(composer.text().size());
}
BENCHMARK(BM_ComposerKeyToRepaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);
FENK_GOAL_AT_MOST("BM_ComposerKeyToRepaint", "time", 4, "composer key to repaint, 2,000 chars");

}  // namespace
