/*
 * Edits who may open or change one note, together with its sharing switch, its link and the public
 * link section. Rule changes gather in access_ and go out together in save(), while the sharing
 * switch is sent at once by setSharing(). Each rule change updates access_ and then calls
 * rebuildRules(), which redraws the rows from it, so access_ and not the widgets holds the truth.
 * load() has to succeed before save() sends anything. Names arrive later and only cause another
 * redraw.
 */
#include "ui/notebook/note_access_page.h"

#include "api/reply_reader.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "imsdk/im_types.h"
#include "notes/book/note_requests.h"
#include "services/i18n.h"
#include "ui/contacts/contacts_rules.h"
#include "ui/kit/lifetime.h"
#include "ui/notebook/notebook_env.h"
#include "ui/kit/modal.h"
#include "ui/kit/navigator.h"
#include "ui/kit/switch.h"
#include "ui/notebook/note_publink_section.h"
#include "ui/settings/settings_rows.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/glyphs.h"
#include "ui/widgets/small_views.h"
#include "ui/pickers/pickers.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace fenk::ui::notebook {

using fenk::notes::GroupAccessOption;
using i18n::t;
namespace book = fenk::notes::book_requests;
namespace rules = fenk::notes::note_access;
using settings::MeRow;
using settings::MeRowParts;
using settings::SettingsIcon;

namespace {

// Each item carries the role string as its data, an empty one for no access, so the handlers read
// currentData() and never depend on the translated label. withNone is off for single people, whose
// rule is taken away by a separate button.
QComboBox* roleBox(const QString& name, bool withNone) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    if (withNone) box->addItem(t("noteShare.roleNone"), QString());
    box->addItem(t("noteShare.roleView"), QStringLiteral("view"));
    box->addItem(t("noteShare.roleEdit"), QStringLiteral("edit"));
    return box;
}

void select(QComboBox* box, const QString& value) {
    // findData() gives -1 for a role the box doesn't have. The clamp then picks item 0, which is
    // "none" in the boxes for everyone and friends but "view" in a person's box.
    const int i = box->findData(value);
    box->setCurrentIndex(std::max(0, i));
}

QLabel* text(const QString& s, const QColor& color, int px) {
    auto* l = new QLabel(s);
    l->setWordWrap(true);
    // HexArgb writes the colour as #AARRGGBB, so a translucent theme colour keeps its alpha in the
    // style sheet.
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(color.name(QColor::HexArgb)).arg(px));
    return l;
}

// A leading view, a title with an optional hint under it, and a control.
QWidget* line(QWidget* lead, const QString& title, const QString& hint, QWidget* control) {
    // lead and control may be null and are then left out. The texts have the only stretch, so they
    // take the spare width and push the control to the right edge.
    const Tg& tg = TgX::tg();
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    if (lead) row->addWidget(lead, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = text(title, tg.textMain, 15);
    titleLabel->setObjectName(QStringLiteral("line-title"));
    texts->addWidget(titleLabel);
    if (!hint.isEmpty()) texts->addWidget(text(hint, tg.textMuted, 12));
    row->addLayout(texts, 1);
    if (control) row->addWidget(control, 0, Qt::AlignVCenter);
    return w;
}

QWidget* glyph(Glyph g) {
    auto* v = new GlyphView(g, 24);
    v->setColor(TgX::tg().textSoft);
    return v;
}

QLabel* header(const QString& s) {
    auto* l = new SectionHeader(s);
    l->setContentsMargins(16, 14, 16, 4);
    return l;
}

QFrame* divider() {
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setProperty("role", "divider");
    return rule;
}

QString optionLabel(GroupAccessOption o) {
    // view leaves the switch and shares the last return, which also covers a value outside the
    // enum.
    switch (o) {
    case GroupAccessOption::edit: return t("noteShare.groupEdit");
    case GroupAccessOption::adminEdit: return t("noteShare.groupAdminEdit");
    case GroupAccessOption::view: break;
    }
    return t("noteShare.groupView");
}

// A tappable row of a bottom sheet that closes it with a value.
template <typename T>
QPushButton* sheetRow(const QString& key, const QString& label, T value) {
    // The value is copied into the click handler, so the caller need not keep it. Both sheets on
    // this page use int and tell their rows apart by number.
    auto* row = new QPushButton(label);
    row->setObjectName(key);
    row->setFlat(true);
    row->setMinimumHeight(48);
    row->setStyleSheet(QStringLiteral("text-align: left; padding-left: 16px;"));
    QObject::connect(row, &QPushButton::clicked, row, [row, value] { closeModal(row, value); });
    return row;
}

QWidget* sheetOf(const QString& key, const QList<QWidget*>& rows) {
    // The layout makes the rows children of the sheet, so they are deleted along with it.
    auto* sheet = new QWidget;
    sheet->setObjectName(key);
    auto* col = new QVBoxLayout(sheet);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(0);
    for (QWidget* r : rows) col->addWidget(r);
    return sheet;
}

}  // namespace

