/*
 * Keeps the ids of the groups that are channels, so isChannel() answers without a request. start()
 * reads them from the preferences, refresh() corrects them by paging through the joined groups,
 * and check() asks about one group; changes found there go through set(), which raises version and
 * saves the list. Coroutines that touch members after an await hold a QPointer, because the book
 * can be destroyed while a request is out. load() keeps channel settings in a separate map, in
 * memory alone.
 */
#include "im/channels/channel_book.h"

#include "engine/clock.h"
#include "im/channels/channel_messages.h"
#include "im/session/im.h"
#include "services/preferences.h"

#include <QPointer>

namespace fenk::channels {

namespace {
const QString kSavedKey = QStringLiteral("channelIDs");
}

ChannelBookApi ChannelBookApi::over(Im& im) {
    // The functions keep this bare pointer, so im has to outlive the returned api and its copies.
    Im* p = &im;
    ChannelBookApi a;
    a.untilReady = [p] { return p->untilReady(); };
    a.joinedPage = [p](int offset, int count) -> QCoro::Task<std::vector<Json>> {
        auto asking = p->client().groupManager().getJoinedGroupListPage(offset, count);
        const auto groups = co_await std::move(asking);
        std::vector<Json> out;
        for (const auto& g : groups) out.push_back(g.json());
        co_return out;
    };
    a.groupInfo = [p](QString id) -> QCoro::Task<std::vector<Json>> {
        auto asking = p->client().groupManager().getGroupsInfo({id.toStdString()});
        const auto groups = co_await std::move(asking);
        std::vector<Json> out;
        for (const auto& g : groups) out.push_back(g.json());
        co_return out;
    };
    a.myMember = [p](QString id) -> QCoro::Task<std::vector<Json>> {
        const std::string me = p->userID.get().value_or(QString()).toStdString();
        auto asking = p->client().groupManager().getGroupMembersInfo(id.toStdString(), {me});
        const auto members = co_await std::move(asking);
        std::vector<Json> out;
        for (const auto& m : members) out.push_back(m.json());
        co_return out;
    };
    a.channelInfo = [p](QString id) { return p->biz().channelInfo(std::move(id)); };
    a.wait = [](qint64 ms) -> QCoro::Task<> { co_await Clock::I().delay(ms); };
    return a;
}

ChannelBook& ChannelBook::I() {
    static ChannelBook* book = new ChannelBook(Im::I(), ChannelBookApi::over(Im::I()), Preferences::I());
    return *book;
}

ChannelBook::ChannelBook(Im& im, ChannelBookApi api, Preferences& prefs, QObject* parent)
    : QObject(parent), im_(im), api_(std::move(api)), prefs_(prefs) {}

// Saved ids go straight into ids_, since set() would rewrite the preference for each one. Text
// that is not JSON makes parse() throw, and the book goes on with what it already had.
void ChannelBook::start() {
    try {
        const Json saved = Json::parse(prefs_.getString(kSavedKey).toStdString());
        if (saved.is_array())
            for (const Json& id : saved)
                if (id.is_string()) {
                    const QString text = QString::fromStdString(id.get<std::string>());
                    if (!text.isEmpty() && !ids_.contains(text)) ids_ << text;
                }
    } catch (...) {
    }
    // start() can run more than once; a second connection would send two checks for one group
    // change.
    if (!subscribed_) {
        subscribed_ = true;
        connect(&im_, &Im::groupChanged, this, [this](const QString& id) {
            // Pointer and group are passed as arguments because a coroutine copies its parameters
            // into its frame, while captures would die with the lambda object.
            im_async::spawn([](QPointer<ChannelBook> self, QString group) -> QCoro::Task<> {
                if (!self) co_return;
                auto checking = self->check(group);
                co_await std::move(checking);
            }(this, id));
        });
    }
    im_async::spawn(refresh());
}

void ChannelBook::set(const QString& groupID, bool on) {
    // An unchanged state returns here, so version and the preference move just on real changes.
    if (groupID.isEmpty() || on == ids_.contains(groupID)) return;
    if (on)
        ids_ << groupID;
    else
        ids_.removeAll(groupID);
    version.set(version.get() + 1);
    Json saved = Json::array();
    for (const QString& id : ids_) saved.push_back(sstr(id));
    prefs_.setString(kSavedKey, QString::fromStdString(saved.dump()));
}

QCoro::Task<> ChannelBook::refresh() {
    QPointer<ChannelBook> self(this);
    try {
        auto ready = api_.untilReady();
        co_await std::move(ready);
        if (!self) co_return;
        QSet<QString> seen;
        // A page shorter than kGroupPage is the last: 450 groups are read at offsets 0, 200 and
        // 400, and the 50 at the end stop the loop; exactly 400 take a third, empty page.
        for (int offset = 0;; offset += kGroupPage) {
            auto asking = api_.joinedPage(offset, kGroupPage);
            const std::vector<Json> page = co_await std::move(asking);
            if (!self) co_return;
            for (const Json& g : page) {
                const QString id = kinds::str(g, "groupID");
                const bool channel = isChannelGroup(g);
                set(id, channel);
                if (channel) seen.insert(id);
            }
            if (int(page.size()) < kGroupPage) break;
        }
        // An exception while paging skips this part, so a half-read list drops nothing. The loop
        // walks a copy because set() edits ids_.
        const QStringList known = ids_;
        for (const QString& id : known)
            if (!seen.contains(id)) set(id, false);
    } catch (...) {
    }
}

QCoro::Task<> ChannelBook::ensure(QString groupID) {
    if (groupID.isEmpty() || ids_.contains(groupID) || asked_.contains(groupID)) co_return;
    // Marked before the await, so calls that overlap send one request; the mark stays whatever the
    // answer.
    asked_.insert(groupID);
    auto checking = check(groupID);
    co_await std::move(checking);
}

// Failures are swallowed and an empty reply changes nothing; the result is then what the book
// already held.
QCoro::Task<bool> ChannelBook::check(QString groupID) {
    if (groupID.isEmpty()) co_return false;
    QPointer<ChannelBook> self(this);
    try {
        auto ready = api_.untilReady();
        co_await std::move(ready);
        if (!self) co_return false;
        auto asking = api_.groupInfo(groupID);
        const std::vector<Json> groups = co_await std::move(asking);
        if (!self) co_return false;
        if (!groups.empty()) note(groups.front());
    } catch (...) {
    }
    co_return self && isChannel(groupID);
}

void ChannelBook::note(const Json& group) {
    set(kinds::str(group, "groupID"), isChannelGroup(group));
}

// Nothing is caught here: a failed request reaches the caller, and settings cached earlier stay.
QCoro::Task<ChannelInfo> ChannelBook::load(QString groupID) {
    QPointer<ChannelBook> self(this);
    auto asking = api_.channelInfo(groupID);
    const Json reply = co_await std::move(asking);
    const ChannelInfo info = ChannelInfo::fromJson(api::needObject(reply));
    if (self) infos_.insert(groupID, info);
    co_return info;
}

std::optional<ChannelInfo> ChannelBook::infoOf(const QString& groupID) const {
    const auto it = infos_.constFind(groupID);
    if (it == infos_.cend()) return std::nullopt;
    return *it;
}

// Polls until the core returns both the group and the user's own member record. A request that
// throws uses up an attempt like an empty answer. The waits add up to 12 x 400 = 4800 ms; after
// that it returns normally, so the outcome has to be read from isChannel().
QCoro::Task<> ChannelBook::waitJoined(QString groupID) {
    QPointer<ChannelBook> self(this);
    for (int attempt = 0; attempt < kJoinAttempts; ++attempt) {
        try {
            auto info = api_.groupInfo(groupID);
            const std::vector<Json> groups = co_await std::move(info);
            if (!self) co_return;
            auto member = api_.myMember(groupID);
            const std::vector<Json> members = co_await std::move(member);
            if (!self) co_return;
            if (!groups.empty() && !members.empty()) {
                set(groupID, isChannelGroup(groups.front()));
                co_return;
            }
        } catch (...) {
            if (!self) co_return;
        }
        auto waiting = api_.wait(kJoinSpacingMs);
        co_await std::move(waiting);
        if (!self) co_return;
    }
}

}  // namespace fenk::channels

#include "moc_channel_book.cpp"
