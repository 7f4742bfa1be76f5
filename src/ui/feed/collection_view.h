#pragma once
// The collection page's rows, painted by one widget: the owner row, the
// notes with their thumbnails (and, for the owner, up / down / remove), and
// the owner's rename and delete rows.
#include "ui/kit/painted_list.h"

namespace fenk::ui {
class AvatarPainter;
}
namespace fenk::ui::moments {
class MomentImages;
}

namespace fenk::ui::feed {

class CollectionPage;

class CollectionView : public PaintedList {
    Q_OBJECT
public:
    enum class Tool { none, up, down, remove };
    enum class Kind { owner, empty, note, rename, remove };

    explicit CollectionView(CollectionPage* page);
    void changed();
    Kind kindAt(int row) const;
    // Index into the page's notes of a note row, else -1.
    int noteAt(int row) const;
    // A tool button of a note row (viewport coordinates); empty when none.
    QRect toolRect(int row, Tool tool) const;
    bool toolEnabled(int row, Tool tool) const;

protected:
    int rowCount() const override;
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintNote(QPainter& p, int index, const QRect& rect);
    void act(int row);

    CollectionPage* page_;
    AvatarPainter* avatars_;
    moments::MomentImages* images_;
    bool toolHit_ = false;
};

}  // namespace fenk::ui::feed
