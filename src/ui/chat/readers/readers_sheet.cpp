/*
 * Shows who has read one message. The sheet keeps the answer, the error text and a table of names,
 * readersItems turns these into a flat vector of lines, and the list paints that vector by reading
 * it back from the sheet. Loading runs in two rounds: first the read and unread lists, then the
 * group's member records for ids that came without a nickname. A new answer or error needs
 * refreshItems to rebuild the lines, while new names need just a repaint, because rows look names
 * up as they paint.
 */
#include "ui/chat/readers/readers_sheet.h"

#include "api/biz_api.h"
#include "im/session/im.h"
#include "imsdk/group_manager.h"
#include "imsdk/im_types.h"
#include "services/i18n.h"
#include "services/timeline.h"
#include "ui/chat/chat_page.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/kit/painted_list.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/common.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace fenk::ui::chat::readers {

namespace {
constexpr int kReaderAvatar = 32;
}

// An empty read list means unread. Otherwise the first reader's time is looked up; a missing time
// goes in as nullopt, and an empty label falls back to the text for a read without a time.
QString singleReadersLabel(const api::Readers& readers) {
    if (readers.read.isEmpty()) return i18n::t("components.readersSheet.peerUnread");
    const auto at = readers.readAt.constFind(readers.read.front().userID);
    const QString label =
        read_time::readTimeLabel(at == readers.readAt.constEnd() ? std::nullopt : std::optional(*at));
    return label.isEmpty() ? i18n::t("components.readersSheet.readNoTime") : label;
}

// The checks run in order of strength: an error counts only while there is no answer, so a late
// failure can't replace lists already shown. In a group, 2 read and 3 unread give 7 items: header,
// 2 persons, header, 3 persons. An empty half gets a note in place of its persons.
std::vector<ReadersItem> readersItems(bool single, const std::optional<api::Readers>& readers,
                                      const QString& error) {
    using K = ReadersItem::Kind;
    if (!error.isEmpty() && !readers) return {{K::note, error}};
    if (!readers) return {{K::note, i18n::t("common.loading")}};
    if (single) return {{K::single, singleReadersLabel(*readers)}};
    const auto n = QString::number(readers->read.size());
    const auto total = QString::number(readers->read.size() + readers->unread.size());
    std::vector<ReadersItem> out;
    out.push_back({K::header, i18n::t("components.readersSheet.readCount", {{"n", n}, {"total", total}})});
    for (const auto& r : readers->read) {
        const auto at = readers->readAt.constFind(r.userID);
        // Person items leave the text empty and carry the id; the name is resolved in paintRow, so
        // names found later need no new items.
        out.push_back({K::person, {}, r.userID,
                       read_time::readTimeLabel(at == readers->readAt.constEnd() ? std::nullopt
                                                                                 : std::optional(*at))});
    }
    if (readers->read.isEmpty()) out.push_back({K::note, i18n::t("components.readersSheet.nobodyRead")});
    out.push_back({K::header, i18n::t("components.readersSheet.unreadCount",
                                      {{"n", QString::number(readers->unread.size())}})});
    for (const auto& r : readers->unread) out.push_back({K::person, {}, r.userID, {}});
    if (readers->unread.isEmpty()) out.push_back({K::note, i18n::t("components.readersSheet.allRead")});
    return out;
}

