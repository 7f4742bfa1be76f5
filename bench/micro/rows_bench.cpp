// Message rows of the chat: laying out 1,000 mixed rows at one width (again,
// as every rebuild of the list does, and with no text measured before: all
// of them, and in the list up to its first frame),
// laying them out again after the width changed, and painting a full viewport
// of mixed rows from their cached layouts; then the same rows with a media
// loader: pictures and quote thumbnails decoded from files, link previews,
// pinned rows and burn countdowns.
#include "api/records/misc_records.h"
#include "imsdk/im_types.h"
#include "media/sent_paths.h"
#include "ui/chat/message_list.h"
#include "ui/chat/rows/bubble_row_painter.h"
#include "ui/chat/rows/row_media.h"
#include "ui/chat/rows/text_measure.h"

#include "goal.h"
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using fenk::Json;
using fenk::imsdk::ImMessage;
using fenk::ui::chat::RowLayout;
using fenk::ui::chat::RowState;

constexpr int kRows = 1000;
constexpr qint64 kRowsT0 = 1765700000000;

ImMessage mixedMessage(int i) {
    const std::string from = i % 3 ? "bob" : "alice";
    Json m{{"clientMsgID", "b" + std::to_string(i)}, {"sendID", from}, {"senderNickname", "Bob"},
           {"status", 2}, {"seq", i + 1}, {"sendTime", kRowsT0 + i * 40'000LL}};
    switch (i % 10) {
    case 0:
        m["contentType"] = 102;
        m["pictureElem"] = {{"sourcePicture", {{"width", 800}, {"height", 600}}}};
        break;
    case 1:
        m["contentType"] = 105;
        m["fileElem"] = {{"fileName", "report-" + std::to_string(i) + ".pdf"}, {"fileSize", 120000 + i}};
        break;
    case 2:
        m["contentType"] = 103;
        m["soundElem"] = {{"duration", i % 40}};
        break;
    case 3:
        m["contentType"] = 1501;
        m["notificationElem"] = {{"detail", "{}"}};
        break;
    case 4:
        m["contentType"] = 109;
        m["locationElem"] = {{"description", R"({"name":"Trailhead","addr":"Ridge Road 14"})"},
                             {"latitude", 46.5}, {"longitude", 8.1}};
        break;
    case 5:
        m["contentType"] = 101;
        m["textElem"] = {{"content", "see https://example.com/trail/" + std::to_string(i) +
                                         " before we go, it has the map and the weather 🙂"}};
        break;
    default:
        m["contentType"] = 101;
        m["textElem"] = {{"content", std::string(size_t(20 + (i * 37) % 260), 'a') + " words " +
                                         std::to_string(i) + " and some more text to wrap"}};
        for (size_t k = 7; k < m["textElem"]["content"].get<std::string>().size(); k += 9)
            m["textElem"]["content"].get_ref<std::string&>()[k] = ' ';
    }
    return ImMessage(m);
}

struct RowsWorld {
    std::vector<ImMessage> messages;
    std::vector<RowState> states;
    fenk::ui::chat::rows::BubbleRowPainter painter;
    RowsWorld() {
        for (int i = 0; i < kRows; ++i) {
            messages.push_back(mixedMessage(i));
            RowState s;
            s.me = "alice";
            s.mine = messages.back().sendID() == "alice";
            s.first = i % 3 == 0;
            s.last = i % 3 == 2;
            s.bubbleMax = 448;
            states.push_back(s);
        }
    }
    std::vector<std::unique_ptr<RowLayout>> layoutAll(int width) {
        std::vector<std::unique_ptr<RowLayout>> out;
        out.reserve(messages.size());
        for (size_t i = 0; i < messages.size(); ++i) out.push_back(painter.layout(messages[i], states[i], width));
        return out;
    }
};

RowsWorld& rowsWorld() {
    static RowsWorld* w = new RowsWorld;
    return *w;
}

void BM_RowsLayout1000(benchmark::State& state) {
    RowsWorld& w = rowsWorld();
    for (auto _ : state) benchmark::DoNotOptimize(w.layoutAll(740));
}
BENCHMARK(BM_RowsLayout1000)->Unit(benchmark::kMillisecond);

// Every row laid out with no text measured before: all the work a list of
// 1,000 rows opened for the first time holds, though no frame waits for all of it.
void BM_RowsLayout1000UnmeasuredAll(benchmark::State& state) {
    RowsWorld& w = rowsWorld();
    for (auto _ : state) {
        state.PauseTiming();
        fenk::ui::chat::rows::clearRowTextMeasures();
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.layoutAll(740));
    }
}
BENCHMARK(BM_RowsLayout1000UnmeasuredAll)->Unit(benchmark::kMillisecond);

// The rows as the chat's list holds them.
class WorldRows : public fenk::ui::chat::RowSource {
public:
    explicit WorldRows(RowsWorld& w) : w_(w) {}
    int count = 0;
    int rowCount() const override { return count; }
    QString rowKey(int i) const override { return QString::fromStdString(w_.messages[size_t(i)].clientMsgID()); }
    const ImMessage& rowMessage(int i) const override { return w_.messages[size_t(i)]; }
    RowState rowState(int i) const override { return w_.states[size_t(i)]; }

private:
    RowsWorld& w_;
};

// 1,000 rows with no text measured before, put in the chat's list (a history
// opened for the first time) up to its first painted frame: what the user
// waits for. The rows out of view are measured after, in slices between
// frames: the worst of those turns and the time until all are exact are
// counters.
void BM_RowsLayout1000Unmeasured(benchmark::State& state) {
    RowsWorld& w = rowsWorld();
    WorldRows rows(w);
    fenk::ui::chat::MessageList list(rows);
    list.setPainter(std::make_unique<fenk::ui::chat::rows::BubbleRowPainter>());
    list.resize(740, 760);
    list.show();
    QCoreApplication::processEvents();
    double sliceMax = 0, settledMax = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rows.count = 0;
        list.reload();
        fenk::ui::chat::rows::clearRowTextMeasures();
        rows.count = kRows;
        state.ResumeTiming();
        list.reload();
        list.viewport()->repaint();
        state.PauseTiming();
        QElapsedTimer settled;
        settled.start();
        while (list.roughRows() > 0) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents();
            sliceMax = std::max(sliceMax, double(turn.nsecsElapsed()) / 1e6);
        }
        settledMax = std::max(settledMax, double(settled.nsecsElapsed()) / 1e6);
        state.ResumeTiming();
    }
    state.counters["slice_max_ms"] = sliceMax;
    state.counters["all_exact_ms"] = settledMax;
}
BENCHMARK(BM_RowsLayout1000Unmeasured)->Unit(benchmark::kMillisecond);
FENK_GOAL_AT_MOST("BM_RowsLayout1000Unmeasured", "time", 16, "rows layout 1,000, no text measured before, to the first frame");