NoteAccessPage::NoteAccessPage(QString noteID, QWidget* parent)
    : Page(t("noteShare.accessTitle"), "grouped", parent), noteID_(std::move(noteID)) {
    setObjectName(QStringLiteral("note-access-page"));
    save_ = new QPushButton(t("common.save"));
    save_->setObjectName(QStringLiteral("access-save"));
    save_->setFlat(true);
    // Stays disabled until load() succeeds. Before that access_ is only a default value, and
    // saving it would overwrite the note's real rules.
    save_->setEnabled(false);
    addBarAction(save_);
    connect(save_, &QPushButton::clicked, this, [this] { fenk::detach(save(), "note access"); });
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 24);
    col->setSpacing(0);
    area->setWidget(inner);
    bodyLayout()->addWidget(area);
    // Takes no text until load() fails, and is hidden when it succeeds.
    error_ = new QLabel;
    error_->setAlignment(Qt::AlignCenter);
    col->addWidget(error_);

    // This has to stay a MeRow: rebuildRules() casts privateRow_ to that type without a check.
    privateRow_ = new MeRow(QStringLiteral("access-private"), SettingsIcon::padlock, t("noteShare.onlyMe"), {},
                            [this] { setPrivate(); });
    col->addWidget(privateRow_);
    col->addWidget(divider());
    everyone_ = roleBox(QStringLiteral("access-everyone"), true);
    friends_ = roleBox(QStringLiteral("access-friends"), true);
    // activated fires only when the user picks an item, not on setCurrentIndex(). That lets
    // rebuildRules() set the boxes without calling these setters again, which would loop.
    connect(everyone_, &QComboBox::activated, this, [this] { setEveryone(everyone_->currentData().toString()); });
    connect(friends_, &QComboBox::activated, this, [this] { setFriends(friends_->currentData().toString()); });
    col->addWidget(line(glyph(Glyph::globe), t("noteShare.everyone"), t("noteShare.everyoneHint"), everyone_));
    col->addWidget(line(glyph(Glyph::group), t("noteShare.friends"), {}, friends_));
    // The group and person rows get a container of their own, so rebuildRules() can empty it
    // without touching the fixed rows around it.
    auto* rulesBox = new QWidget;
    rules_ = new QVBoxLayout(rulesBox);
    rules_->setContentsMargins(0, 0, 0, 0);
    rules_->setSpacing(0);
    col->addWidget(rulesBox);
    col->addWidget(new MeRow(QStringLiteral("access-add"), SettingsIcon::plus, t("noteShare.addGroupOrPerson"), {},
                             [this] { fenk::detach(add(), "note access add"); }));
    auto* hint = text(t("noteShare.highestWins"), TgX::tg().textMuted, 12);
    hint->setContentsMargins(16, 6, 16, 6);
    col->addWidget(hint);
    col->addWidget(divider());

    sharing_ = new Switch;
    sharing_->setObjectName(QStringLiteral("access-allow-share"));
    sharing_->setCheckable(true);
    // clicked, unlike toggled, is not emitted by setChecked(), so showSharing() can correct the
    // switch without sending another request.
    connect(sharing_, &QAbstractButton::clicked, this, [this](bool on) { fenk::detach(setSharing(on), "note sharing"); });
    col->addWidget(line(nullptr, t("noteShare.allowShare"), t("noteShare.allowShareHint"), sharing_));
    copyLink_ = new MeRow(QStringLiteral("access-copy-link"), SettingsIcon::link, t("noteShare.copyLink"),
                          MeRowParts{.sub = t("noteShare.linkHint")}, [this] {
                              QApplication::clipboard()->setText(fenk::notes::noteLink(noteID_));
                              common::toast(this, t("common.copied"));
                          });
    col->addWidget(copyLink_);
    auto* publink = new QWidget;
    publinkBox_ = new QVBoxLayout(publink);
    publinkBox_->setContentsMargins(0, 0, 0, 0);
    publinkBox_->setSpacing(0);
    col->addWidget(publink);
    col->addStretch(1);
    // Hidden until showSharing() knows that the note is loaded and sharing is on.
    copyLink_->hide();
    // Names and faces fill in as they arrive.
    moments::Moments::I().peopleTick.watch(this, [this](int) { rebuildRules(); });
    // A QCoro task starts running at once, so load() goes up to its first wait inside this
    // constructor. It therefore comes last, when the widgets it fills exist.
    fenk::detach(load(), "note access");
}