// The sheet's lines in one painted list.
class ReadersList : public PaintedList {
public:
    explicit ReadersList(const ReadersSheet& sheet, QWidget* parent = nullptr)
        : PaintedList(parent), sheet_(sheet), avatars_([this] { viewport()->update(); }) {
        setObjectName("readersList");
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Must follow every change of the sheet's items, since row count and heights are read from
    // them.
    void reload() {
        relayoutRows();
        viewport()->update();
        updateGeometry();
    }
    // Sums the fixed row heights, so 2 read and 3 unread members need 2 * 34 + 5 * 48 = 308
    // pixels. The width passed on has no effect, so the sum is right even before the list has its
    // final size.
    int contentHeight() const {
        int h = 0;
        for (int i = 0; i < rowCount(); ++i) h += rowHeight(i, width());
        return h;
    }
    bool selectable(int) const override { return false; }

protected:
    int rowCount() const override { return int(sheet_.items().size()); }
    int rowHeight(int row, int) const override {
        switch (sheet_.items()[size_t(row)].kind) {
        case ReadersItem::Kind::header: return 34;
        case ReadersItem::Kind::note: return 40;
        default: return 48;
        }
    }
    void paintRow(QPainter& p, int row, const QRect& r, RowState) override {
        const Tg& tg = TgX::tg();
        const ReadersItem& item = sheet_.items()[size_t(row)];
        const QRect inner = r.adjusted(16, 0, -16, 0);
        switch (item.kind) {
        case ReadersItem::Kind::header:
            p.setFont(uiFont(13, 600));
            p.setPen(tg.textSoft);
            p.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, item.text);
            break;
        case ReadersItem::Kind::note:
            p.setFont(uiFont(14));
            p.setPen(tg.textMuted);
            p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, item.text);
            break;
        case ReadersItem::Kind::single:
            p.setFont(uiFont(16));
            p.setPen(tg.textMain);
            p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, i18n::t("components.readersSheet.read"));
            p.setFont(uiFont(14));
            p.setPen(tg.textMuted);
            p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, item.text);
            break;
        case ReadersItem::Kind::person: {
            const QString name = sheet_.nameOf(item.userID);
            // Integer centring: in a 48-pixel row starting at 0, center().y() is 23, so the face
            // starts at 23 - 16 + 1 = 8 and leaves 8 pixels below it too.
            const QRect face(inner.left(), r.center().y() - kReaderAvatar / 2 + 1, kReaderAvatar, kReaderAvatar);
            avatars_.paint(p, face, item.userID, name, sheet_.faceOf(item.userID));
            p.setFont(uiFont(14));
            // Measured with the 14-pixel font set just above, before the name's font replaces it.
            // The 12 pixels keep the name off the time; without a time the name gets the whole
            // width.
            const int whenW = item.when.isEmpty() ? 0 : p.fontMetrics().horizontalAdvance(item.when) + 12;
            if (whenW) {
                p.setPen(tg.textMuted);
                p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, item.when);
            }
            p.setFont(uiFont(16));
            p.setPen(tg.textMain);
            const QRect title = inner.adjusted(kReaderAvatar + 12, 0, -whenW, 0);
            p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(name, Qt::ElideRight, title.width()));
            break;
        }
        }
    }

private:
    const ReadersSheet& sheet_;
    AvatarPainter avatars_;
};

ReadersSheet::ReadersSheet(Im& im, QString conversationID, std::optional<QString> groupID, qint64 seq,
                           QWidget* parent)
    : QWidget(parent), im_(im), conversationID_(std::move(conversationID)), groupID_(std::move(groupID)),
      seq_(seq) {
    setObjectName("readersSheet");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 12);  // the 12-pixel gap at the end
    col->setSpacing(4);
    auto* title = new QLabel(i18n::t(single() ? "components.readersSheet.msgDetail"
                                              : "components.readersSheet.readDetail"));
    title->setObjectName("readersTitle");
    title->setAlignment(Qt::AlignCenter);
    title->setFont(uiFont(17, 600));
    col->addWidget(title);
    list_ = new ReadersList(*this);
    col->addWidget(list_);
    // Runs last because it uses list_. With neither answer nor error yet, it puts up the loading
    // note.
    refreshItems();
}

// A stored but empty name counts as unknown, so a row shows the id rather than a blank.
QString ReadersSheet::nameOf(const QString& userID) const {
    auto it = names_.constFind(userID);
    return it == names_.constEnd() || it->first.isEmpty() ? userID : it->first;
}

QString ReadersSheet::faceOf(const QString& userID) const {
    auto it = names_.constFind(userID);
    return it == names_.constEnd() ? QString() : it->second;
}

