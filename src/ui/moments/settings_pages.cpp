/*
 * Lets the user control whose moments are hidden from whom and sort friends into tags. The
 * settings page and the tags page redraw from the shared store when it reports a change, while the
 * tag editor keeps its own name and member list until save. A change is made on a copy of the
 * stored settings or tag list, which is then handed to the store whole. Pickers, dialogs and saves
 * are coroutines that can outlive the page, so they hold a QPointer and test it after a wait
 * before touching the page. chooseTags works likewise for one person, without a page of its own.
 */
#include "ui/moments/settings_pages.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "im/moments/moment_texts.h"
#include "im/moments/moments_store.h"
#include "services/i18n.h"
#include "ui/moments/friend_picker.h"
#include "ui/kit/modal.h"
#include "ui/kit/navigator.h"
#include "ui/settings/page_rows.h"
#include "ui/settings/settings_sheet.h"
#include "ui/widgets/common.h"

namespace fenk::ui::moments {

using fenk::moments::MomentSettings;
using fenk::moments::MomentTag;
using fenk::moments::Moments;
using settings::RowEnd;
using settings::SettingRow;

namespace {
QString namesOf(const QStringList& ids, const QString& sep) {
    QStringList out;
    for (const auto& id : ids) out << Moments::I().nameOf(id);
    return out.join(sep);
}

// Runs a save; a failure shows its text while the context is shown.
QCoro::Task<> trySave(QPointer<QWidget> context, QCoro::Task<> action) {
    // The exception ends here, so a caller may drop the returned task, as setStrangerTen does, or
    // await it and go on as after a success. A page that is alive but hidden gets no toast.
    try {
        co_await std::move(action);
    } catch (...) {
        if (context && context->isVisible()) common::toast(context, common::errText(std::current_exception()));
    }
}

QVBoxLayout* scrollColumn(Page* page) {
    auto* scroll = new QScrollArea(page->body());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page's own surface shows through, as on the other settings pages.
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 8, 0, 24);
    col->setSpacing(0);
    // The layout is already set at this point, which QScrollArea needs to show the content. The
    // area takes ownership of the widget, which was made above without a parent.
    scroll->setWidget(content);
    page->bodyLayout()->addWidget(scroll);
    return col;
}

QWidget* settingsDivider() {
    auto* line = new QFrame;
    line->setProperty("role", "divider");  // the theme's thin divider
    return line;
}
}  // namespace

// The count is that of the full list, though at most five names are looked up. Seven ids give n =
// 7, five names and an ellipsis; five ids give all five names and no ellipsis.
QString peopleSummary(const QStringList& ids) {
    if (ids.isEmpty()) return i18n::t("userProfile.notSet");
    QString names = namesOf(ids.mid(0, 5), i18n::t("tags.sep"));
    if (ids.size() > 5) names += QStringLiteral("…");
    return i18n::t("app.moments.settingsPage.people", {{"n", ids.size()}, {"names", names}});
}

// ---- Settings ----

MomentsSettingsPage::MomentsSettingsPage(QWidget* parent) : Page(i18n::t("momentSettings.title"), "grouped", parent) {
    setObjectName("momentsSettingsPage");
    auto* col = scrollColumn(this);
    hideFrom_ = new SettingRow("hideFrom", i18n::t("momentSettings.hideFromMe"));
    hideThem_ = new SettingRow("hideThem", i18n::t("momentSettings.hideThem"));
    range_ = new SettingRow("range", i18n::t("momentSettings.range"));
    ten_ = new SettingRow("strangerTen", i18n::t("momentSettings.strangerTen"), {.end = RowEnd::toggle});
    tags_ = new SettingRow("tags", i18n::t("tags.title"), {.subtitle = i18n::t("app.moments.settingsPage.tagsSub")});
    ten_->setCheckable(true);
    connect(hideFrom_, &QAbstractButton::clicked, this, [this] { pickPeople(true); });
    connect(hideThem_, &QAbstractButton::clicked, this, [this] { pickPeople(false); });
    connect(range_, &QAbstractButton::clicked, this, [this] { pickRange(); });
    connect(ten_, &QAbstractButton::clicked, this, [this](bool on) {
        ten_->setChecked(!on);  // the row follows the store, which changes with the reply
        setStrangerTen(on);
    });
    connect(tags_, &QAbstractButton::clicked, this, [this] {
        if (auto* nav = navigator()) nav->push(new TagsPage());
    });
    for (QWidget* w : {static_cast<QWidget*>(hideFrom_), static_cast<QWidget*>(hideThem_), settingsDivider(),
                       static_cast<QWidget*>(range_), static_cast<QWidget*>(ten_), settingsDivider(), static_cast<QWidget*>(tags_)})
        col->addWidget(w);
    col->addStretch(1);
    Moments::I().settings.watch(this, [this](const MomentSettings&) { refresh(); });
    // The summaries are built from names looked up by id, so a change in people needs a redraw
    // even when the settings stay the same.
    Moments::I().peopleTick.watch(this, [this](int) { refresh(); });
    Moments::I().loadSettings();
    refresh();
}