QCoro::Task<> NoteAccessPage::load() {
    Alive alive(this);
    try {
        auto loading = book::note(notebookBiz(), noteID_);
        const fenk::notes::Note note = co_await std::move(loading);
        if (!alive) co_return;
        access_ = note.access;
        shareOff_ = note.shareOff;
        // The editor may hold an older flag.
        if (onShareOff) onShareOff(shareOff_);
        // Has to be set before showSharing(), which keeps the link and the public link section
        // away while it is false.
        loaded_ = true;
        error_->hide();
        save_->setEnabled(true);
        rebuildRules();
        showSharing();
    } catch (const std::exception& e) {
        // loaded_ stays false on failure, so the save button remains disabled and save() itself
        // would return at once.
        if (alive) error_->setText(common::errText(e));
    }
    if (!alive) co_return;
    // Emitted after success and failure alike. Names are looked up only after success, since a
    // failed load leaves no rules to name.
    emit stateChanged();
    if (loaded_) fenk::detach(names(), "note access names");
}

// Fills in names for the rules in access_. People are requested from the moments store, and their
// arrival comes back through peopleTick; groups are asked from the chat session here. Only groups
// absent from groupNames_ are asked for: with rules on g1 and g2 and g1 known, the request holds
// just g2.
QCoro::Task<> NoteAccessPage::names() {
    Alive alive(this);
    QStringList people;
    for (const auto& u : access_.users) people << u.id;
    if (!people.isEmpty()) moments::Moments::I().ensurePeople(people);
    std::vector<std::string> missing;
    for (const auto& g : access_.groups)
        if (!groupNames_.contains(g.id)) missing.push_back(g.id.toStdString());
    // Returns before waiting for the session when every group is known, or when there are no group
    // rules.
    if (missing.empty()) co_return;
    try {
        Im& im = notebookIm();
        auto ready = im.untilReady();
        co_await std::move(ready);
        if (!alive) co_return;
        auto asking = im.client().groupManager().getGroupsInfo(missing);
        const auto groups = co_await std::move(asking);
        if (!alive) co_return;
        for (const auto& g : groups) {
            const QString id = QString::fromStdString(g.groupID());
            const QString name = QString::fromStdString(g.groupName());
            // A group with an empty name is stored under its id, so it counts as known and its row
            // shows the id instead of the generic label.
            if (!id.isEmpty()) groupNames_.insert(id, name.isEmpty() ? id : name);
        }
        rebuildRules();
        emit stateChanged();
    } catch (...) {
        // Rows without a name keep the generic group label.
    }
}

// Gives the generic label only while nothing is stored for the group. For a group g7 that is the
// label before the reply, then its name, or "g7" if the reply had no name.
QString NoteAccessPage::groupName(const QString& groupID) const {
    const QString name = groupNames_.value(groupID);
    return name.isEmpty() ? t("noteShare.aGroup") : name;
}