void BM_RowsRelayoutAfterWidthChange(benchmark::State& state) {
    RowsWorld& w = rowsWorld();
    auto wide = w.layoutAll(740);
    for (auto _ : state) {
        wide.clear();  // the list drops every layout when the width changes
        wide = w.layoutAll(state.iterations() % 2 ? 520 : 740);
    }
}
BENCHMARK(BM_RowsRelayoutAfterWidthChange)->Unit(benchmark::kMillisecond);

// One message at the longest a message may be (16,000 UTF-16 units), as the
// chat shows it when opened: laid out with nothing measured before and
// painted once. Argument: 0 letters without a space, 1 Chinese, 2 Arabic.
void BM_RowsLongTextOpen(benchmark::State& state) {
    static const char* const kPieces[] = {"a", "中", "ب"};
    std::string text;
    for (int i = 0; i < 16'000; ++i) text += kPieces[state.range(0)];
    const ImMessage message(Json{{"clientMsgID", "long"}, {"sendID", "bob"}, {"senderNickname", "Bob"},
                                 {"status", 2}, {"seq", 1}, {"sendTime", kRowsT0}, {"contentType", 101},
                                 {"textElem", {{"content", text}}}});
    RowState row;
    row.me = "alice";
    row.first = row.last = true;
    row.bubbleMax = 448;
    fenk::ui::chat::rows::BubbleRowPainter painter;
    QImage frame(740, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        fenk::ui::chat::rows::clearRowTextMeasures();
        frame.fill(Qt::white);
        state.ResumeTiming();
        const auto layout = painter.layout(message, row, 740);
        QPainter p(&frame);
        layout->paint(p, QRect(0, 0, 740, std::min(layout->height(), frame.height())), row);
    }
}
BENCHMARK(BM_RowsLongTextOpen)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
FENK_GOAL_AT_MOST("BM_RowsLongTextOpen", "time", 16, "a message at the length limit, opened (one frame)");

void BM_RowsPaintViewport(benchmark::State& state) {
    RowsWorld& w = rowsWorld();
    const auto layouts = w.layoutAll(740);
    QImage frame(740, 760, QImage::Format_ARGB32_Premultiplied);
    // The rows of one viewport in the middle of the history.
    size_t first = 400, last = first;
    for (int y = 0; last < layouts.size() && y < frame.height(); ++last) y += layouts[last]->height();
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        int y = 0;
        for (size_t i = first; i < last; ++i) {
            const int h = layouts[i]->height();
            layouts[i]->paint(p, QRect(0, y, 740, h), w.states[i]);
            y += h;
        }
    }
    state.counters["rows"] = double(last - first);
}
BENCHMARK(BM_RowsPaintViewport)->Unit(benchmark::kMillisecond);

