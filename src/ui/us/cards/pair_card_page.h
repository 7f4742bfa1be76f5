#pragma once
// The pair card page and the relation ring page: a scaled preview of the
// card, the choice chips, and the actions that export the card as a PNG to
// save, post as a moment, or send to the peer's chat.
#include "ui/kit/page.h"
#include "ui/us/cards/card_paint.h"

#include <QHash>
#include <QImage>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

#include "ui/widgets/avatar_painter.h"

namespace fenk::ui::us {

class UsSpace;

namespace cards {

// The card at its fixed logical size, scaled down to fit, with rounded
// corners and a shadow on screen only; render() is the full card rectangle.
// The card itself is drawn on a worker at the size shown (its text is most
// of a frame's work) and painted from that picture; until the picture for
// the current card arrives the last one is shown scaled.
class CardPreview : public QWidget {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const FacePainter&)>;
    explicit CardPreview(QWidget* parent = nullptr);
    // people: whose faces the card may show.
    void setCard(bool square, Painter paint, QList<CardPerson> people = {});
    bool square() const { return square_; }
    // PNG bytes 1080 pixels wide, drawn and encoded on a worker (the faces
    // are taken from the preview's avatars first); none before the preview
    // is laid out or when encoding fails.
    QCoro::Task<std::optional<QByteArray>> render();
    QSize sizeHint() const override;
    // The picture painting shows now is of the current card at the size shown.
    bool drawn() const { return !shown_.isNull() && shownGen_ == gen_ && shownPx_ == shownSize(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF cardRect() const;
    QSize shownSize() const;
    // The people's faces as looks a worker may draw (pixmaps stay on this thread).
    QHash<QString, AvatarLook> faceLooks();
    // Draws the card at the size shown on a worker, unless that drawing is on its way.
    QCoro::Task<> drawShown();
    bool square_ = false;
    Painter paint_;
    QList<CardPerson> people_;
    AvatarPainter* faces_;
    // The card changed (setCard, a face arrived): a picture of an older one is stale.
    int gen_ = 0;
    QImage shown_;
    int shownGen_ = -1;
    QSize shownPx_;
    bool drawing_ = false;
};

using RenderFn = std::function<QCoro::Task<std::optional<QByteArray>>()>;

// The three ways out of a card page. Each ends when its flow is over.
QCoro::Task<> saveCard(QWidget* context, RenderFn render);
QCoro::Task<> postCard(QWidget* context, RenderFn render);
QCoro::Task<> sendCard(QWidget* context, UsSpace& space, QString peer, RenderFn render);
// The bytes in a new temporary PNG file (written on a worker); none (and the
// failure toast) when rendering gave nothing or the file could not be written.
QCoro::Task<std::optional<QString>> cardFile(QWidget* context, RenderFn render);

class PairCardPage : public Page {
    Q_OBJECT
public:
    PairCardPage(UsSpace& space, api::PairRecord record, QString peerName = {}, QString peerFace = {},
                 QWidget* parent = nullptr);
    const pair_history::PairCardOptions& options() const { return options_; }
    void setOptions(pair_history::PairCardOptions options);
    bool busy() const { return busy_; }
    CardPreview* preview() const { return preview_; }
    PairCardInput input() const;

private:
    void rebuild();
    void run(std::function<QCoro::Task<>()> action);

    UsSpace& space_;
    api::PairRecord record_;
    CardPerson me_, peer_;
    QDateTime now_;
    pair_history::PairCardOptions options_{};
    bool busy_ = false;
    CardPreview* preview_;
    QVBoxLayout* controls_;
};

class RelationRingPage : public Page {
    Q_OBJECT
public:
    RelationRingPage(QList<api::PairRecord> records, QWidget* parent = nullptr);
    int year() const { return year_; }
    const QList<int>& years() const { return years_; }
    void setYear(int year);
    void setSquare(bool square);
    bool busy() const { return busy_; }
    CardPreview* preview() const { return preview_; }
    pair_history::RingYear ring() const;

private:
    void rebuild();

    QList<api::PairRecord> records_;
    QDateTime now_;
    QList<int> years_;
    int year_ = 0;
    bool square_ = false, busy_ = false;
    CardPreview* preview_;
    QVBoxLayout* controls_;
};

// Both push their page on context's navigator.
void openPairCard(QWidget* context, UsSpace& space, const api::PairRecord& record, QString peerName = {},
                  QString peerFace = {});
void openRelationRing(QWidget* context, QList<api::PairRecord> records);

}  // namespace cards
}  // namespace fenk::ui::us