// Brings the sharing part of the page in line with shareOff_, switching_ and loaded_. It can be
// called repeatedly: an existing public link section is kept while sharing stays on.
void NoteAccessPage::showSharing() {
    // A click has already flipped the switch, so this also puts it back after a failed request. If
    // turning sharing off fails, shareOff_ is still false and the switch returns to checked.
    sharing_->setChecked(!shareOff_);
    sharing_->setEnabled(!switching_);
    copyLink_->setVisible(loaded_ && !shareOff_);
    // The section appears with sharing and loads afresh each time it does.
    if (shareOff_ || !loaded_) {
        if (publink_) {
            publinkBox_->removeWidget(publink_);
            publink_->hide();
            publink_->deleteLater();
            // Clearing the pointer is what makes a later call build a new section, and it keeps
            // this one from being removed twice.
            publink_ = nullptr;
        }
    } else if (!publink_) {
        publink_ = new NotePublinkSection(noteID_);
        publinkBox_->addWidget(publink_);
    }
}

// Redraws the marks, both role boxes and all rule rows from access_. It runs after every rule
// change and whenever names arrive, so it must not alter access_ itself. Groups come first, then
// people, each in the order access_ holds them.
void NoteAccessPage::rebuildRules() {
    const Tg& tg = TgX::tg(this);
    // The check mark of "only me" while nobody else may open the note.
    auto* onlyMe = static_cast<MeRow*>(privateRow_);
    onlyMe->setValue(access_.isPrivate() ? QStringLiteral("✓") : QString());
    onlyMe->setProperty("ticked", access_.isPrivate());
    select(everyone_, access_.everyone);
    select(friends_, access_.friends);
    while (QLayoutItem* item = rules_->takeAt(0)) {
        // Hidden at once: the old rows linger until deleted.
        if (item->widget()) {
            item->widget()->hide();
            // deleteLater() and not delete, because this often runs inside a click on one of these
            // very rows, such as its remove button or role box. Deleting the sender there would
            // destroy it, and the id its handler holds, while still in use.
            item->widget()->deleteLater();
        }
        // takeAt() hands over the layout item, which is separate from its widget and has to be
        // deleted here.
        delete item;
    }
    // A heading appears only when it has rows under it.
    if (!access_.groups.isEmpty()) rules_->addWidget(header(t("noteShare.groups")));
    for (const auto& g : access_.groups) {
        // The handler below needs its own copy: access_ may be replaced before the row is clicked,
        // and g would then refer to nothing.
        const QString id = g.id;
        auto* row = new QPushButton;
        row->setObjectName(QStringLiteral("access-group-") + id);
        row->setFlat(true);
        row->setMinimumHeight(56);
        auto* inside = new QHBoxLayout(row);
        inside->setContentsMargins(16, 6, 16, 6);
        inside->setSpacing(12);
        auto* face = new Avatar(id, groupName(id), std::nullopt, 36);
        inside->addWidget(face);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = text(groupName(id), tg.textMain, 15);
        name->setObjectName(QStringLiteral("access-group-name"));
        texts->addWidget(name);
        texts->addWidget(text(optionLabel(rules::groupOptionOf(g)), tg.textMuted, 12));
        inside->addLayout(texts, 1);
        inside->addWidget(glyph(Glyph::chevron));
        // Lets a press on the picture or a label fall through to the button, so the whole row is
        // tappable. It has to follow the adding of the children, as findChildren() sees only those
        // already there.
        for (QWidget* child : row->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(row, &QPushButton::clicked, this, [this, id] { fenk::detach(groupMenu(id), "note group rule"); });
        rules_->addWidget(row);
    }
    if (!access_.users.isEmpty()) rules_->addWidget(header(t("noteShare.people")));
    for (const auto& u : access_.users) {
        const QString id = u.id;
        // No "none" choice here: dropping a person's rule is done with the remove button next to
        // the box.
        auto* box = roleBox(QStringLiteral("access-user-role-") + id, false);
        select(box, u.role);
        connect(box, &QComboBox::activated, this, [this, box, id] { setUserRole(id, box->currentData().toString()); });
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("access-user-remove-") + id);
        remove->setIcon(glyphIcon(Glyph::close, tg.textSoft));
        remove->setToolTip(t("noteShare.removeRule"));
        remove->setAutoRaise(true);
        connect(remove, &QToolButton::clicked, this, [this, id] {
            access_ = rules::withoutUser(access_, id);
            rebuildRules();
        });
        const QString name = moments::Moments::I().nameOf(id);
        const QString face = moments::Moments::I().faceOf(id);
        auto* w = line(new Avatar(id, name, face.isEmpty() ? std::nullopt : std::optional(face), 36), name, {}, box);
        w->setObjectName(QStringLiteral("access-user-") + id);
        // line() has room for one control, so the remove button is appended to its layout and ends
        // up to the right of the role box.
        w->layout()->addWidget(remove);
        rules_->addWidget(w);
    }
}

