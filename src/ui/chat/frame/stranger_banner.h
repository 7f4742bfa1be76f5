#pragma once
// The strip under the header of a one-to-one chat with someone who is not a
// friend: no relation yet, my request waiting, or the peer's request to me,
// with the fitting action. It reports each relation it learns to the chat,
// which offers calls to friends only.
#include <qcoro/qcorotask.h>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace fenk {
class Im;
}

namespace fenk::ui::chat::frame {

enum class PeerLink { friend_, blocked, received, sent, none };

struct PeerRelation {
    PeerLink link = PeerLink::none;
    bool hidden = false;       // the peer's direct-message rule hides them
    bool friendsOnly = false;  // the peer takes direct messages from friends only
    bool operator==(const PeerRelation&) const = default;
};

// What the checks found, in order of precedence: blocked, received, sent, none.
PeerLink linkOf(bool blacklisted, bool receivedOpen, bool sentOpen);
QCoro::Task<PeerRelation> loadPeerRelation(Im& im, QString peer);

struct StrangerBar {
    QString text;
    std::optional<QString> action;
};
std::optional<StrangerBar> strangerBarOf(const PeerRelation& relation);

class StrangerBanner : public QWidget {
    Q_OBJECT
public:
    StrangerBanner(Im& im, QString peer, std::function<void(const PeerRelation&)> onChange,
                   QWidget* parent = nullptr);
    ~StrangerBanner() override;

    const std::optional<PeerRelation>& relation() const { return _relation; }
    bool busy() const { return _busy; }
    QCoro::Task<> _reload();
    QCoro::Task<> _act();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QCoro::Task<> _run(std::function<QCoro::Task<>()> action, QString okText,
                       std::optional<PeerRelation> result);
    void apply(const PeerRelation& r);
    void refresh();

    Im& im_;
    QString peer_;
    std::function<void(const PeerRelation&)> onChange_;
    std::optional<PeerRelation> _relation;
    bool _busy = false;
    int _gen = 0;
    int lifecycleObserver_ = -1;
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* action_ = nullptr;
};

}  // namespace fenk::ui::chat::frame
