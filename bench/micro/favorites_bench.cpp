// The favorites list over 10,000 favorites: handing over one reply (rows
// near the viewport measured, the rest guessed from their length), and
// painting a full viewport from the cached layouts.
#include "ui/favorites/favorites_list.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

using fenk::Json;

// Builds a fixed set of favorites from their index, so runs can be compared, then times two
// separate costs. One benchmark hands the whole set to a shown list again and again; the other
// hands it over once and repeatedly renders the viewport into an off-screen image.
constexpr int kFavorites = 10'000;

QList<fenk::api::Favorite> favoritesForBench() {
    static const char* kinds[] = {"text", "link", "image", "file", "location", "voice", "card"};
    QList<fenk::api::Favorite> out;
    for (int i = 0; i < kFavorites; ++i) {
        // The kinds repeat every 7 records, and every third record has an empty sender. The filler
        // runs from 10 to 189 letters: i = 0 gives 10, i = 1 gives 63, i = 4 gives 10 + 212 % 180
        // = 42. As 53 and 180 share no factor, all 180 lengths come up before one repeats.
        const Json j = {{"id", "f" + std::to_string(i)},
                        {"kind", kinds[i % 7]},
                        {"summary", "Saved message " + std::to_string(i) + " " +
                                        std::string(size_t(10 + (i * 53) % 180), 'w') + " end"},
                        {"payload", {{"from", i % 3 ? "Bob" : ""}, {"message", Json::object()}}},
                        {"createdAt", "2026-03-03T09:05:00Z"}};
        out.append(fenk::api::Favorite::fromJson(j));
    }
    return out;
}

void BM_Favorites_SetItems(benchmark::State& state) {
    const auto items = favoritesForBench();
    fenk::ui::favorites::FavoritesList list;
    list.resize(460, 760);
    list.show();
    for (auto _ : state) {
        // From the second iteration on, the list already holds these same items, so this times
        // replacing a full list.
        list.setItems(items);
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_Favorites_SetItems)->Unit(benchmark::kMillisecond);

void BM_Favorites_PaintViewport(benchmark::State& state) {
    fenk::ui::favorites::FavoritesList list;
    list.resize(460, 760);
    list.show();
    list.setItems(favoritesForBench());
    QCoreApplication::processEvents();  // the scroll bar settles the width
    QImage canvas(460, 760, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The painter must end before the next one opens on the same image, so it lives for one
        // iteration.
        QPainter p(&canvas);
        list.viewport()->render(&p);
    }
}
BENCHMARK(BM_Favorites_PaintViewport)->Unit(benchmark::kMicrosecond);

}  // namespace
