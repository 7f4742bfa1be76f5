#pragma once
// In-chat search: the search header with its field, the 350 ms typing
// debounce, the pager of back-end hits, the result list over the messages,
// and the navigator with older and newer arrows in place of the composer.
// Choosing a hit jumps the chat to it.
#include "engine/clock.h"
#include "imsdk/im_types.h"

#include <qcoro/qcorotask.h>
#include <QObject>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace fenk {
class MsgPager;
}
namespace fenk::ui::chat {
class ChatPage;
}

namespace fenk::ui::chat::frame {

class SearchResults;

// The face shown for a hit: the channel's when it shows as a channel post, else the sender's.
struct HitFace {
    bool asChannel = false;
    QString id, name;
    std::optional<QString> face;
};

class ChatSearch : public QObject {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 350;
    static constexpr int kNavHeight = 52;

    explicit ChatSearch(ChatPage& page);
    ~ChatSearch() override;

    // Widgets the frame places: the header in search mode, the navigator
    // under the list, the result list over the message area.
    QWidget* bar() const { return bar_; }
    QWidget* nav() const { return nav_; }
    QWidget* results() const;
    QLineEdit* field() const { return field_; }
    ChatPage& page() const { return page_; }

    bool _searchKey(QKeyEvent* event);  // true when handled
    void _openSearch();
    void _closeSearch();
    void _searchChanged(const QString& text);
    void _searchSubmit();
    void _runSearch(const QString& query);
    void _pickResult(int index);
    QCoro::Task<> _stepOlder();
    void _stepNewer();
    void _showRow(const std::optional<imsdk::ImMessage>& hit);
    HitFace _resultFace(const imsdk::ImMessage& hit) const;

    bool searching() const { return _searching; }
    bool showResults() const { return _showResults; }
    const QString& query() const { return _query; }
    MsgPager& finder();
    QString positionText() const;
    bool olderEnabled() const;
    bool newerEnabled() const;
    void dispose();

signals:
    void modeChanged();  // search mode began or ended

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void build();
    void refresh();

    ChatPage& page_;
    bool _searching = false;
    bool _showResults = false;
    QString _query;
    TimerHandle _searchTimer;
    MsgPager* finder_ = nullptr;
    QWidget* bar_ = nullptr;
    QLineEdit* field_ = nullptr;
    QToolButton* clear_ = nullptr;
    QWidget* nav_ = nullptr;
    QLabel* position_ = nullptr;
    QToolButton* older_ = nullptr;
    QToolButton* newer_ = nullptr;
    SearchResults* results_ = nullptr;
};

}  // namespace fenk::ui::chat::frame