// The rows again, drawn with a media loader: every picture is one of mine
// with its file on this device, every third text quotes a picture (its
// thumbnail decoded too), links have previews, some rows are pinned and some
// burn with a countdown.
struct MediaRowsWorld {
    QTemporaryDir dir;
    std::vector<ImMessage> messages;
    std::vector<RowState> states;
    fenk::ui::chat::rows::RowMedia media;
    fenk::ui::chat::rows::BubbleRowPainter painter{&media};

    static QCoro::Task<std::optional<fenk::api::LinkPreview>> preview(QString) {
        co_return fenk::api::LinkPreview{"Ridge trail", "Maps and the weather", "", "example.com"};
    }
    QString pictureFile(int i) {
        QImage image(1200, 900, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 120, 200));
        const QString path = dir.filePath(QString("p%1.jpg").arg(i));
        image.save(path, "JPG");
        return path;
    }
    MediaRowsWorld() {
        media.setPreviewFetch(preview);
        for (int i = 0; i < kRows; ++i) {
            Json m = mixedMessage(i).json();
            const std::string id = m["clientMsgID"].get<std::string>();
            if (i % 10 == 0) {
                m["sendID"] = "alice";
                const QString path = pictureFile(i % 40);
                m["pictureElem"]["sourcePath"] = path.toStdString();
                fenk::media::noteSentPath(QString::fromStdString(id), path);
            } else if (i % 10 == 7) {
                Json quoted = messages[size_t(i - 7)].json();
                m["contentType"] = 114;
                m["quoteElem"] = {{"text", m["textElem"]["content"]}, {"quoteMessage", quoted}};
                m.erase("textElem");
            }
            messages.emplace_back(m);
            RowState s;
            s.me = "alice";
            s.mine = messages.back().sendID() == "alice";
            s.first = i % 3 == 0;
            s.last = i % 3 == 2;
            s.bubbleMax = 448;
            s.pinned = i % 25 == 6;
            s.burning = i % 17 == 8;
            if (s.burning) s.burnLeft = 30 - i % 30;
            if (i % 4 == 1) s.reactions = {{QStringLiteral("\U0001F44D"), 2}, {QStringLiteral("\u2764\uFE0F"), 1}};
            states.push_back(s);
        }
    }
    std::vector<std::unique_ptr<RowLayout>> layoutAll(int width) {
        std::vector<std::unique_ptr<RowLayout>> out;
        out.reserve(messages.size());
        for (size_t i = 0; i < messages.size(); ++i) out.push_back(painter.layout(messages[i], states[i], width));
        return out;
    }
    // Paints rows [first, last) into frame, the way the list paints a viewport.
    void paint(QImage& frame, const std::vector<std::unique_ptr<RowLayout>>& layouts, size_t first, size_t last) {
        frame.fill(Qt::white);
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        int y = 0;
        for (size_t i = first; i < last; ++i) {
            const int h = layouts[i]->height();
            layouts[i]->paint(p, QRect(0, y, frame.width(), h), states[i]);
            y += h;
        }
    }
};