// items_ is replaced before reload() because the list reads its rows from there, and the height is
// taken after that from the new rows.
void ReadersSheet::refreshItems() {
    items_ = readersItems(single(), readers_, error_);
    list_->reload();
    // As tall as its lines, never above 75 % of the screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // An available height of 1080 pixels gives a cap of 810; without a screen the cap is 600.
    const int cap = screen ? screen->availableGeometry().height() * 3 / 4 : 600;
    list_->setFixedHeight(std::min(list_->contentHeight() + 4, cap));
    // The sheet grows with its lines once they arrive.
    if (auto* route = ModalRoute::of(this)) {
        // The panel's layout keeps the sheet's old size hint until told.
        updateGeometry();
        // Activating the layout applies the new size at once, so place() positions a panel that
        // has already grown.
        if (QWidget* panel = parentWidget(); panel && panel->layout()) panel->layout()->activate();
        route->place();
    }
}

// The sheet can be destroyed during any wait, so alive is tested after each co_await before a
// member is touched.
QCoro::Task<> ReadersSheet::load() {
    Alive alive(this);
    try {
        auto asking = im_.biz().readers(conversationID_, seq_);
        api::Readers readers = co_await std::move(asking);
        if (!alive) co_return;
        // Names are collected before the move below empties readers, and before refreshItems, so
        // the first rows painted already have them.
        for (const auto* list : {&readers.read, &readers.unread})
            for (const auto& r : *list)
                if (!r.nickname.isEmpty()) names_.insert(r.userID, {r.nickname, r.faceURL});
        readers_ = std::move(readers);
        refreshItems();
    } catch (...) {
        // Once an answer is stored it stays on show, and a failure after that point is dropped.
        if (alive && !readers_) {
            error_ = common::errText(std::current_exception());
            refreshItems();
        }
        co_return;
    }
    std::vector<std::string> missing;
    for (const auto* list : {&readers_->read, &readers_->unread})
        for (const auto& r : *list)
            if (!names_.contains(r.userID)) missing.push_back(r.userID.toStdString());
    // Member records exist only for groups, and a one-to-one sheet shows no names, so the second
    // round is skipped there.
    if (missing.empty() || !groupID_ || single()) co_return;
    try {
        auto ready = im_.untilReady();
        co_await std::move(ready);
        if (!alive) co_return;
        auto members = im_.client().groupManager().getGroupMembersInfo(groupID_->toStdString(), missing);
        const auto found = co_await std::move(members);
        if (!alive) co_return;
        for (const auto& m : found) {
            const QString id = QString::fromStdString(m.userID());
            const QString nick = QString::fromStdString(m.nickname());
            names_.insert(id, {nick.isEmpty() ? id : nick, QString::fromStdString(m.faceURL())});
        }
        // A repaint is enough: names change neither the number of rows nor their heights.
        list_->viewport()->update();
    } catch (...) {
        // Rows keep showing user ids.
    }
}

QCoro::Task<> showReadersSheet(const QWidget* context, Im& im, QString conversationID,
                               std::optional<QString> groupID, qint64 seq) {
    auto* sheet = new ReadersSheet(im, std::move(conversationID), std::move(groupID), seq);
    // Loading is started, not awaited, so the sheet opens with its loading note and fills in
    // later.
    launch(sheet, sheet->load());
    auto showing = showSheet<bool>(context, sheet);
    co_await std::move(showing);
}

QCoro::Task<> showReadersOf(ChatPage* page, QString clientMsgID) {
    const std::string id = clientMsgID.toStdString();
    for (const auto& m : page->messages()) {
        if (m.clientMsgID() != id) continue;
        auto showing =
            showReadersSheet(page, page->im(), page->who().cid, page->who().groupID, m.seq());
        co_await std::move(showing);
        // Returning right after the wait matters: the page's messages may have changed meanwhile,
        // and the loop must not step on through them. An id that matches no message opens nothing.
        co_return;
    }
}

}  // namespace fenk::ui::chat::readers

#include "moc_readers_sheet.cpp"
