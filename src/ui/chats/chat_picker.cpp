// The chat picker dialog and the dialog that sets the folders of one chat.
#include "ui/chats/folders_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "im/kinds/folders_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/chats/search_field.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/kit/painted_list.h"
#include "ui/kit/row_check_box.h"
#include "ui/pickers/pickers.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/common.h"
#include "ui/widgets/glyphs.h"

namespace fenk::ui::chats {
namespace {

// What a picker row shows, copied out of the conversation list: the list is
// replaced on every update, so the rows hold no pointers into it.
struct PickerCandidate {
    // The id is what the selection stores; avatarKey is separate because it prefers the user or
    // group id.
    QString id{}, avatarKey{}, name{}, face{};
};

// The picker's rows: avatar, name and a tick box, painted by one widget.
class PickerRows : public PaintedList {
public:
    // The list of ticked ids is borrowed, not owned: it must outlive painting, and whoever changes
    // it must also trigger a repaint. The callback given to the avatar painter repaints the
    // viewport.
    explicit PickerRows(QStringList* on) : on_(on), avatars_(new AvatarPainter([this] { viewport()->update(); }, this)) {
        setObjectName("pickerRows");
    }
    // The number of rows may differ after the swap, so the layout has to be redone, not just the
    // painting.
    void setCandidates(std::vector<PickerCandidate> rows) {
        rows_ = std::move(rows);
        relayoutRows();
    }
    // There is no bounds check, so row must lie between 0 and rowCount() - 1.
    const PickerCandidate& at(int row) const { return rows_[size_t(row)]; }

protected:
    int rowCount() const override { return int(rows_.size()); }
    // Matches the avatar placement in paintRow: 8 above, 36 for the avatar and 8 below.
    int rowHeight(int, int) const override { return 52; }
    void paintRow(QPainter& p, int row, const QRect& r, RowState state) override {
        const Tg& tg = TgX::tg(this);
        if (state.hovered || state.current) p.fillRect(r, mixColor(tg.bg, tg.fill, 0.6));
        const PickerCandidate& c = rows_[size_t(row)];
        const QString& name = c.name;
        avatars_->paint(p, QRect(r.left() + 16, r.top() + 8, 36, 36), c.avatarKey, name, c.face);
        // Looked up in the shared list at each paint, so a tick has no copy in the row that could
        // go stale.
        const bool ticked = on_->contains(c.id);
        const QRectF box(r.right() - 38, r.center().y() - 10, 20, 20);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(ticked ? Qt::NoPen : QPen(tg.textMuted, 2));
        p.setBrush(ticked ? tg.accent : Qt::transparent);
        // The inset of 1 keeps the 2 pixel outline inside the 20 pixel box, since a pen draws half
        // its width on each side of the path.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
        if (ticked) paintGlyph(p, Glyph::check, box.adjusted(3, 3, -3, -3), tg.onAccent);
        p.setPen(tg.textMain);
        p.setFont(uiFont(15));
        // Text starts 12 past the avatar (16 + 36 + 12) and ends 8 before the box. For a row at x
        // 0 and 400 wide, right() is 399, the box starts at 361 and the name gets 361 - 64 - 8 =
        // 289 pixels.
        const int left = r.left() + 64, width = int(box.left()) - left - 8;
        p.drawText(QRect(left, r.top(), width, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(name, Qt::ElideRight, width));
    }

private:
    QStringList* on_;
    AvatarPainter* avatars_;
    std::vector<PickerCandidate> rows_;
};

// Lets the user tick chats in a searchable list and closes with the ticked ids. The selection
// lives here, apart from the rows, so filtering the list never unticks anything; the rows widget
// reads it through a pointer.
class ChatPicker : public QWidget {
public:
    ChatPicker(const QString& title, QStringList selected, int height) : on_(std::move(selected)) {
        setObjectName("chatPicker");
        setFixedHeight(height);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        auto* head = new QLabel(title);
        head->setProperty("role", "headline");
        col->addWidget(head);
        auto* field = new SearchField("pickerSearch", i18n::t("common.search"), 34);
        query_ = field->edit();
        col->addWidget(field);
        rows_ = new PickerRows(&on_);
        col->addWidget(rows_, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* cancel = new QPushButton(i18n::t("common.cancel"));
        cancel->setObjectName("pickerCancel");
        cancel->setProperty("variant", "text");
        ok_ = new QPushButton;
        ok_->setObjectName("pickerOk");
        buttons->addWidget(cancel);
        buttons->addWidget(ok_);
        col->addLayout(buttons);
        connect(query_, &QLineEdit::textChanged, this, [this] { build(); });
        connect(rows_, &PaintedList::activated, this, [this](int row) { toggle(row); });
        // Cancel closes with an empty std::any and OK with the list, so confirming with nothing
        // ticked still yields a list, just an empty one.
        connect(cancel, &QPushButton::clicked, this, [this] { closeModal(this, std::any{}); });
        connect(ok_, &QPushButton::clicked, this, [this] { closeModal(this, on_); });
        // Must come last, as build() uses query_, rows_ and ok_.
        build();
    }

private:
    // Runs once at construction and again on each change of the search text, rebuilding the rows
    // from the current conversations. The query is trimmed and lowercased, so " Ann " finds
    // "Joanna"; an empty query keeps every chat that passes the other tests.
    void build() {
        const QString q = query_->text().trimmed().toLower();
        std::vector<PickerCandidate> candidates;
        for (const auto& c : chats::im().conversations.get()) {
            const int type = c.conversationType();
            if (type != imsdk::kSessionSingle && type != imsdk::kSessionGroup) continue;
            // Chats of a locked or hidden Us space are offered nowhere outside it.
            const auto& isPrivate = pickers::usPrivateChatHook();
            if (isPrivate && isPrivate(c)) continue;
            const QString name = QString::fromStdString(c.showName());
            if (!q.isEmpty() && !name.toLower().contains(q)) continue;
            const QString id = QString::fromStdString(c.conversationID());
            const QString user = QString::fromStdString(c.userID()), group = QString::fromStdString(c.groupID());
            // The avatar key is the user id if there is one, else the group id, else the
            // conversation id.
            candidates.push_back({id, !user.isEmpty() ? user : !group.isEmpty() ? group : id, name,
                                  QString::fromStdString(c.faceURL())});
        }
        rows_->setCandidates(std::move(candidates));
        // Counts the whole selection, not the visible rows: with 3 chats ticked and a search that
        // shows one of them, the button still says 3.
        ok_->setText(i18n::t("components.chatsPicker.ok", {{"n", int(on_.size())}}));
    }
    void toggle(int row) {
        const QString id = rows_->at(row).id;
        // removeAll returns how many entries it removed. Zero means the chat was not ticked, so it
        // is appended; otherwise removing it was the untick.
        if (!on_.removeAll(id)) on_.append(id);
        ok_->setText(i18n::t("components.chatsPicker.ok", {{"n", int(on_.size())}}));
        // The rows themselves are unchanged, so a repaint is enough to show the new tick.
        rows_->viewport()->update();
    }

    QStringList on_;
    QLineEdit* query_;
    PickerRows* rows_;
    QPushButton* ok_;
};

// One check box per folder, each writing straight into the caller's marks as it is toggled. Cancel
// does not restore them, so the caller must ignore the marks unless the dialog was confirmed, and
// must keep the hash alive while the dialog is in use.
class FolderChoice : public QWidget {
public:
    FolderChoice(const QString& title, const QList<ChatFolder>& list, QHash<QString, bool>* marks) {
        setObjectName("folderChoice");
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        auto* head = new QLabel(title);
        head->setProperty("role", "headline");
        head->setWordWrap(true);
        col->addWidget(head);
        col->addSpacing(6);
        for (const ChatFolder& f : list) {
            auto* box = new RowCheckBox(f.name);
            box->setObjectName("folder_" + f.id);
            // Set before toggled is connected, so filling in the initial state does not write to
            // marks.
            box->setChecked(marks->value(f.id, false));
            box->setMinimumHeight(40);
            box->setCursor(Qt::PointingHandCursor);
            // Copied for the lambda, which runs long after the loop's reference to the folder is
            // gone.
            const QString id = f.id;
            connect(box, &QCheckBox::toggled, this, [marks, id](bool on) { marks->insert(id, on); });
            col->addWidget(box);
        }
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* cancel = new QPushButton(i18n::t("common.cancel"));
        cancel->setObjectName("choiceCancel");
        cancel->setProperty("variant", "text");
        auto* ok = new QPushButton(i18n::t("common.confirm"));
        ok->setObjectName("choiceOk");
        buttons->addWidget(cancel);
        buttons->addWidget(ok);
        col->addSpacing(6);
        col->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, [this] { closeModal(this, std::any{}); });
        connect(ok, &QPushButton::clicked, this, [this] { closeModal(this, true); });
    }
};

}  // namespace

namespace folders_page {

QCoro::Task<std::optional<QStringList>> pickChats(QWidget* context, QString title, QStringList chosen) {
    // Takes 60% of the window height but at least 320: a window of 1000 gives 600, while one of
    // 500 would give 300 and is raised to 320.
    const int height = int(context->window()->height() * 0.6);
    auto* picker = new ChatPicker(title, std::move(chosen), std::max(320, height));
    ModalOptions options;
    options.maxWidth = 420;
    auto showing = showDialog<QStringList>(context, picker, options);
    co_return co_await std::move(showing);
}

QCoro::Task<> chooseFolders(QWidget* context, imsdk::ImConversation conversation) {
    // A snapshot that serves for the dialog, the comparison and the saved result, so all three see
    // the same folders in the same order.
    const QList<ChatFolder> list = Folders::I().folders.get();
    const QString id = QString::fromStdString(conversation.conversationID());
    if (list.isEmpty()) {
        auto asking = guard(context, common::confirm(context, i18n::t("app.foldersPage.noFolders"),
                                                     {i18n::t("app.foldersPage.noFoldersBody"),
                                                      i18n::t("folders.new"), false}));
        const bool create = co_await std::move(asking);
        if (!create) co_return;
        ChatFolder f;
        f.id = folders::newFolderID();
        // The new folder starts with this chat in it and goes to the edit page; nothing is saved
        // at this point.
        f.include = {id};
        push(context, new FolderEditPage(f));
        co_return;
    }
    QHash<QString, bool> marks;
    // Ticks start from actual membership. The hash lives in this coroutine's frame, so it persists
    // while the dialog is awaited.
    for (const ChatFolder& f : list) marks.insert(f.id, folders::inFolder(f, conversation.json()));
    auto* content = new FolderChoice(
        i18n::t("conversations.chatFolders", {{"name", QString::fromStdString(conversation.showName())}}),
        list, &marks);
    ModalOptions options;
    options.maxWidth = 360;
    auto showing = guard(context, showDialog<bool>(context, content, options));
    const auto confirmed = co_await std::move(showing);
    // Covers both a dialog closed without a result and a result of false.
    if (!confirmed || !*confirmed) co_return;
    QList<ChatFolder> next;
    for (const ChatFolder& f : list) {
        const bool mark = marks.value(f.id, false);
        // Only folders whose tick differs from their present membership are altered. If the chat
        // is in A but not in B and the user ticks B, A is copied as it is and B becomes
        // withChat(id, true). The full list is rebuilt because save takes all folders at once.
        next << (mark != folders::inFolder(f, conversation.json()) ? f.withChat(id, mark) : f);
    }
    try {
        auto saving = Folders::I().save(next);
        co_await std::move(saving);
    } catch (...) {
        // The context may have closed during the save, so it is checked before a toast is shown on
        // it; the error is otherwise dropped.
        if (isOpen(context)) common::toast(context, common::errText(std::current_exception()));
    }
}

}  // namespace folders_page
}  // namespace fenk::ui::chats