MediaRowsWorld& mediaRowsWorld() {
    static MediaRowsWorld* w = new MediaRowsWorld;
    return *w;
}

void BM_RowsLayout1000WithMedia(benchmark::State& state) {
    MediaRowsWorld& w = mediaRowsWorld();
    w.layoutAll(740);
    QCoreApplication::processEvents();  // previews arrived: cards are laid out below
    for (auto _ : state) benchmark::DoNotOptimize(w.layoutAll(740));
}
BENCHMARK(BM_RowsLayout1000WithMedia)->Unit(benchmark::kMillisecond);

// A viewport of rows whose pictures were decoded before (the usual frame),
// and the first frame over rows whose pictures are not decoded yet: the
// decodes run right after that frame, and are timed with it.
void BM_RowsPaintViewportWithMedia(benchmark::State& state) {
    MediaRowsWorld& w = mediaRowsWorld();
    const auto layouts = w.layoutAll(740);
    QImage frame(740, 760, QImage::Format_ARGB32_Premultiplied);
    size_t first = 400, last = first;
    for (int y = 0; last < layouts.size() && y < frame.height(); ++last) y += layouts[last]->height();
    w.paint(frame, layouts, first, last);
    QCoreApplication::processEvents();
    for (auto _ : state) w.paint(frame, layouts, first, last);
    state.counters["rows"] = double(last - first);
}
BENCHMARK(BM_RowsPaintViewportWithMedia)->Unit(benchmark::kMillisecond);

void BM_RowsFirstPaintWithDecodes(benchmark::State& state) {
    QImage frame(740, 760, QImage::Format_ARGB32_Premultiplied);
    size_t start = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh loader each time: nothing decoded yet.
        auto media = std::make_unique<fenk::ui::chat::rows::RowMedia>();
        MediaRowsWorld& w = mediaRowsWorld();
        fenk::ui::chat::rows::BubbleRowPainter painter(media.get());
        std::vector<std::unique_ptr<RowLayout>> layouts;
        size_t last = start;
        for (int y = 0; last < w.messages.size() && y < frame.height(); ++last) {
            layouts.push_back(painter.layout(w.messages[last], w.states[last], 740));
            y += layouts.back()->height();
        }
        state.ResumeTiming();
        frame.fill(Qt::white);
        {
            QPainter p(&frame);
            int y = 0;
            for (size_t i = 0; i < layouts.size(); ++i) {
                const int h = layouts[i]->height();
                layouts[i]->paint(p, QRect(0, y, 740, h), w.states[start + i]);
                y += h;
            }
        }
        QCoreApplication::processEvents();  // the decodes queued by that frame
        state.PauseTiming();
        layouts.clear();
        media.reset();
        start = (start + 40) % 800;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RowsFirstPaintWithDecodes)->Unit(benchmark::kMillisecond);

}  // namespace
