#pragma once
// How the message list draws one row. The list asks a RowPainter for the
// layout of a message at a width, keeps the layout's height for every row and
// the layout itself only while the row is near the viewport. Kinds of rows
// (bubbles per message kind, service lines, cards) plug in as painters.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QPoint;
class QRect;

namespace fenk::imsdk {
class ImMessage;
}

namespace fenk::ui::chat {

// Delivery state of one of my messages as its bubble shows it.
enum class Delivery { none, sending, sent, read, allRead, failed };

// The translation block under a text or caption, as the chat decided it.
struct RowTranslation {
    enum class Shown { none, loading, done, failed };
    Shown shown = Shown::none;
    QString text{};         // the translation, when done
    bool showText = true;   // false when the translation already replaces the text
    bool fixLink = true;    // captions offer no correction
};

// One of a post's latest comments under it, with its reactions.
struct RowLatestComment {
    QString id{}, name{}, text{};
    // The comments it quotes, innermost first, one line each ("name #n: text"),
    // a long chain shortened around a marker line.
    QStringList chain{};
    int likes = 0;  // the thumbs-up count: the like chip always shows
    std::vector<std::pair<QString, int>> others{};  // the other reactions shown, in the set's order
    QString mine{};
    // While the pointer is on its reactions: the rest of the set as bare chips.
    std::vector<QString> extras{};
};

// What hangs under a channel post: its signature, views, the comment entry
// and its latest comments.
struct RowPostTail {
    bool shown = false;
    QString signature{};
    long long views = 0;
    long long comments = 0;
    bool showComments = false;  // comments are on: the entry is shown
    bool canReact = false;      // the add-reaction entry is shown, the latest comments' chips react
    std::vector<RowLatestComment> latest{};
};

// What the chat knows about a row besides its message.
struct RowState {
    bool mine = false;
    bool showSender = false;  // group messages of others carry the sender's name
    bool highlight = false;   // the target of a jump, for a moment
    Delivery delivery = Delivery::none;
    int progress = -1;        // upload progress in percent, -1 when none
    QString failReason;       // shown under a failed bubble
    QString me;               // the signed-in user id
    // Where the row stands in a run of one sender's messages.
    bool first = true;
    bool last = true;
    QString dayLabel;         // a date separator above the row; "" for none
    bool group = false;       // a group or channel conversation
    bool edited = false;      // the text was edited after sending ("chat.edited" in the meta line)
    bool pinned = false;      // the pin mark in the meta line and its room after the text
    bool quoteRevoked = false;  // the message it quotes was revoked: the quote shows the notice
    // Burn after reading: the countdown mark beside the bubble.
    bool burning = false;
    bool burnKept = false;
    std::optional<int> burnLeft{};  // whole seconds left; none until the countdown starts
    int bubbleMax = 0;        // widest bubble; 0: from the list's width
    RowTranslation tr{};
    // The translation drawn in place of the text or caption ("only" mode).
    QString trOnly{};
    bool hasTrOnly = false;
    // Reactions under the bubble (the set's emoji with counts) and mine among them.
    std::vector<std::pair<QString, int>> reactions{};
    QString myReaction{};
    // The hover reaction button beside the bubble: its opacity, 0 when not shown.
    double reactButton = 0;
    RowPostTail post{};
    // A channel post drawn in the channel's name: its name and face on every
    // row, never on my side, no ticks.
    bool asChannel = false;
    QString channelID{}, channelName{}, channelFace{};
    // A couple invitation from the peer still waiting for my answer: the tip
    // shows the accept and decline buttons.
    bool coupleAnswer = false;
};

// What lies under the pointer on a row.
struct RowHit {
    bool onContent = false;
    QString link;
    // What a click there does besides following a link (rows/row_actions.h).
    QString action{};
    QString value{};
};

// One row laid out for one width: what painting needs (text layouts, decoded
// pictures). Dropped when the row leaves the window around the viewport.
class RowLayout {
public:
    virtual ~RowLayout() = default;
    virtual int height() const = 0;
    // rect: the row's area in viewport coordinates, rect.width() the laid-out width.
    virtual void paint(QPainter& p, const QRect& rect, const RowState& state) const = 0;
    virtual RowHit hitTest(const QPoint& local) const {
        (void)local;
        return {};
    }
    // The text the pointer can select in the row (its message's text or
    // caption), empty when none.
    virtual QString selectableText() const { return {}; }
    // The character of that text at a row point: -1 off the text, unless
    // clamp, which gives the nearest end (a drag that left the text).
    virtual int textCursorAt(const QPoint& local, bool clamp) const {
        (void)local;
        (void)clamp;
        return -1;
    }
    // Highlights characters [from, to) of that text over the painted row.
    virtual void paintTextSelection(QPainter& p, const QRect& rect, int from, int to) const {
        (void)p, (void)rect, (void)from, (void)to;
    }
};

class RowPainter {
public:
    virtual ~RowPainter() = default;
    virtual std::unique_ptr<RowLayout> layout(const imsdk::ImMessage& message,
                                              const RowState& state, int width) const = 0;
};

// The rows the list shows, oldest first; the chat screen answers from its messages.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual int rowCount() const = 0;
    virtual QString rowKey(int index) const = 0;
    virtual const imsdk::ImMessage& rowMessage(int index) const = 0;
    virtual RowState rowState(int index) const = 0;
};

}  // namespace fenk::ui::chat
