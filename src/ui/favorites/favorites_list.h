#pragma once
// The favorites painted by one widget: a leading picture (image favorites)
// or the kind's icon on a tinted circle, the summary on up to three lines and
// a line with the source and the saved date. Text is laid out only for rows
// near the viewport, and cached per width.
#include <QHash>
#include <QImage>

#include "api/records/misc_records.h"
#include "ui/kit/painted_list.h"
#include "ui/settings/settings_icons.h"

namespace fenk::ui::favorites {

// The icon of a favorite's kind; a star outline for unknown kinds.
settings::SettingsIcon favoriteKindIcon(const QString& kind);
// "from · M/D" with the parts that exist; "" when neither does.
QString favoriteSecondLine(const api::Favorite& favorite);
// The picture URL of an image favorite's saved message, when it has one.
std::optional<QString> favoritePictureUrl(const api::Favorite& favorite);

class FavoritesList : public PaintedList {
    Q_OBJECT
public:
    explicit FavoritesList(QWidget* parent = nullptr);

    void setItems(QList<api::Favorite> items);
    const QList<api::Favorite>& items() const { return items_; }

protected:
    int rowCount() const override { return int(items_.size()); }
    int rowHeight(int row, int width) const override;
    // From the text's length: the lines are laid out only near the viewport.
    int estimatedRowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;

private:
    struct Lines {
        QStringList title;  // at most three, the last one elided
        QString second;
    };
    const Lines& linesOf(int row, int width) const;
    void loadPicture(const QString& url);

    QList<api::Favorite> items_;
    mutable QHash<int, Lines> lines_;  // by row, for linesWidth_
    mutable int linesWidth_ = -1;
    QHash<QString, QImage> pictures_;  // loaded thumbnails by URL ("" image: failed)
};

}  // namespace fenk::ui::favorites
