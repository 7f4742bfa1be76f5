/*
 * Turns the joined groups into list rows and opens the chat of the row that is pressed. The
 * constructor draws the page once before any records exist, then starts load(), which stores the
 * records in groups_ and has rebuild() pass them through groups_list::rows(). Rows keep the order
 * of groups_, so a row number doubles as an index into it. Each change of contactsTick starts
 * another load, and loadGen_ lets only the newest one replace the records.
 */
#include "ui/groups/groups_list_page.h"

#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/bots/bot_pages.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/person_list.h"
#include "ui/groups/new_group_page.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/lifetime.h"
#include "ui/nav/nav.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"
#include "util/json_safe.h"

#include <QHash>
#include <QPushButton>

namespace fenk::ui::groups {

using contacts::PersonItem;

namespace groups_list {

// Parsing runs with exceptions turned off, so broken text gives a discarded value that fails the
// object test and counts as no channel. The type test comes before the get, which would throw on a
// non-boolean: a "channel" of 1 gives false, and only a real true gives true.
bool isChannelEx(const QString& ex) {
    if (ex.isEmpty()) return false;
    const Json j = Json::parse(ex.toStdString(), nullptr, false);
    if (!j.is_object()) return false;
    const auto it = j.find("channel");
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

namespace {

// A text member read in place: the records are not copied for the list.
QString groupsListText(const Json& v) {
    // Borrows the string inside the record instead of making a temporary std::string; values of
    // other types go through jsafe::textOf.
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        return s.empty() ? QString() : QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    return QString::fromStdString(jsafe::textOf(v));
}

// The members a row shows, found in one walk over a record: looking each one
// up walks the record's keys again, five times for each of 10,000 groups.
// Keys are told apart by length first, so most are never compared.
struct GroupsListFields {
    const Json* id = &jsafe::nullJson();
    const Json* name = &jsafe::nullJson();
    const Json* face = &jsafe::nullJson();
    const Json* ex = &jsafe::nullJson();
    const Json* members = &jsafe::nullJson();

    // The pointers lead into the record passed in, so it must outlive this object. A member that
    // is absent keeps pointing at the shared null value, which lets rows() dereference all five
    // without checks; a record that is not an object leaves them all null.
    explicit GroupsListFields(const Json& record) {
        if (!record.is_object()) return;
        for (auto it = record.begin(); it != record.end(); ++it) {
            const std::string& key = it.key();
            switch (key.size()) {
                case 2:
                    if (key == "ex") ex = &*it;
                    break;
                case 7:
                    if (key == "groupID") id = &*it;
                    else if (key == "faceURL") face = &*it;
                    break;
                case 9:
                    if (key == "groupName") name = &*it;
                    break;
                case 11:
                    if (key == "memberCount") members = &*it;
                    break;
                default: break;
            }
        }
    }
};

// Whether an "ex" member marks a channel. Groups repeat the same few ex texts,
// so the last decoded one is remembered instead of parsing each again.
class GroupsListChannelTest {
public:
    // Holds a single entry, so it saves work when equal texts follow one another: for the texts A,
    // A, B, A it parses three times. Null and empty values return early and leave the remembered
    // text in place.
    bool operator()(const Json& ex) {
        if (ex.is_null()) return false;
        if (!ex.is_string()) return isChannelEx(QString::fromStdString(jsafe::textOf(ex)));
        const std::string& text = ex.get_ref<const std::string&>();
        if (text.empty()) return false;
        if (!known_ || text != lastText_) {
            lastText_ = text;
            lastChannel_ = isChannelEx(QString::fromStdString(text));
            known_ = true;
        }
        return lastChannel_;
    }

private:
    std::string lastText_;
    bool lastChannel_ = false, known_ = false;
};

}  // namespace

std::vector<PersonItem> rows(const std::vector<Json>& groups) {
    std::vector<PersonItem> out;
    out.reserve(groups.size());
    // Many groups share a member count: each subtitle is put together once.
    QHash<qint64, QString> subtitles;
    GroupsListChannelTest isChannel;
    for (const Json& g : groups) {
        const GroupsListFields f(g);
        // A missing or unreadable count becomes 0, so the row still gets a subtitle.
        const int n = int(jsafe::asInteger(*f.members).value_or(0));
        const bool channel = isChannel(*f.ex);
        // The lowest bit holds the kind and the bits above it the count, so a group and a channel
        // of equal size get separate texts: 5 members give key 10 for a group and 11 for a
        // channel.
        const qint64 subtitleKey = (qint64(n) << 1) | (channel ? 1 : 0);
        auto subtitle = subtitles.constFind(subtitleKey);
        if (subtitle == subtitles.constEnd())
            subtitle = subtitles.insert(
                subtitleKey, i18n::t(channel ? "channels.subscribers" : "groupInfo.memberCount", {{"n", n}}));
        PersonItem& it = out.emplace_back();
        it.id = groupsListText(*f.id);
        it.title = groupsListText(*f.name);
        it.faceURL = groupsListText(*f.face);
        it.subtitle = *subtitle;
        it.avatar = 44;
    }
    return out;
}

}  // namespace groups_list

namespace {

QPushButton* groupsBarIcon(Glyph glyph, const QString& tip, const char* name) {
    auto* b = new QPushButton;
    b->setObjectName(name);
    b->setProperty("variant", "text");
    b->setToolTip(tip);
    b->setIcon(glyphIcon(glyph, TgX::tg().accent, 22));
    b->setIconSize(QSize(22, 22));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

GroupsPage::GroupsPage(QWidget* parent) : ListPage(i18n::t("groups.title"), parent) {
    setObjectName("groupsPage");
    auto* create = groupsBarIcon(Glyph::group, i18n::t("app.groups.groupsPage.create"), "newGroup");
    connect(create, &QPushButton::clicked, this, [this] { chats::push(this, new NewGroupPage); });
    addBarAction(create);
    // The hook is a std::function that may be unset, and calling an empty one throws, so it is
    // tested before it is asked.
    if (chats::hooks().channelsEnabled && chats::hooks().channelsEnabled()) {
        auto* channel = groupsBarIcon(Glyph::loudspeaker, i18n::t("channels.new"), "newChannel");
        connect(channel, &QPushButton::clicked, this,
                [this] { chats::openScreen(this, chats::Screen::newChannel); });
        addBarAction(channel);
    }
    connect(list(), &contacts::PersonList::activated, this, [this](int row) {
        // The note shown for an empty list is a row too, but groups_ is empty then, so pressing it
        // stops at this range check.
        if (row < 0 || row >= int(groups_.size())) return;
        const QString id = QString::fromStdString(imsdk::ImGroup(groups_[size_t(row)]).groupID());
        launch(this, nav::openChat(this, {}, id));
    });
    chats::im().contactsTick.watch(this, [this](const int&) { launch(this, load()); });
    rebuild();
    launch(this, load());
}

QCoro::Task<> GroupsPage::load() {
    Alive alive(this);
    // Every call takes the next number. If a second load starts while the first is waiting, the
    // first finds 2 in loadGen_ instead of its own 1 and leaves without touching groups_.
    const int gen = ++loadGen_;
    Im& im = chats::im();
    auto ready = im.untilReady();
    co_await std::move(ready);
    // The page may be destroyed during any wait, so alive is tested after each one before a member
    // is used.
    if (!alive) co_return;
    try {
        auto asking = bots::joinedGroups(im);
        std::vector<Json> groups = co_await std::move(asking);
        // A newer refresh owns the list.
        if (!alive || gen != loadGen_) co_return;
        groups_ = std::move(groups);
    } catch (...) {
        // The list never shows an error: the last one stays.
    }
    if (!alive) co_return;
    // Reached after a failure as well, so the loading state ends even when the first request
    // fails.
    loaded_ = true;
    rebuild();
}

void GroupsPage::rebuild() {
    showLoading(!loaded_);
    std::vector<PersonItem> items = groups_list::rows(groups_);
    // The note waits for loaded_, so an empty list that is still being fetched is not announced as
    // having no groups.
    if (items.empty() && loaded_)
        items.push_back({.kind = PersonItem::note, .id = "center", .title = i18n::t("groups.empty")});
    list()->setItems(std::move(items));
}

}  // namespace fenk::ui::groups

#include "moc_groups_list_page.cpp"
