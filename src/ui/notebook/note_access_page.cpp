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
#include "ui/kit/menu.h"
#include "ui/kit/navigator.h"
#include "ui/kit/switch.h"
#include "ui/notebook/note_log_page.h"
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
#include <QVBoxLayout>

namespace fenk::ui::notebook {

using fenk::notes::GroupAccessOption;
using i18n::t;
namespace book = fenk::notes::book_requests;
namespace rules = fenk::notes::note_access;

namespace {

QComboBox* roleBox(const QString& name, bool withNone) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    if (withNone) box->addItem(t("noteShare.roleNone"), QString());
    box->addItem(t("noteShare.roleView"), QStringLiteral("view"));
    box->addItem(t("noteShare.roleEdit"), QStringLiteral("edit"));
    return box;
}

void select(QComboBox* box, const QString& value) {
    const int i = box->findData(value);
    box->setCurrentIndex(std::max(0, i));
}

QWidget* line(const QString& label, QWidget* control) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(16, 6, 16, 6);
    auto* text = new QLabel(label);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    if (control) row->addWidget(control);
    return w;
}

QLabel* header(const QString& text) {
    auto* l = new QLabel(text);
    l->setContentsMargins(16, 14, 16, 4);
    l->setStyleSheet(QStringLiteral("color: palette(mid); font-size: 13px;"));
    return l;
}

}  // namespace

NoteAccessPage::NoteAccessPage(QString noteID, QWidget* parent)
    : Page(t("noteShare.accessTitle"), "grouped", parent), noteID_(std::move(noteID)) {
    setObjectName(QStringLiteral("note-access-page"));
    save_ = new QPushButton(t("common.save"));
    save_->setObjectName(QStringLiteral("access-save"));
    save_->setFlat(true);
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
    error_ = new QLabel;
    error_->setAlignment(Qt::AlignCenter);
    col->addWidget(error_);

    sharing_ = new Switch;
    sharing_->setObjectName(QStringLiteral("access-share-switch"));
    sharing_->setCheckable(true);
    connect(sharing_, &QAbstractButton::clicked, this, [this](bool on) { fenk::detach(setSharing(on), "note sharing"); });
    col->addWidget(header(t("noteShare.allowShare")));
    col->addWidget(line(t("noteShare.allowShareHint"), sharing_));
    copyLink_ = new QPushButton(t("noteShare.copyLink"));
    copyLink_->setObjectName(QStringLiteral("access-copy-link"));
    connect(copyLink_, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(fenk::notes::noteLink(noteID_));
        common::toast(this, t("common.copied"));
    });
    col->addWidget(line(t("noteShare.linkHint"), copyLink_));

    col->addWidget(header(t("noteShare.rules")));
    everyone_ = roleBox(QStringLiteral("access-everyone"), true);
    friends_ = roleBox(QStringLiteral("access-friends"), true);
    connect(everyone_, &QComboBox::activated, this, [this] { setEveryone(everyone_->currentData().toString()); });
    connect(friends_, &QComboBox::activated, this, [this] { setFriends(friends_->currentData().toString()); });
    col->addWidget(line(t("noteShare.everyone"), everyone_));
    col->addWidget(line(t("noteShare.friends"), friends_));
    auto* rulesBox = new QWidget;
    rules_ = new QVBoxLayout(rulesBox);
    rules_->setContentsMargins(0, 0, 0, 0);
    rules_->setSpacing(0);
    col->addWidget(rulesBox);
    auto* adds = new QWidget;
    auto* addRow = new QHBoxLayout(adds);
    addRow->setContentsMargins(16, 6, 16, 6);
    auto* addPerson = new QPushButton(t("noteShare.addPerson"));
    addPerson->setObjectName(QStringLiteral("access-add-person"));
    auto* addGroup = new QPushButton(t("noteShare.addGroup"));
    addGroup->setObjectName(QStringLiteral("access-add-group"));
    connect(addPerson, &QPushButton::clicked, this, [this] { fenk::detach(this->addPerson(), "add person"); });
    connect(addGroup, &QPushButton::clicked, this, [this] { fenk::detach(this->addGroup(), "add group"); });
    addRow->addWidget(addPerson);
    addRow->addWidget(addGroup);
    addRow->addStretch(1);
    col->addWidget(adds);
    auto* hint = new QLabel(t("noteShare.highestWins"));
    hint->setContentsMargins(16, 4, 16, 4);
    hint->setStyleSheet(QStringLiteral("color: palette(mid); font-size: 12px;"));
    col->addWidget(hint);

    auto* publink = new QWidget;
    publinkBox_ = new QVBoxLayout(publink);
    publinkBox_->setContentsMargins(0, 0, 0, 0);
    publinkBox_->setSpacing(0);
    col->addWidget(publink);

    auto* log = new QPushButton(t("noteShare.log"));
    log->setObjectName(QStringLiteral("access-log"));
    connect(log, &QPushButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->push(new NoteLogPage(noteID_));
    });
    col->addWidget(line(t("noteShare.logHint"), log));
    col->addStretch(1);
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
        loaded_ = true;
        error_->hide();
        save_->setEnabled(true);
        QStringList people;
        for (const auto& u : access_.users) people << u.id;
        if (!people.isEmpty()) moments::Moments::I().ensurePeople(people);
        rebuildRules();
    } catch (const std::exception& e) {
        if (alive) error_->setText(common::errText(e));
    }
    if (!alive) co_return;
    emit stateChanged();
    auto publink = loadPublink();
    co_await std::move(publink);
}