// Drops group and person rules as well as the roles for everyone and friends by going back to a
// default access_. As with the other setters, the note itself is unchanged until save().
void NoteAccessPage::setPrivate() {
    access_ = {};
    rebuildRules();
}
// role is the item data of the box: empty, "view" or "edit".
void NoteAccessPage::setEveryone(const QString& role) {
    access_.everyone = role;
    rebuildRules();
}
void NoteAccessPage::setFriends(const QString& role) {
    access_.friends = role;
    rebuildRules();
}
// Serves both for changing a listed person's role and, through addUser(), for listing a new one.
void NoteAccessPage::setUserRole(const QString& userID, const QString& role) {
    access_ = rules::withUserRule(access_, userID, role);
    rebuildRules();
}
// Used for a group already listed, from groupMenu(), and for a new one, from addGroup().
void NoteAccessPage::setGroupRule(const QString& groupID, GroupAccessOption option) {
    access_ = rules::withGroupRule(access_, groupID, option);
    rebuildRules();
}

// Lists a person with the "view" role. An empty id and the user's own are ignored, and a person
// already listed keeps the present role: picking u5 again while u5 has "edit" does not lower it to
// "view".
void NoteAccessPage::addUser(const QString& userID) {
    if (userID.isEmpty() || userID == notebookMe()) return;
    moments::Moments::I().ensurePeople({userID});
    for (const auto& u : access_.users)
        if (u.id == userID) return;
    setUserRole(userID, QStringLiteral("view"));
}

void NoteAccessPage::addGroup(const QString& groupID, const QString& name) {
    if (groupID.isEmpty()) return;
    // Stored before the redraw so that the new row shows its name at once, without asking the
    // session for it.
    groupNames_.insert(groupID, name.isEmpty() ? groupID : name);
    // A group already listed keeps its rule; the redraw only brings in the name just stored.
    for (const auto& g : access_.groups)
        if (g.id == groupID) {
            rebuildRules();
            return;
        }
    setGroupRule(groupID, GroupAccessOption::view);
}

// Asks in two steps, first which kind of picker and then the entry itself. Dismissing either one
// leaves access_ as it was.
QCoro::Task<> NoteAccessPage::add() {
    Alive alive(this);
    auto choosing = showSheet<int>(
        this, sheetOf(QStringLiteral("access-add-sheet"),
                      {sheetRow(QStringLiteral("access-add-chat"), t("noteShare.pickChat"), 1),
                       sheetRow(QStringLiteral("access-add-friend"), t("noteShare.pickFriend"), 2)}));
    const auto choice = co_await std::move(choosing);
    if (!alive || !choice) co_return;
    if (*choice == 1) {
        pickers::ConversationPick pick;
        pick.title = t("noteShare.addGroupOrPerson");
        auto picking = pickers::pickConversation(this, notebookIm(), pick);
        const auto conv = co_await std::move(picking);
        if (!alive || !conv) co_return;
        // The chat picker can return a group or a one-to-one chat, and the non-empty id tells
        // which. The group id is tested first.
        if (!conv->groupID().empty()) {
            addGroup(QString::fromStdString(conv->groupID()), QString::fromStdString(conv->showName()));
        } else if (!conv->userID().empty()) {
            addUser(QString::fromStdString(conv->userID()));
        }
        co_return;
    }
    // People who already have a rule are passed as exceptions to the friend picker. The chat
    // picker gets no such list, so addUser() and addGroup() check for duplicates themselves.
    QSet<QString> except;
    for (const auto& u : access_.users) except.insert(u.id);
    auto picking = pickers::pickFriend(this, notebookIm(), except, t("noteShare.addGroupOrPerson"));
    const auto picked = co_await std::move(picking);
    if (!alive || !picked) co_return;
    // Friend records name the friend as "friendUserID".
    addUser(contacts_tab::friendUserID(*picked));
}

