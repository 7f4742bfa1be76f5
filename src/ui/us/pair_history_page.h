#pragma once
// The pair history: every pair the user has and had, ended ones hidden or
// deleted on this side only, a page per pair with its milestone timeline,
// and the way to the pair card and the relation ring. Opening it checks the
// Us PIN while the space is private, without unlocking the space.
#include "api/records/pair_records.h"
#include "ui/kit/page.h"
#include "ui/kit/painted_list.h"
#include "ui/me/me_page.h"
#include "ui/us/peer_info.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QSet>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace fenk {
class Im;
}

namespace fenk::us {
class UsLock;
}

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::us {

class UsSpace;

// True when the lock is not private, or the PIN asked for is right. The
// space stays locked either way.
QCoro::Task<bool> passUsLock(QWidget* context, fenk::us::UsLock& lock);
QCoro::Task<> openPairHistory(QWidget* context, UsSpace& space);
// The local time zone's offset in whole minutes, east of UTC positive.
int tzMinutes();

// A full-width rounded filled button 48 high.
QPushButton* makeCardButton(const QString& key, const QString& label);

class PairHistoryList : public PaintedList {
    Q_OBJECT
public:
    enum class Kind { sub, empty, title, active, ended, hiddenSection, hint, ring };
    struct Row {
        Kind kind = Kind::sub;
        QString text{};
        QString id{};  // active/ended: the record id
    };
    explicit PairHistoryList(QWidget* parent = nullptr);
    // Active entries name their peer as the chat or a look-up does; without
    // it, by the record's name, else the id.
    void setIm(Im& im);
    // An active entry's peer: the chat's or looked-up name and face, else the record's.
    PeerFace peerOf(const api::PairRecord& record) const;
    void setHistory(const api::PairHistory& history, bool expanded);
    const std::vector<Row>& rows() const { return rows_; }
    QStringList rowTexts() const;
    const api::PairRecord* record(const QString& id) const;
    // The ended row's "more" button, in viewport coordinates.
    QRect moreRect(int row) const;

signals:
    void open(QString recordID);
    void entryMenu(QString recordID, QPoint globalPos);
    void toggleHidden();
    void makeRing();

protected:
    int rowCount() const override { return int(rows_.size()); }
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    bool selectable(int row) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void paintEntry(QPainter& p, const QRect& r, const Row& row, RowState state);
    void tap(int row, QPoint viewportPos);
    void askName(const QString& peer);
    // The known name and face, else the record's.
    static PeerFace shown(const api::PairRecord& record, const std::optional<PeerFace>& known);

    api::PairHistory history_;
    std::vector<Row> rows_;
    AvatarPainter* avatars_;
    QPointer<Im> im_;
    QSet<QString> askedNames_;
    QPoint pressPos_{-1, -1};
};

class PairHistoryPage : public Page {
    Q_OBJECT
public:
    explicit PairHistoryPage(UsSpace& space, QWidget* parent = nullptr);
    PairHistoryList* list() const { return list_; }
    const std::optional<api::PairHistory>& history() const { return history_; }
    bool expanded() const { return expanded_; }
    bool loading() const { return loading_; }
    void load();
    void hideEntry(QString id, bool hidden);
    void deleteEntry(QString id);
    void openEntry(const QString& id);

private:
    void refresh();
    void entryMenu(const QString& id, QPoint globalPos);

    UsSpace& space_;
    std::optional<api::PairHistory> history_{};
    std::optional<QString> error_{};
    bool expanded_ = false, loading_ = false;
    QLabel* progress_;
    QPushButton* retry_;
    PairHistoryList* list_;
};

// An active pair's timeline, refreshed once from the back end; nothing while
// there are no milestones.
class PairTimelineSection : public QWidget {
    Q_OBJECT
public:
    PairTimelineSection(UsSpace& space, QString peer, QString peerName, QString peerFace,
                        std::optional<api::PairRecord> record, QWidget* parent = nullptr);
    const std::optional<api::PairRecord>& record() const { return record_; }
    bool fetching() const { return fetching_; }

private:
    void rebuild();

    UsSpace& space_;
    QString peer_, peerName_, peerFace_;
    std::optional<api::PairRecord> record_;
    bool fetching_ = true;
    QVBoxLayout* col_;
};

class PairRecordPage : public me::MePage {
    Q_OBJECT
public:
    PairRecordPage(UsSpace& space, api::PairRecord record, QString name, QString face, QWidget* parent = nullptr);
};

}  // namespace fenk::ui::us
