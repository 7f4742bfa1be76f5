#pragma once
// The conversation list: one painted widget over the conversations shown.
// It holds pointers into the caller's list (the caller hands a new list
// whenever its own changes), derives what a row shows only when the row is
// painted, and keeps that and its text layout per width in a small cache
// bounded around the viewport. A new message re-points the list and marks
// nothing else: only rows whose record changed are derived again.
#include "ui/chats/chat_rules.h"
#include "ui/kit/painted_list.h"

#include <QFont>
#include <QHash>

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::chats {

class ChatListView : public PaintedList {
    Q_OBJECT
public:
    explicit ChatListView(QWidget* parent = nullptr);
    ~ChatListView() override;

    static constexpr int kRowHeight = 76;
    static constexpr int kAvatarSize = 52;
    // Cached rows beyond this many are dropped, keeping those on screen.
    static constexpr int kMaxCachedRows = 300;

    // rows: pointers into source, a list that is replaced on updates; rows
    // are shown (and handed out) only while source still holds the elements
    // they were taken from, so a replaced list is never read before the next
    // call. No source: the caller keeps the rows alive until the next call.
    void setConversations(std::vector<const imsdk::ImConversation*> rows,
                          const std::vector<imsdk::ImConversation>* source = nullptr);
    const imsdk::ImConversation* conversationAt(int row) const;
    int indexOf(const QString& conversationID) const;
    // What the rows read besides their records; each change repaints them.
    void setContext(const chats_tab::RowContext& context);
    // Something every row may show changed (typing, edits, read counts, pane).
    void invalidateRows();
    void setSelectedID(std::optional<QString> conversationID);
    // What a row shows now (derived on demand, as for painting).
    const chats_tab::ChatRow& rowData(int row);
    int cachedRows() const { return int(cache_.size()); }
    // How many times a row was derived from its record (tests, benchmarks).
    int derivedRows() const { return derived_; }

protected:
    int rowCount() const override { return int(rows_.size()); }
    int rowHeight(int, int) const override { return kRowHeight; }
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;

private:
    struct Cached {
        uint64_t revision = 0;  // of the record the row was derived from
        quint64 generation = 0;
        chats_tab::ChatRow row;
        int layoutWidth = -1;
        QString name, line;  // elided to the width
        QString draftLabel;
    };
    Cached& cachedFor(int row);
    void layoutRow(Cached& c, int width);
    void trimCache();
    void buildFonts();

    bool current() const;

    std::vector<const imsdk::ImConversation*> rows_;
    const std::vector<imsdk::ImConversation>* source_ = nullptr;
    const imsdk::ImConversation* sourceData_ = nullptr;
    size_t sourceSize_ = 0;
    QHash<QString, Cached> cache_;
    chats_tab::RowContext context_;
    quint64 generation_ = 1;
    int derived_ = 0;
    std::optional<QString> selectedID_;
    AvatarPainter* avatars_;
    QFont nameFont_, lineFont_, timeFont_, badgeFont_;
};

}  // namespace fenk::ui::chats
