#pragma once
// The pair card and the relation ring card, painted at their fixed logical
// size (360 x 360 square, 360 x 640 portrait) on any painter: the on-screen
// preview scales the painter, the export paints into a 1080-pixel-wide image.
// Nothing here depends on the size of a window.
#include "im/pair_history/pair_history.h"
#include "ui/us/charts/card_palette.h"

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <functional>
#include <optional>

namespace fenk::ui::us::cards {

// A face on a card: picture URL, user id, name (each may be empty).
struct CardPerson {
    QString face{}, id{}, name{};
};

QSizeF cardSize(bool square);
constexpr int kExportWidth = 1080;

struct PairCardInput {
    api::PairRecord record{};
    pair_history::PairCardOptions options{};
    CardPerson me{}, peer{};
    QDateTime now{};
};

// The texts of a pair card, decided before anything is painted.
struct PairCardTexts {
    QString heading{};
    QString peerName{};  // empty: the peer is not shown
    QString days{};      // empty for the ring style
    QString dateLine{};
    QString stats{};     // empty: no statistics line
    bool showPeer = false;
};
PairCardTexts pairCardTexts(const PairCardInput& in);

// Paints a person's face into a box (already clipped to its circle).
using FacePainter = std::function<void(QPainter&, const QRect&, const CardPerson&)>;

// faces: where avatars come from (empty: initials only).
void paintPairCard(QPainter& p, const PairCardInput& in, const charts::CardPalette& palette, const QFont& base,
                   const FacePainter& faces);

struct RingCardTexts {
    QString title{}, summary{};
    QStringList legend{};
};
RingCardTexts ringCardTexts(const pair_history::RingYear& year);
void paintRingCard(QPainter& p, const pair_history::RingYear& year, bool square, const charts::CardPalette& palette,
                   const QFont& base);

// Paints a card of the given shape into a new image 1080 pixels wide. Any
// thread: the painting functions read only what they were given.
QImage renderCardImage(bool square, const std::function<void(QPainter&)>& paint);
// The image as PNG bytes; none when encoding failed. The image is released either way.
std::optional<QByteArray> encodePng(QImage image);

}  // namespace fenk::ui::us::cards