// Offers the three options for one group and the removal of its rule. The id is taken by value
// because the row that was clicked may be replaced while the sheet is open, for instance when a
// name arrives.
QCoro::Task<> NoteAccessPage::groupMenu(QString groupID) {
    Alive alive(this);
    // Used when the group is no longer in access_; otherwise the loop sets the option that gets
    // the check mark.
    GroupAccessOption current = GroupAccessOption::view;
    for (const auto& g : access_.groups)
        if (g.id == groupID) current = rules::groupOptionOf(g);
    QList<QWidget*> rows;
    constexpr std::pair<GroupAccessOption, const char*> kOptions[] = {
        {GroupAccessOption::view, "view"}, {GroupAccessOption::edit, "edit"}, {GroupAccessOption::adminEdit, "adminEdit"}};
    for (const auto& [option, name] : kOptions) {
        QString label = optionLabel(option);
        if (option == current) label += QStringLiteral("  ✓");
        rows << sheetRow(QStringLiteral("group-option-") + QLatin1String(name), label, int(option));
    }
    // -1 means removal and the options are sent as their enum values, so no GroupAccessOption may
    // have a negative value: the test below would take it for a removal.
    rows << sheetRow(QStringLiteral("group-option-remove"), t("noteShare.removeRule"), -1);
    auto choosing = showSheet<int>(this, sheetOf(QStringLiteral("access-group-sheet"), rows));
    const auto choice = co_await std::move(choosing);
    // An empty choice means the sheet was dismissed, which changes nothing.
    if (!alive || !choice) co_return;
    if (*choice < 0) {
        access_ = rules::withoutGroup(access_, groupID);
        rebuildRules();
    } else {
        setGroupRule(groupID, GroupAccessOption(*choice));
    }
}

// Sends access_ as a whole, not the single changes. A call is ignored while another is running or
// before the note has loaded.
QCoro::Task<> NoteAccessPage::save() {
    if (busy_ || !loaded_) co_return;
    Alive alive(this);
    busy_ = true;
    save_->setEnabled(false);
    try {
        auto saving = book::setNoteAccess(notebookBiz(), noteID_, access_);
        co_await std::move(saving);
        if (!alive) co_return;
        common::toast(this, t("noteShare.accessSaved"));
        // Closes the page with the saved access as its result. busy_ stays set on this path, so
        // nothing more can be saved from a page that is going away.
        finish(access_);
        co_return;
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
    if (!alive) co_return;
    // Only a failed save gets here. The changes are still in access_, so the user can press save
    // again.
    busy_ = false;
    save_->setEnabled(true);
}

// Sends the switch's new position at once, apart from save(). switching_ keeps a second click from
// starting a request while one is under way.
QCoro::Task<> NoteAccessPage::setSharing(bool allowed) {
    if (switching_) co_return;
    Alive alive(this);
    switching_ = true;
    sharing_->setEnabled(false);
    try {
        // The request takes the opposite flag: allowed = true sends false for "sharing off".
        auto switching = book::setNoteSharing(notebookBiz(), noteID_, !allowed);
        const bool off = co_await std::move(switching);
        if (!alive) co_return;
        // Takes the state the back end reports, not the one asked for, and passes it on so that a
        // listener holds the same flag.
        shareOff_ = off;
        if (onShareOff) onShareOff(off);
        if (off) common::toast(this, t("noteShare.shareOff"));
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
    if (!alive) co_return;
    // Cleared before showSharing(), which enables the switch only when no request is running. This
    // runs after a failure too, and then puts the switch back to the state last known.
    switching_ = false;
    showSharing();
    emit stateChanged();
}

}  // namespace fenk::ui::notebook

#include "moc_note_access_page.cpp"
