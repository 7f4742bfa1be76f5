#pragma once
// The music picker's list: "no music" first, then the tracks of the chosen
// category, each with a radio mark, its title and "category · m:ss". One
// painted widget; rows are found by their view keys ("music-" + track id).
#include "feed/feed_records.h"
#include "ui/kit/painted_list.h"

#include <functional>
#include <optional>

namespace fenk::ui::feed {

class TrackList : public PaintedList {
    Q_OBJECT
public:
    explicit TrackList(QWidget* parent = nullptr);
    // The rows shown and the selected track (nothing: "no music").
    void setTracks(const QList<fenk::feed::Track>& tracks, const std::optional<QString>& selectedID);
    // The row of a view key ("music-none", "music-" + id); -1 when not shown.
    int rowOfKey(const QString& key) const;
    QString keyOf(int row) const;

    // Row 0 is "no music"; row i > 0 is tracks[i - 1].
    std::function<void(int row)> onPick;
    const QList<fenk::feed::Track>& tracks() const { return tracks_; }

protected:
    int rowCount() const override { return int(tracks_.size()) + 1; }
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;

private:
    QList<fenk::feed::Track> tracks_;
    std::optional<QString> selected_;
};

}  // namespace fenk::ui::feed
