#pragma once
// The users the signed-in user hid on the square, each with an unblock
// button; the privacy page opens it. The list (hint, rows or the empty text)
// is painted by one widget. Loading runs once; a failure shows the empty list
// and its error.
#include "feed/story_records.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::stories {

class SquareBlocksPage : public Page {
    Q_OBJECT
public:
    struct Env {
        std::function<QCoro::Task<QList<fenk::stories::SquareBlock>>()> load{};
        std::function<QCoro::Task<>(QString user)> unblock{};
        std::function<QString(const QString&)> nameOf{};
        std::function<QString(const QString&)> faceOf{};
        // Asks for names and faces; `done` runs once they are known (or given up).
        std::function<QCoro::Task<>(QStringList users)> ensurePeople{};
    };
    // The app's: the REST client and the moments people cache.
    static Env standardEnv();

    explicit SquareBlocksPage(Env env, QWidget* parent = nullptr);
    ~SquareBlocksPage() override;

    // Null while loading.
    const std::optional<QList<fenk::stories::SquareBlock>>& blocks() const { return blocks_; }
    QWidget* list() const { return list_; }
    // The unblock button of a row, in the list's coordinates.
    QRect unblockRect(int row) const;
    QCoro::Task<> unblock(QString user);

private:
    QCoro::Task<> load();

    Env env_;
    std::optional<QList<fenk::stories::SquareBlock>> blocks_;
    QWidget* list_;
    QWidget* spinner_;
    friend class BlocksList;
};

}  // namespace fenk::ui::stories
