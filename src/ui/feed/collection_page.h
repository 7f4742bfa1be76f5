#pragma once
// One collection of feed notes: its owner, its notes in the collection's
// order, and for the owner the tools to move a note up or down, remove it,
// rename the collection and delete it. Loaded once; a move shows at once
// and comes back when the server refuses it.
#include "im/moments/moment_records.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;

namespace fenk::ui::feed {

class CollectionView;

class CollectionPage : public Page {
    Q_OBJECT
public:
    explicit CollectionPage(QString collectionID, QWidget* parent = nullptr);

    const QString& collectionId() const { return id_; }
    const QString& name() const { return name_; }
    const QString& owner() const { return owner_; }
    const QList<fenk::moments::MomentPost>& notes() const { return notes_; }
    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    // The signed-in user owns the collection: the owner's tools show.
    bool mine() const;
    CollectionView* view() const { return view_; }

    QCoro::Task<> move(int row, int step);
    QCoro::Task<> remove(fenk::moments::MomentPost note);
    QCoro::Task<> rename();
    QCoro::Task<> deleteCollection();

signals:
    void loaded();
    void changed();

private:
    QCoro::Task<> load();
    void refresh();

    QString id_;
    QString name_, owner_;
    QList<fenk::moments::MomentPost> notes_;
    bool loading_ = true;
    std::optional<QString> error_;
    QLabel* status_;
    CollectionView* view_;
};

}  // namespace fenk::ui::feed