// Copies the store into the rows. setChecked does not emit clicked, so this never starts a save.
void MomentsSettingsPage::refresh() {
    const MomentSettings& s = Moments::I().settings.get();
    hideFrom_->setSubtitle(peopleSummary(s.hideFrom));
    hideThem_->setSubtitle(peopleSummary(s.hideThem));
    range_->setSubtitle(fenk::moments::rangeLabel(s.range));
    ten_->setChecked(s.strangerTen);
}

QCoro::Task<> MomentsSettingsPage::pickPeople(bool hideFrom) {
    QPointer<MomentsSettingsPage> self(this);
    auto picking = pickFriends(this, i18n::t(hideFrom ? "momentSettings.pickHideFrom" : "momentSettings.pickHideThem"),
                               hideFrom ? Moments::I().settings.get().hideFrom : Moments::I().settings.get().hideThem);
    const auto picked = co_await picking;
    // No answer leaves the settings alone, while an empty list is an answer and clears the
    // setting.
    if (!self || !picked) co_return;
    // Read again after the picker closes, so changes that reached the store in the meantime are
    // kept and only the picked list is replaced.
    MomentSettings next = Moments::I().settings.get();
    (hideFrom ? next.hideFrom : next.hideThem) = *picked;
    co_await trySave(QPointer<QWidget>(self), Moments::I().saveSettings(next));
}

QCoro::Task<> MomentsSettingsPage::pickRange() {
    QPointer<MomentsSettingsPage> self(this);
    const MomentSettings shown = Moments::I().settings.get();
    // The stored value for the first entry is an empty string; the sheet gets the id "all" for it,
    // and the choice is turned back before the save. With "1m" stored, that entry has the check
    // mark and the others a timer; picking "1m" again sends nothing, and picking "all" saves an
    // empty range.
    std::vector<settings::SheetChoice> choices;
    for (const auto& [value, key] : std::vector<std::pair<QString, const char*>>{
             {"", "im.moments.rangeAll"}, {"6m", "im.moments.range6m"}, {"1m", "im.moments.range1m"}, {"3d", "im.moments.range3d"}}) {
        settings::SheetChoice c;
        c.id = value.isEmpty() ? QStringLiteral("all") : value;
        c.icon = value == shown.range ? settings::SettingsIcon::check : settings::SettingsIcon::timer;
        c.title = i18n::t(key);
        choices.push_back(c);
    }
    auto asking = settings::pickFromSheet(this, i18n::t("momentSettings.range"), choices);
    const auto chosen = co_await asking;
    if (!self || !chosen) co_return;
    const QString range = *chosen == QLatin1String("all") ? QString() : *chosen;
    if (range == shown.range) co_return;
    co_await trySave(QPointer<QWidget>(self), Moments::I().saveSettings(shown.copyWith({.range = range})));
}

// The task is not awaited: a QCoro task runs from the call on and continues after its handle is
// dropped. The row moves when refresh sees the store's new value.
void MomentsSettingsPage::setStrangerTen(bool on) {
    const MomentSettings shown = Moments::I().settings.get();
    trySave(QPointer<QWidget>(this), Moments::I().saveSettings(shown.copyWith({.strangerTen = on})));
}

// ---- Tags ----