void NoteAccessPage::rebuildRules() {
    sharing_->setChecked(!shareOff_);
    copyLink_->setEnabled(!shareOff_);
    select(everyone_, access_.everyone);
    select(friends_, access_.friends);
    while (QLayoutItem* item = rules_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    for (const auto& g : access_.groups) {
        auto* box = new QComboBox;
        box->setObjectName(QStringLiteral("access-group-") + g.id);
        box->addItem(t("noteShare.groupView"), int(GroupAccessOption::view));
        box->addItem(t("noteShare.groupEdit"), int(GroupAccessOption::edit));
        box->addItem(t("noteShare.groupAdminEdit"), int(GroupAccessOption::adminEdit));
        box->setCurrentIndex(box->findData(int(rules::groupOptionOf(g))));
        const QString id = g.id;
        connect(box, &QComboBox::activated, this,
                [this, box, id] { setGroupRule(id, GroupAccessOption(box->currentData().toInt())); });
        auto* remove = new QPushButton(QStringLiteral("×"));
        remove->setObjectName(QStringLiteral("access-group-remove-") + id);
        remove->setFlat(true);
        connect(remove, &QPushButton::clicked, this, [this, id] {
            access_ = rules::withoutGroup(access_, id);
            rebuildRules();
        });
        auto* w = line(groupNames_.value(id, id), box);
        w->layout()->addWidget(remove);
        rules_->addWidget(w);
    }
    for (const auto& u : access_.users) {
        auto* box = roleBox(QStringLiteral("access-user-") + u.id, false);
        select(box, u.role);
        const QString id = u.id;
        connect(box, &QComboBox::activated, this, [this, box, id] { setUserRole(id, box->currentData().toString()); });
        auto* remove = new QPushButton(QStringLiteral("×"));
        remove->setObjectName(QStringLiteral("access-user-remove-") + id);
        remove->setFlat(true);
        connect(remove, &QPushButton::clicked, this, [this, id] {
            access_ = rules::withoutUser(access_, id);
            rebuildRules();
        });
        auto* w = line(moments::Moments::I().nameOf(id), box);
        w->layout()->addWidget(remove);
        rules_->addWidget(w);
    }
}

void NoteAccessPage::setEveryone(const QString& role) { access_.everyone = role; }
void NoteAccessPage::setFriends(const QString& role) { access_.friends = role; }
void NoteAccessPage::setUserRole(const QString& userID, const QString& role) {
    access_ = rules::withUserRule(access_, userID, role);
    rebuildRules();
}
void NoteAccessPage::setGroupRule(const QString& groupID, GroupAccessOption option) {
    access_ = rules::withGroupRule(access_, groupID, option);
    rebuildRules();
}

QCoro::Task<> NoteAccessPage::addPerson() {
    Alive alive(this);
    QSet<QString> except;
    for (const auto& u : access_.users) except.insert(u.id);
    auto picking = pickers::pickFriend(this, notebookIm(), except, t("noteShare.addPerson"));
    const auto picked = co_await std::move(picking);
    if (!alive || !picked) co_return;
    // Friend records name the friend as "friendUserID".
    const QString id = contacts_tab::friendUserID(*picked);
    if (!id.isEmpty()) setUserRole(id, QStringLiteral("view"));
}

QCoro::Task<> NoteAccessPage::addGroup() {
    Alive alive(this);
    pickers::ConversationPick pick;
    pick.title = t("noteShare.addGroup");
    auto picking = pickers::pickConversation(this, notebookIm(), pick);
    const auto conv = co_await std::move(picking);
    if (!alive || !conv || conv->groupID().empty()) co_return;
    const QString id = QString::fromStdString(conv->groupID());
    groupNames_.insert(id, QString::fromStdString(conv->showName()));
    setGroupRule(id, GroupAccessOption::view);
}

QCoro::Task<> NoteAccessPage::save() {
    if (busy_ || !loaded_) co_return;
    Alive alive(this);
    busy_ = true;
    save_->setEnabled(false);
    try {
        auto saving = book::setNoteAccess(notebookBiz(), noteID_, access_);
        co_await std::move(saving);
        if (!alive) co_return;
        common::toast(this, t("noteShare.saved"));
        finish(access_);
        co_return;
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
    if (!alive) co_return;
    busy_ = false;
    save_->setEnabled(true);
}

QCoro::Task<> NoteAccessPage::setSharing(bool allowed) {
    Alive alive(this);
    try {
        auto switching = book::setNoteSharing(notebookBiz(), noteID_, !allowed);
        const bool off = co_await std::move(switching);
        if (!alive) co_return;
        shareOff_ = off;
        publink_.shareOff = off;
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
    if (!alive) co_return;
    rebuildRules();
    rebuildPublink();
    emit stateChanged();
}

QCoro::Task<> NoteAccessPage::loadPublink() {
    Alive alive(this);
    try {
        auto loading = book::notePublink(notebookBiz(), noteID_);
        const auto link = co_await std::move(loading);
        if (!alive) co_return;
        publink_ = link;
        publinkLoaded_ = true;
        rebuildPublink();
    } catch (...) {
    }
}

void NoteAccessPage::rebuildPublink() {
    while (QLayoutItem* item = publinkBox_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (!publinkLoaded_) return;
    publinkBox_->addWidget(header(t("notePublink.title")));
    if (publink_.shareOff) {
        auto* w = line(t("noteShare.shareOff"), nullptr);
        w->setObjectName(QStringLiteral("publink-share-off"));
        publinkBox_->addWidget(w);
        return;
    }
    auto* on = new Switch;
    on->setObjectName(QStringLiteral("publink-on"));
    on->setCheckable(true);
    on->setChecked(publink_.on);
    on->setEnabled(!busy_);
    connect(on, &QAbstractButton::clicked, this, [this](bool v) {
        fenk::detach(putPublink(v, v ? std::optional<int>(0) : std::nullopt, std::nullopt, std::nullopt), "publink");
    });
    publinkBox_->addWidget(line(t("notePublink.hint"), on));
    if (!publink_.on || publink_.url.isEmpty()) return;
    auto* copy = new QPushButton(t("noteShare.copyLink"));
    copy->setObjectName(QStringLiteral("publink-copy"));
    const QString url = publink_.url;
    connect(copy, &QPushButton::clicked, this, [this, url] {
        QApplication::clipboard()->setText(url);
        common::toast(this, t("common.copied"));
    });
    auto* urlRow = line(url, copy);
    urlRow->setObjectName(QStringLiteral("publink-url"));
    publinkBox_->addWidget(urlRow);
    const QString expiry = !publink_.expiresAt ? t("notePublink.never")
                           : *publink_.expiresAt <= QDateTime::currentDateTime()
                               ? t("notePublink.expired")
                               : t("notePublink.until", {{"time", publink_.expiresAt->toString(QStringLiteral("MM-dd HH:mm"))}});
    auto* more = new QPushButton(t("notePublink.settings"));
    more->setObjectName(QStringLiteral("publink-more"));
    connect(more, &QPushButton::clicked, this, [this] { fenk::detach(publinkMenu(), "publink menu"); });
    publinkBox_->addWidget(line(t("notePublink.expiry") + QStringLiteral(": ") + expiry + QStringLiteral(" · ") +
                                    t("notePublink.password") + QStringLiteral(": ") +
                                    t(publink_.hasPassword ? "notePublink.passwordOn" : "notePublink.passwordOff") +
                                    QStringLiteral(" · ") + t("notePublink.views") + QStringLiteral(": ") +
                                    QString::number(publink_.views),
                                more));
}

QCoro::Task<> NoteAccessPage::publinkMenu() {
    Alive alive(this);
    std::vector<MenuItem> items{{QStringLiteral("never"), t("notePublink.expiry") + QStringLiteral(" · ") + t("notePublink.never")},
                                {QStringLiteral("day1"), t("notePublink.expiry") + QStringLiteral(" · ") + t("notePublink.day1")},
                                {QStringLiteral("day7"), t("notePublink.expiry") + QStringLiteral(" · ") + t("notePublink.day7")},
                                {QStringLiteral("day30"), t("notePublink.expiry") + QStringLiteral(" · ") + t("notePublink.day30")},
                                {QStringLiteral("password"), t("notePublink.passwordTitle")}};
    if (publink_.hasPassword) items.push_back({QStringLiteral("nopassword"), t("notePublink.passwordRemove")});
    items.push_back({QStringLiteral("author"), t("notePublink.showAuthor") + (publink_.showAuthor ? QStringLiteral(" ✓") : QString())});
    items.push_back({QStringLiteral("regenerate"), t("notePublink.regenerateLink"), {}, true});
    auto choosing = showMenu(this, mapFromGlobal(QCursor::pos()), items);
    const auto chosen = co_await std::move(choosing);
    if (!alive || !chosen) co_return;
    const QString c = *chosen;
    if (c == QLatin1String("never") || c.startsWith(QLatin1String("day"))) {
        const int e = c == QLatin1String("day1") ? 1 : c == QLatin1String("day7") ? 2 : c == QLatin1String("day30") ? 3 : 0;
        auto put = putPublink(true, e, std::nullopt, std::nullopt);
        co_await std::move(put);
    } else if (c == QLatin1String("password")) {
        auto asking = common::prompt(this, t("notePublink.passwordTitle"), 8, {t("notePublink.passwordHint"), {}});
        const auto pw = co_await std::move(asking);
        if (!alive || !pw) co_return;
        if (!rules::validPublinkPassword(*pw)) {
            common::toast(this, t("notePublink.passwordBad"));
            co_return;
        }
        auto put = putPublink(true, std::nullopt, pw->trimmed(), std::nullopt);
        co_await std::move(put);
    } else if (c == QLatin1String("nopassword")) {
        auto put = putPublink(true, std::nullopt, QString(), std::nullopt);
        co_await std::move(put);
    } else if (c == QLatin1String("author")) {
        auto put = putPublink(true, std::nullopt, std::nullopt, !publink_.showAuthor);
        co_await std::move(put);
    } else if (c == QLatin1String("regenerate")) {
        auto asking = common::confirm(this, t("notePublink.regenerateTitle"),
                                      {t("notePublink.regenerateBody"), t("notePublink.regenerate"), true});
        if (!co_await std::move(asking) || !alive || busy_) co_return;
        busy_ = true;
        try {
            auto regenerating = book::regenerateNotePublink(notebookBiz(), noteID_);
            const auto link = co_await std::move(regenerating);
            if (alive) {
                publink_ = link;
                common::toast(this, t("notePublink.regenerated"));
            }
        } catch (const std::exception& e) {
            if (alive) common::toast(this, common::errText(e));
        }
        if (!alive) co_return;
        busy_ = false;
        rebuildPublink();
    }
}

QCoro::Task<> NoteAccessPage::putPublink(std::optional<bool> on, std::optional<int> expiry,
                                         std::optional<QString> password, std::optional<bool> showAuthor) {
    if (busy_) co_return;
    Alive alive(this);
    busy_ = true;
    try {
        std::optional<book::PublinkExpiry> e;
        if (expiry) e = book::PublinkExpiry(*expiry);
        auto putting = book::putNotePublink(notebookBiz(), noteID_, e, on.value_or(publink_.on), password,
                                            showAuthor.value_or(publink_.showAuthor));
        const auto link = co_await std::move(putting);
        if (alive) publink_ = link;
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
    if (!alive) co_return;
    busy_ = false;
    rebuildPublink();
    emit stateChanged();
}

}  // namespace fenk::ui::notebook

#include "moc_note_access_page.cpp"
