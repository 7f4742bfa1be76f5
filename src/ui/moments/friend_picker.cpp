/*
 * Lets the user tick friends in a searchable dialog and hands the ticked ids back to a coroutine.
 * pickFriends makes sure friends are loaded, opens a FriendPickerView and waits for the answer
 * given through closeModal. The view owns two lists, on_ for the ticked ids and shown_ for the
 * rows that pass the search, and FriendChecks paints straight from them. Ticks, typing and newly
 * arrived names all end in rebuild, which brings the rows, the button's count and the empty label
 * back in step.
 */
#include "ui/moments/friend_picker.h"

#include "api/reply_reader.h"
#include "im/moments/moments_store.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/kit/painted_list.h"
#include "ui/kit/tick_box.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace fenk::ui::moments {

using fenk::moments::Moments;

namespace {

// Takes each id from "userID", or from "friendUserID" when that is empty. Entries with neither are
// skipped and repeated ids dropped, so a friend gets one row; the store's order is kept.
QStringList friendIDs() {
    QStringList out;
    for (const Json& f : Moments::I().friends()) {
        QString id = api::str(f, "userID");
        if (id.isEmpty()) id = api::str(f, "friendUserID");
        if (!id.isEmpty() && !out.contains(id)) out << id;
    }
    return out;
}

}  // namespace

// Tick box, face and name per row, all painted here.
class FriendChecks : public PaintedList {
public:
    static constexpr int kRow = 52, kBox = 20, kFace = 36;
    // Keeps pointers to the picker's lists, not copies. Whoever changes those lists must call
    // changed() afterwards, or the row layout no longer fits them.
    FriendChecks(const QStringList* shown, const QStringList* on) : shown_(shown), on_(on) {
        setObjectName("momentFriendsList");
        setFrameShape(QFrame::NoFrame);
        avatars_ = new AvatarPainter([this] { viewport()->update(); }, this);
    }
    // The layout is redone because a search changes the number of rows; the repaint is for ticks,
    // which leave the layout as it was.
    void changed() {
        relayoutRows();
        viewport()->update();
    }

protected:
    int rowCount() const override { return int(shown_->size()); }
    int rowHeight(int, int) const override { return kRow; }
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override {
        const Tg& tg = TgX::tg(this);
        const QString& id = (*shown_)[row];
        if (state.hovered || state.current) p.fillRect(rect, tg.fill);
        const QRectF box(rect.left() + 8, rect.center().y() - kBox / 2.0, kBox, kBox);
        paintTickBox(p, box, on_->contains(id), tg);
        const QString name = Moments::I().nameOf(id);
        const QRect face(int(box.right()) + 12, rect.top() + (rect.height() - kFace) / 2, kFace, kFace);
        avatars_->paint(p, face, id, name, Moments::I().faceOf(id));
        p.setPen(tg.textMain);
        p.setFont(uiFont(15));
        // The 20 taken off is the gap of 12 after the face plus a margin of 8 at the right. In a
        // row 420 wide the face ends at 75, so the text starts at 87 and is 419 - 75 - 20 = 324
        // wide.
        const QRect text(face.right() + 12, rect.top(), rect.right() - face.right() - 20, rect.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(name, Qt::ElideRight, text.width()));
    }

private:
    const QStringList* shown_;
    const QStringList* on_;
    AvatarPainter* avatars_;
};

namespace friend_picker {

// The order of friends is kept. " An " becomes "an" and finds both "Dan" and "Joanna". Names are
// looked up at each call, so the result can change when people data arrives.
QStringList matching(const QStringList& friends, const QString& query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return friends;
    QStringList out;
    for (const QString& id : friends)
        if (Moments::I().nameOf(id).toLower().contains(q)) out << id;
    return out;
}

}  // namespace friend_picker