TagsPage::TagsPage(QWidget* parent) : Page(i18n::t("tags.title"), "grouped", parent) {
    setObjectName("momentsTagsPage");
    rows_ = scrollColumn(this);
    Moments::I().tags.watch(this, [this](const QList<MomentTag>&) { rebuild(); });
    Moments::I().peopleTick.watch(this, [this](int) { rebuild(); });
    Moments::I().loadTags();
    rebuild();
}

void TagsPage::rebuild() {
    // takeAt hands over the layout item but does not delete its widget, so both are disposed of
    // here. The closing stretch is an item without a widget. deleteLater keeps a row alive until
    // any event it is handling has returned.
    while (auto* item = rows_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const auto& tags = Moments::I().tags.get();
    // With 49 tags the row for a new one is present, with 50 it is left out.
    if (tags.size() < kMaxTags) {
        auto* add = new SettingRow("newTag", i18n::t("tagEdit.new"), {.end = RowEnd::none, .icon = settings::SettingsIcon::plus});
        connect(add, &QAbstractButton::clicked, this, [this] {
            if (auto* nav = navigator()) nav->push(new TagEditPage(std::nullopt));
        });
        rows_->addWidget(add);
    }
    if (tags.isEmpty()) {
        auto* intro = new QLabel(i18n::t("app.moments.settingsPage.tagsIntro"));
        intro->setObjectName("tagsIntro");
        intro->setAlignment(Qt::AlignCenter);
        intro->setWordWrap(true);
        intro->setProperty("role", "muted");
        rows_->addWidget(intro);
    }
    for (const MomentTag& tag : tags) {
        auto* row = new SettingRow(QStringLiteral("tag-") + tag.id,
                                   i18n::t("tags.nameCount", {{"name", tag.name}, {"n", tag.members.size()}}),
                                   {.subtitle = namesOf(tag.members, i18n::t("tags.sep"))});
        // Captures a copy of the tag, since a reference from the loop could dangle by the time of
        // the click.
        connect(row, &QAbstractButton::clicked, this, [this, tag] {
            if (auto* nav = navigator()) nav->push(new TagEditPage(tag));
        });
        rows_->addWidget(row);
    }
    rows_->addStretch(1);
}

// ---- One tag ----

TagEditPage::TagEditPage(std::optional<MomentTag> tag, QWidget* parent)
    : Page(i18n::t(tag ? "tagEdit.edit" : "tagEdit.new"), "grouped", parent), tag_(std::move(tag)) {
    setObjectName("momentsTagEditPage");
    // Member edits change this copy alone; the store sees them when save runs.
    members_ = tag_ ? tag_->members : QStringList();
    save_ = new QPushButton(i18n::t("common.save"));
    save_->setObjectName("tagSave");
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    addBarAction(save_);
    auto* col = scrollColumn(this);
    auto* label = new QLabel(i18n::t("app.moments.settingsPage.tagNameLabel"));
    label->setContentsMargins(16, 8, 16, 4);
    col->addWidget(label);
    name_ = new QLineEdit(tag_ ? tag_->name : QString());
    name_->setObjectName("tagName");
    name_->setPlaceholderText(i18n::t("tagEdit.namePlaceholder"));
    name_->setMaxLength(kMaxName);
    auto* holder = new QWidget;
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(16, 0, 16, 8);
    h->addWidget(name_);
    col->addWidget(holder);
    // The member rows get a widget of their own, so rebuild can empty rows_ without touching the
    // name field or the delete row, and the typed name survives.
    auto* list = new QWidget;
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    col->addWidget(list);
    if (tag_) {
        col->addWidget(settingsDivider());
        auto* del = new SettingRow("deleteTag", i18n::t("tagEdit.deleteTag"),
                                   {.end = RowEnd::none, .icon = settings::SettingsIcon::trash, .danger = true});
        connect(del, &QAbstractButton::clicked, this, [this] { remove(); });
        col->addWidget(del);
    }
    col->addStretch(1);
    Moments::I().peopleTick.watch(this, [this](int) { rebuild(); });
    if (!tag_) name_->setFocus(Qt::OtherFocusReason);
    rebuild();
}

void TagEditPage::setMembers(QStringList members) {
    members_ = std::move(members);
    rebuild();
}

void TagEditPage::rebuild() {
    while (auto* item = rows_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    auto* heading = new QLabel(i18n::t("tagEdit.members", {{"n", members_.size()}}));
    heading->setObjectName("tagMembersHeading");
    heading->setContentsMargins(16, 12, 16, 4);
    heading->setProperty("role", "accent");
    rows_->addWidget(heading);
    auto* add = new SettingRow("addMembers", i18n::t("tagEdit.addMembers"), {.end = RowEnd::none, .icon = settings::SettingsIcon::person});
    connect(add, &QAbstractButton::clicked, this, [this] {
        // The page goes in as a parameter because the coroutine outlives the lambda call. members_
        // is read before the first wait, when the page still exists.
        [](QPointer<TagEditPage> self) -> QCoro::Task<> {
            auto picking = pickFriends(self, i18n::t("app.moments.settingsPage.pickMembers"), self->members_);
            const auto picked = co_await picking;
            if (self && picked) self->setMembers(*picked);
        }(this);
    });
    rows_->addWidget(add);
    for (const QString& id : members_) {
        auto* row = new SettingRow(QStringLiteral("member-") + id, Moments::I().nameOf(id), {.end = RowEnd::none, .icon = settings::SettingsIcon::person});
        auto* close = new QToolButton(row);
        close->setText(QStringLiteral("✕"));
        close->setToolTip(i18n::t("tagEdit.remove"));
        close->setAutoRaise(true);
        close->setObjectName(QStringLiteral("removeMember-") + id);
        connect(close, &QToolButton::clicked, this, [this, id] {
            members_.removeAll(id);
            // Queued because rebuild removes the row that holds this very button. It runs after
            // the click handler has returned, and not at all if the page is destroyed first.
            QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 12, 0);
        line->addStretch(1);
        line->addWidget(close);
        rows_->addWidget(row);
    }
}

QCoro::Task<> TagEditPage::save() {
    if (saving_) co_return;
    QPointer<TagEditPage> self(this);
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        common::toast(this, i18n::t("app.moments.settingsPage.nameRequired"));
        co_return;
    }
    QList<MomentTag> tags = Moments::I().tags.get();
    // The comparison is exact and case-sensitive, and the tag being edited is skipped by id:
    // saving it under its own name passes, while another tag's name is refused.
    for (const auto& t : tags)
        if (t.name == name && (!tag_ || t.id != tag_->id)) {
            common::toast(this, i18n::t("app.moments.settingsPage.nameTaken", {{"name", name}}));
            co_return;
        }
    const MomentTag edited{tag_ ? tag_->id : fenk::moments::newTagID(), name, members_};
    bool replaced = false;
    for (auto& t : tags)
        if (t.id == edited.id) {
            t = edited;
            replaced = true;
        }
    // Besides a new tag, this covers an edited one that has left the store since the page opened:
    // it is added again under its old id.
    if (!replaced) tags << edited;
    // Set after the checks, so a refused name leaves the page ready for another try.
    saving_ = true;
    save_->setEnabled(false);
    try {
        auto saving = Moments::I().saveTags(tags);
        co_await std::move(saving);
        if (self) finish();
    } catch (...) {
        if (self) common::toast(this, common::errText(std::current_exception()));
    }
    // The page may be gone after the wait or after finish, so the pointer is tested again. After a
    // failure the button comes back for a retry.
    if (!self) co_return;
    saving_ = false;
    save_->setEnabled(true);
}

QCoro::Task<> TagEditPage::remove() {
    if (!tag_) co_return;
    QPointer<TagEditPage> self(this);
    auto asking = common::confirm(this, i18n::t("tagEdit.deleteTitle", {{"name", tag_->name}}),
                                  {.body = i18n::t("tagEdit.deleteMessage"), .ok = i18n::t("common.delete"), .danger = true});
    if (!co_await asking || !self) co_return;
    // Built from the store after the dialog, so other tags changed while it was open are kept.
    // With [a, b, c] stored and b open, [a, c] is saved.
    QList<MomentTag> tags;
    for (const auto& t : Moments::I().tags.get())
        if (t.id != tag_->id) tags << t;
    try {
        auto saving = Moments::I().saveTags(tags);
        co_await std::move(saving);
        if (self) finish();
    } catch (...) {
        if (self) common::toast(this, common::errText(std::current_exception()));
    }
}

// ---- A person's tags ----

QCoro::Task<> chooseTags(QPointer<QWidget> context, QString userID) {
    // An empty store may simply not be loaded yet, so the list is fetched before the dialog is
    // built from it.
    if (Moments::I().tags.get().isEmpty()) {
        auto loading = Moments::I().loadTags();
        co_await std::move(loading);
    }
    if (!context) co_return;
    const QList<MomentTag> tags = Moments::I().tags.get();
    // Holds the wanted state by tag id, starting from the present membership. It is shared between
    // the check boxes and this coroutine, which still reads it once the dialog is closed and its
    // boxes may be gone.
    auto ticks = std::make_shared<QHash<QString, bool>>();
    for (const auto& t : tags) ticks->insert(t.id, t.members.contains(userID));
    auto* content = new QWidget;
    content->setObjectName("chooseTagsDialog");
    content->setFixedWidth(360);
    auto* col = new QVBoxLayout(content);
    auto* title = new QLabel(i18n::t("app.moments.settingsPage.tagOf", {{"name", Moments::I().nameOf(userID)}}));
    title->setProperty("role", "title");
    col->addWidget(title);
    for (const auto& t : tags) {
        auto* box = new QCheckBox(t.name);
        box->setObjectName(QStringLiteral("tag-") + t.id);
        box->setChecked(ticks->value(t.id));
        QObject::connect(box, &QCheckBox::toggled, content, [ticks, id = t.id](bool on) { ticks->insert(id, on); });
        col->addWidget(box);
    }
    auto* fresh = new QPushButton(QStringLiteral("＋ ") + i18n::t("tagEdit.new"));
    fresh->setObjectName("chooseTagsNew");
    fresh->setFlat(true);
    QObject::connect(fresh, &QPushButton::clicked, content, [content] { closeModal(content, QString("new")); });
    col->addWidget(fresh);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(i18n::t("common.cancel"));
    auto* ok = new QPushButton(i18n::t("common.confirm"));
    ok->setObjectName("chooseTagsOk");
    ok->setProperty("role", "primary");
    // Carries no string, so the run ends below without a save, unlike "new" and "ok".
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { closeModal(content, std::any()); });
    QObject::connect(ok, &QPushButton::clicked, content, [content] { closeModal(content, QString("ok")); });
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    col->addLayout(buttons);
    auto asking = showDialog<QString>(context, content);
    const auto answer = co_await asking;
    if (!answer || !context) co_return;
    // The tick states are read only after "ok"; this branch saves the list the dialog was built
    // from with one more tag, whose sole member is this person.
    if (*answer == QLatin1String("new")) {
        auto prompting = common::prompt(context, i18n::t("tagEdit.new"), TagEditPage::kMaxName,
                                        {.hint = i18n::t("app.moments.settingsPage.tagNameLabel")});
        const auto name = co_await prompting;
        if (!name || name->isEmpty() || !context) co_return;
        QList<MomentTag> next = tags;
        next << MomentTag{fenk::moments::newTagID(), *name, {userID}};
        co_await trySave(context, Moments::I().saveTags(next));
        co_return;
    }
    // Each tick is compared with the original membership, and next gathers the differences. If the
    // person is in A but not in B, unticking A and ticking B makes two changes but one save; if
    // nothing differs, no save is made.
    QList<MomentTag> next = tags;
    bool changed = false;
    for (const auto& t : tags) {
        const bool tick = ticks->value(t.id);
        if (tick != t.members.contains(userID)) {
            next = fenk::moments::withTagMember(next, t.id, userID, tick);
            changed = true;
        }
    }
    if (changed) co_await trySave(context, Moments::I().saveTags(next));
}

}  // namespace fenk::ui::moments

namespace fenk::ui::moments {

// Without a navigator around the context the call does nothing; the same holds for openTags.
void openSettings(QWidget* context) {
    if (auto* nav = Navigator::of(context)) nav->push(new MomentsSettingsPage());
}

void openTags(QWidget* context) {
    if (auto* nav = Navigator::of(context)) nav->push(new TagsPage());
}

}  // namespace fenk::ui::moments

#include "moc_settings_pages.cpp"