FriendPickerView::FriendPickerView(QString title, QStringList initial, int height) : on_(std::move(initial)) {
    setObjectName("momentFriendPicker");
    setFixedSize(kWidth, height);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto* heading = new QLabel(title);
    heading->setObjectName("momentFriendPickerTitle");
    heading->setFont(uiFont(17, 600));
    heading->setWordWrap(true);
    col->addWidget(heading);

    search_ = new QLineEdit;
    search_->setObjectName("momentFriendSearch");
    search_->setPlaceholderText(QStringLiteral("🔍  ") + i18n::t("common.search"));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });
    col->addWidget(search_);

    auto* host = new QWidget;
    stack_ = new QStackedLayout(host);
    empty_ = new QLabel(i18n::t("components.friendsPicker.empty"));
    empty_->setObjectName("momentFriendsEmpty");
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setProperty("role", "muted");
    // The rows read these two members directly, so the lists must stay members and be changed in
    // place.
    rows_ = new FriendChecks(&shown_, &on_);
    stack_->addWidget(empty_);
    stack_->addWidget(rows_);
    col->addWidget(host, 1);
    connect(rows_, &PaintedList::activated, this, [this](int row) {
        if (row >= 0 && row < shown_.size()) toggle(shown_[row]);
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(i18n::t("common.cancel"));
    cancel->setObjectName("momentFriendsCancel");
    cancel->setProperty("variant", "text");
    cancel->setCursor(Qt::PointingHandCursor);
    // An empty any holds no list, which tells cancelling apart from confirming with nothing
    // ticked.
    connect(cancel, &QPushButton::clicked, this, [this] { closeModal(this, std::any{}); });
    buttons->addWidget(cancel);
    confirm_ = new QPushButton;
    confirm_->setObjectName("momentFriendsConfirm");
    confirm_->setCursor(Qt::PointingHandCursor);
    // Any number is an answer, none included: it clears the choice.
    connect(confirm_, &QPushButton::clicked, this, [this] { closeModal(this, on_); });
    buttons->addWidget(confirm_);
    col->addLayout(buttons);
    // Names and faces may arrive after the dialog opened.
    Moments::I().peopleTick.watch(this, [this](const int&) { rebuild(); });
    // Comes last because it uses confirm_, rows_ and stack_, and it gives the confirm button its
    // first text.
    rebuild();
}

QWidget* FriendPickerView::list() const {
    return rows_;
}

void FriendPickerView::toggle(const QString& userID) {
    if (userID.isEmpty()) return;
    // removeOne reports whether the id was there, so one call both tests and unticks. New ticks go
    // to the end, which keeps the answer in ticking order.
    if (!on_.removeOne(userID)) on_.append(userID);
    rebuild();
}

void FriendPickerView::setQuery(const QString& text) {
    query_ = text;
    rebuild();
}

// The count covers every ticked id, also those the search hides: with three ticked and one of them
// shown, the button still says 3. shown_ must be filled before changed(), which lays out the rows
// from it.
void FriendPickerView::rebuild() {
    confirm_->setText(i18n::t("components.friendsPicker.confirmN", {{"n", QString::number(on_.size())}}));
    shown_ = friend_picker::matching(friendIDs(), query_);
    rows_->changed();
    stack_->setCurrentWidget(shown_.isEmpty() ? static_cast<QWidget*>(empty_) : rows_);
}

QCoro::Task<std::optional<QStringList>> pickFriends(const QWidget* context, QString title, QStringList initial) {
    Alive alive(context);
    // An empty store counts as not loaded, so a user without friends causes a request at each
    // opening and then sees the empty label.
    if (Moments::I().friends().empty()) {
        auto loading = Moments::I().loadFriends();
        co_await std::move(loading);
        // context may have been destroyed during the wait, and its window is needed below.
        if (!alive) co_return std::nullopt;
    }
    // Six tenths of the window's height, but at least 240: a window 700 high gives 420, one 300
    // high gives 240 instead of 180.
    const int height = std::max(240, int(context->window()->height() * 0.6));
    ModalOptions options;
    options.maxWidth = FriendPickerView::kWidth + 48;  // the dialog's own padding on both sides
    auto picking = showDialog<QStringList>(context, new FriendPickerView(std::move(title), std::move(initial), height),
                                           options);
    std::optional<QStringList> picked = co_await std::move(picking);
    co_return picked;
}

}  // namespace fenk::ui::moments
