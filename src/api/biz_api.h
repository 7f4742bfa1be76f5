#pragma once
// The back end's REST client: one awaitable method per operation, all built on
// the request core _req. Tokens are read through the creator's functions at
// each request, so a sign-in or account switch applies to the next request.
//
// Adding an operation is one line over _req and the path helpers, e.g.
//   QCoro::Task<Json> user(QString id) { return _req("GET", "/users/" + seg(id)); }
#include "api/errors.h"
#include "api/http_client.h"
#include "api/records/article_records.h"
#include "api/records/feed_records.h"
#include "api/records/group_records.h"
#include "api/records/message_records.h"
#include "api/records/misc_records.h"
#include "api/records/pair_records.h"
#include "api/records/user_records.h"
#include "api/records/vault_records.h"
#include "api/reply_reader.h"
#include "api/records/channel_records.h"
#include "api/url_encoding.h"
#include "api/records/bot_records.h"
#include "api/records/live_records.h"
#include "api/records/group_admin.h"
#include "api/records/msg_page.h"
#include "api/records/scheduled_msg.h"
#include "services/account.h"

#include <QString>
#include <functional>
#include <optional>

namespace fenk::api {

// The local time zone's offset from UTC now, in whole minutes (480 for UTC+8).
int localUtcOffsetMinutes();

struct BizRequestOptions {
    bool auth = true;                 // carry "Authorization: Bearer <imToken>"
    // Empty braces: designated initializers may leave these out without a warning.
    std::optional<Json> body{};         // sent as JSON; nullopt sends no body
    std::optional<HeaderList> extra{};  // more headers; they win over the bearer header
};

class BizApi {
public:
    using TokenFn = std::function<QString()>;

    BizApi(TokenFn imTokenOf, TokenFn chatTokenOf);

    TokenFn imTokenOf;
    TokenFn chatTokenOf;

    using Options = BizRequestOptions;

    // method + path below "/biz" (already encoded, query included). Completes
    // with the decoded body for 200..299, else throws BizException; transport
    // failures throw NetworkError unchanged.
    QCoro::Task<Json> _req(QByteArray method, QString path, Options options = {});

    // Path and query helpers.
    static QString seg(const QString& text) { return encodeSegment(text); }
    static QString q(const QString& text) { return encodeQueryValue(text); }
    static QString _c(const QString& id) { return QStringLiteral("/channels/") + seg(id); }
    static QString _n(const QString& id) { return QStringLiteral("/notes/") + seg(id); }
    static QString _mine(const QString& id) { return QStringLiteral("/bots/mine/") + seg(id); }
    static QString _pair(const QString& id) { return QStringLiteral("/pairs/") + seg(id); }
    // "?limit=<n>" then "&before=<cursor>" when a cursor is given.
    static QString _page(const std::optional<QString>& before, int limit);
    // "before=<cursor>", or "" without a cursor.
    static QString _b(const std::optional<QString>& before);
    // The text coercion of reply records.
    static QString _s(const Json& value) { return textOf(value); }

    // ---- Messages ("/msgs", "/burn") ----
    QCoro::Task<Json> deleteMessages(QString conversationID, QList<qint64> seqs, bool both);
    QCoro::Task<Json> reportRead(QString conversationID);
    QCoro::Task<ReadCounts> readCounts(QString conversationID, QList<qint64> seqs);
    QCoro::Task<Readers> readers(QString conversationID, qint64 seq);
    QCoro::Task<LatestReads> latestReads(QList<std::pair<QString, qint64>> items);
    QCoro::Task<Json> editMessage(QString conversationID, qint64 seq, QString text);
    // Client message id -> edited text.
    QCoro::Task<QMap<QString, QString>> fetchEdits(QString conversationID,
                                                   QStringList clientMsgIDs);
    // The same with "editedAt" (client message id -> ms; absent ids: not known).
    struct Edits {
        QMap<QString, QString> edits;
        QMap<QString, qint64> editedAt;
    };
    QCoro::Task<Edits> fetchEditsAt(QString conversationID, QStringList clientMsgIDs);
    QCoro::Task<Json> reactToMessage(QString conversationID, QString clientMsgID, qint64 seq,
                                     QString emoji);
    QCoro::Task<Json> queryMsgReactions(QString conversationID, QStringList clientMsgIDs, bool mine,
                                        QString version);
    // Fails with PinLimitException when the chat is full.
    QCoro::Task<void> pinMessage(QString conversationID, QString clientMsgID, qint64 seq,
                                 bool forAll);
    // scope: "all" or "self"; all = true unpins everything in the scope.
    QCoro::Task<Json> unpinMessage(QString conversationID, QString scope, bool all = false,
                                   QString clientMsgID = {});
    QCoro::Task<Json> queryMsgPins(QString conversationID, QString version);
    QCoro::Task<MsgPage> searchMessages(QString conversationID, qint64 before, QString kind = {},
                                        int limit = 30, QString query = {});
    QCoro::Task<QList<Json>> translateMessages(QString conversationID, QString target,
                                               QString trigger,
                                               QList<std::pair<QString, qint64>> items);
    QCoro::Task<Json> translateDraft(QString text, QString target);
    QCoro::Task<Json> correctTranslation(QString conversationID, QString clientMsgID, qint64 seq,
                                         QString target, QString fix);
    QCoro::Task<QList<ScheduledMsg>> scheduledMsgs(QString conversationID);
    QCoro::Task<ScheduledMsg> addScheduledMsg(QString conversationID, QDateTime at,
                                              ScheduleDraft content);
    QCoro::Task<Json> rescheduleMsg(QString id, QDateTime at);
    QCoro::Task<Json> sendScheduledNow(QString id);
    QCoro::Task<Json> deleteScheduledMsg(QString id);
    QCoro::Task<Json> setBurn(QString conversationID, qint64 seconds);
    QCoro::Task<qint64> burnSeconds(QString conversationID);

    // ---- Users, identity and account security ----
    // nullopt when no such user (404).
    QCoro::Task<std::optional<PublicUser>> resolveUser(QString name);
    QCoro::Task<std::optional<PublicUser>> lookup(QString text);
    QCoro::Task<QMap<QString, QString>> usernamesOf(QStringList userIDs);
    QCoro::Task<DmRule> dmRule(QString userID);
    QCoro::Task<bool> forwardNameShown(QString userID);
    // User id -> user number; remembers which numbers are pretty.
    QCoro::Task<QMap<QString, qint64>> uidsOf(QStringList userIDs);
    static bool isPrettyUID(const QString& userID);
    QCoro::Task<MyIdentity> identity();
    QCoro::Task<bool> sessionRevoked(QString deviceID);
    QCoro::Task<Json> changePassword(QString password, QString newPassword);
    // Where the code went; "" when no code is needed.
    QCoro::Task<QString> sendContactCode(Json body);
    QCoro::Task<MyIdentity> changeContact(Json body);
    QCoro::Task<Json> getTwoStep();
    QCoro::Task<Json> putTwoStep(bool on, QString password, QString hint = {});
    QCoro::Task<QList<DeviceInfo>> devices(QString current);
    QCoro::Task<Json> logoutDevice(QString deviceID, QString current);
    QCoro::Task<Json> logoutOtherDevices(QString current);
    QCoro::Task<QString> getUsername();
    QCoro::Task<UsernameInfo> usernameInfo();
    QCoro::Task<QString> setUsername(QString username);
    QCoro::Task<NudgePrefs> nudgePrefs();
    QCoro::Task<Json> putNudgePrefs(QString mode, QString text);
    QCoro::Task<Json> sendNudge(QString to);
    QCoro::Task<NudgeStatus> nudgeStatus(QString to);
    QCoro::Task<Json> reportActive();
    QCoro::Task<Presence> presence(QString userID);
    // The QR sign-in offer and its polling go without the bearer token.
    QCoro::Task<QrCreated> qrCreate(int platform, QString deviceID);
    QCoro::Task<QrPoll> qrPoll(QString token);
    QCoro::Task<QrScanned> qrScan(QString token);
    QCoro::Task<Json> qrConfirm(QString token);
    QCoro::Task<Json> qrCancel(QString token);

    // ---- Groups and invitations ----
    QCoro::Task<QList<GroupAdmin>> getGroupAdmins(QString groupID);
    QCoro::Task<Json> putGroupAdmin(QString groupID, QString userID,
                                    std::optional<AdminRights> rights, QString title);
    QCoro::Task<Json> removeGroupAdmin(QString groupID, QString userID);
    QCoro::Task<bool> getGroupMembersPin(QString groupID);
    QCoro::Task<Json> setGroupMembersPin(QString groupID, bool on);
    QCoro::Task<bool> getGroupHistoryHidden(QString groupID);
    QCoro::Task<Json> setGroupHistoryHidden(QString groupID, bool hidden);
    QCoro::Task<bool> getGroupPublic(QString groupID);
    QCoro::Task<Json> setGroupPublic(QString groupID, bool isPublic);
    QCoro::Task<QList<Json>> searchPublicGroups(QString text);
    QCoro::Task<Json> createInvite(QString groupID, int hours);
    QCoro::Task<InviteResult> inviteToGroup(QString groupID, QStringList userIDs);
    // Turns a group into a broadcast channel (owner only).
    QCoro::Task<Json> convertToChannel(QString groupID);
    QCoro::Task<InviteInfo> getInvite(QString code);
    QCoro::Task<Json> joinByInvite(QString code);
    QCoro::Task<QList<GroupInvite>> groupInvites();
    // The id of the group joined.
    QCoro::Task<QString> acceptGroupInvite(QString id);
    QCoro::Task<Json> declineGroupInvite(QString id);

    // ---- Bots, favorites, folders, preferences and the rest ----
    QCoro::Task<std::optional<BotProfile>> botPeer(QString userID);
    QCoro::Task<BotList> botSquare(QString text);
    QCoro::Task<BotList> myBots();
    QCoro::Task<BotSettings> botSettings(QString botID);
    QCoro::Task<BotCreated> createBot(QString name, QString username);
    QCoro::Task<BotSettings> updateBot(QString botID, Json body);
    QCoro::Task<Json> deleteBot(QString botID);
    QCoro::Task<QString> resetBotToken(QString botID);
    QCoro::Task<Json> addBotToChat(QString bot, QString groupID, QString start = {});
    QCoro::Task<Json> addChannelBot(QString channelGroupID, QString botUsername);
    QCoro::Task<BotCallbackResult> botCallback(QString conversationID, QString clientMsgID,
                                               QString data);
    QCoro::Task<QList<Favorite>> favorites(QString kind, QString text);
    QCoro::Task<Json> addFavorite(Json body);
    QCoro::Task<Json> deleteFavorite(QString id);
    QCoro::Task<Json> folders();
    QCoro::Task<Json> saveFolders(Json folders);
    QCoro::Task<Json> tabPrefs();
    QCoro::Task<Json> saveTabPrefs(Json body);
    QCoro::Task<Json> getPrefs();
    QCoro::Task<Json> putPrefs(Json body);
    // The feed's personalised recommendations: false only when the reply says so.
    QCoro::Task<bool> feedPersonalized();
    QCoro::Task<Json> setFeedPersonalized(bool on);
    QCoro::Task<Json> getTranslate();
    QCoro::Task<Json> putTranslate(Json body);
    QCoro::Task<Json> putTranslateAuto(QString conversationID, bool on);
    QCoro::Task<Json> report(Json body);
    QCoro::Task<std::optional<Announcement>> currentAnnouncement();
    QCoro::Task<Json> startSupport(QString topic, QString client);
    // Memoised per exact URL (300 newest kept); never fails: nullopt instead.
    QCoro::Task<std::optional<LinkPreview>> linkPreview(QString url);
    QCoro::Task<Json> deleteNote(QString noteID, bool deleteForever = false);

    // ---- Articles and the vault ----
    QCoro::Task<Article> getArticle(QString articleID);
    QCoro::Task<ArticleCardInfo> createArticle(QString title, QList<ArticleBlock> blocks);
    QCoro::Task<Json> deleteArticle(QString articleID);
    // None when the user has no vault yet.
    QCoro::Task<std::optional<VaultKey>> vaultKey();
    QCoro::Task<Json> setupVault(VaultKey key);
    QCoro::Task<Json> changeVaultKey(VaultKey key, QString oldWrapped);
    QCoro::Task<Json> resetVault();
    QCoro::Task<QList<VaultItem>> vaultItems();
    QCoro::Task<VaultItem> addVaultItem(QString blob, QString meta, qint64 size, QString thumb);
    QCoro::Task<Json> deleteVaultItem(QString itemID);

    // ---- Moments (post pages are objects {"posts", "next"}) ----
    QCoro::Task<Json> momentsFeed(std::optional<QString> before = std::nullopt);
    QCoro::Task<Json> momentsOf(QString userID, std::optional<QString> before = std::nullopt, int limit = 20);
    QCoro::Task<Json> moment(QString momentID);
    QCoro::Task<Json> postMoment(Json body);
    QCoro::Task<Json> deleteMoment(QString momentID);
    QCoro::Task<Json> likeMoment(QString momentID, bool on);
    // replyTo: "" for a top-level comment.
    QCoro::Task<Json> commentMoment(QString momentID, QString text, QString replyTo = {});
    QCoro::Task<Json> deleteMomentComment(QString momentID, QString commentID);
    QCoro::Task<QList<Json>> momentsInbox(std::optional<QString> before = std::nullopt, int limit = 20);
    QCoro::Task<Json> readMomentsInbox();
    QCoro::Task<Json> momentsBadge();
    QCoro::Task<Json> momentSettings();
    QCoro::Task<Json> saveMomentSettings(Json settings);
    QCoro::Task<QList<Json>> momentTags();
    QCoro::Task<QList<Json>> saveMomentTags(QList<Json> tags);

    // ---- The notes feed under "/moments/notes", collections and music ----
    QCoro::Task<Json> notesVideos(QString cursor = {});
    QCoro::Task<Json> notesDiscover(QString cursor);
    QCoro::Task<Json> notesFriends(std::optional<QString> before = std::nullopt);
    QCoro::Task<Json> notesTopic(QString topic, std::optional<QString> before = std::nullopt);
    // type: "notes", "users" or "topics".
    QCoro::Task<Json> notesSearch(QString type, QString text, std::optional<QString> cursor = std::nullopt);
    QCoro::Task<QList<TopicCount>> hotTopics();
    QCoro::Task<Json> savedNotes(std::optional<QString> before = std::nullopt);
    QCoro::Task<Json> saveNote(QString postID, bool on);
    QCoro::Task<bool> followState(QString userID);
    QCoro::Task<bool> setFollow(QString userID, bool on);
    // The followed user ids; their profiles go to the square's profile cache.
    QCoro::Task<QStringList> followingList();
    QCoro::Task<QList<CollSummary>> myCollections();
    QCoro::Task<QList<CollSummary>> userCollections(QString userID);
    QCoro::Task<Json> collection(QString collectionID);
    QCoro::Task<Json> putCollection(QString collectionID, std::optional<QString> name = std::nullopt,
                                    std::optional<QStringList> items = std::nullopt);
    QCoro::Task<Json> deleteCollection(QString collectionID);
    QCoro::Task<Json> removeFromCollection(QString collectionID, QString postID);
    QCoro::Task<Json> feedEvents(QList<Json> events);
    QCoro::Task<QList<Track>> musicTracks();

    // ---- Channels (read into the channel records) ----
    QCoro::Task<Json> channelInfo(QString channelID);
    QCoro::Task<Json> reportChannelView(QString channelID, qint64 seq);
    // Finding and joining (biz_api_channels.cpp).
    QCoro::Task<QList<channels::ChannelCard>> publicChannels(QString query, int offset);
    // None when the back end answers 404 (no such channel, or not visible).
    QCoro::Task<std::optional<channels::ChannelCard>> channelByName(QString username);
    QCoro::Task<QList<imsdk::ImMessage>> channelPreview(QString username);
    QCoro::Task<Json> subscribeChannel(QString channelID);
    // The new channel's id; all five keys are always sent.
    QCoro::Task<QString> createChannel(QString faceURL, QString intro, QString name, bool isPublic,
                                       QString username);
    QCoro::Task<channels::ChannelInfo> channelSettings(QString channelID);
    struct ChannelUpdate {
        std::optional<bool> isPublic{}, sign{}, comments{}, commentFold{};
        std::optional<QString> username{};
    };
    QCoro::Task<Json> updateChannel(QString channelID, ChannelUpdate update);
    QCoro::Task<Json> dissolveChannel(QString channelID);
    // Members, invitations and bots.
    QCoro::Task<std::vector<imsdk::ImGroupMember>> channelMembers(QString channelID, int offset, QString query = {});
    QCoro::Task<channels::ChannelInviteResult> channelInvite(QString channelID, QStringList userIDs);
    QCoro::Task<QList<channels::ChannelInviteRequest>> channelInviteRequests(QString channelID);
    QCoro::Task<Json> resolveChannelInvite(QString requestID, bool approve);
    // Posts, reactions and comments.
    QCoro::Task<QMap<qint64, channels::ChannelStat>> channelStats(QString channelID, QList<qint64> seqs);
    QCoro::Task<channels::Reactions> reactChannelPost(QString channelID, qint64 seq, QString emoji);
    QCoro::Task<channels::Reactions> reactChannelComment(QString channelID, QString commentID, QString emoji);
    QCoro::Task<channels::CommentPage> channelComments(QString channelID, qint64 seq, qint64 before);
    QCoro::Task<channels::ChannelComment> addChannelComment(QString channelID, qint64 seq, QString text,
                                                            QString replyTo);
    QCoro::Task<Json> deleteChannelComment(QString channelID, QString commentID);
    QCoro::Task<Json> setChannelCommentBan(QString channelID, QString userID);
    // Scheduled posts.
    QCoro::Task<QList<channels::ScheduledPost>> channelScheduled(QString channelID);
    QCoro::Task<Json> addChannelScheduled(QString channelID, QDateTime at, Json content, int contentType,
                                          QString pushText);
    QCoro::Task<Json> deleteChannelScheduled(QString channelID, QString scheduledID);

    // ---- Pairs, the Us circle, streaks and live location ----
    QCoro::Task<PairsStatus> pairs();
    QCoro::Task<Json> invitePair(QString to, QString kind, bool isPublic, QString since);
    QCoro::Task<Json> cancelPair(QString to);
    QCoro::Task<Json> acceptPair(QString from, bool isPublic);
    QCoro::Task<Json> declinePair(QString from);
    // Empty kind or since are left out of the proposal.
    QCoro::Task<Json> proposePair(QString peer, QString kind, QString since);
    QCoro::Task<Json> agreePair(QString peer);
    QCoro::Task<Json> rejectPair(QString peer);
    QCoro::Task<Json> endPair(QString peer);
    QCoro::Task<Json> setPairPublic(QString peer, bool isPublic);
    QCoro::Task<QList<PublicPair>> publicPairs(QString userID);
    // tzMinutes: localUtcOffsetMinutes() at the call.
    QCoro::Task<PairHistory> pairHistory(int tzMinutes);
    QCoro::Task<PairRecord> pairTimeline(QString peer, int tzMinutes);
    QCoro::Task<Json> hidePairHistory(QString recordID, bool hidden);
    QCoro::Task<Json> deletePairHistory(QString recordID);
    QCoro::Task<Json> circle();
    QCoro::Task<Json> saveCircle(QList<Json> groups);
    QCoro::Task<Json> circleMoveIn(QString chat, QString group, QString name);
    QCoro::Task<Json> circleMoveOut(QString chat);
    // The PIN calls fail with status 403 (data "left") for a wrong PIN and
    // 429 (data "wait", seconds) while locked out.
    QCoro::Task<Json> usLock();
    QCoro::Task<Json> setUsPin(QString pin, std::optional<QString> current = std::nullopt);
    QCoro::Task<Json> usPinOff(QString pin);
    QCoro::Task<Json> updateUsLock(std::optional<qint64> autoLock, std::optional<bool> hidden);
    QCoro::Task<Json> verifyUsPin(QString pin);
    QCoro::Task<Json> resetUsPin(QString password, QString pin);
    QCoro::Task<QMap<QString, Streak>> streaks();
    QCoro::Task<QList<LiveShare>> liveShares();
    QCoro::Task<LiveShareDetail> liveShare(QString shareID);
    // None when the reply names no share.
    QCoro::Task<std::optional<LiveShare>> inviteLive(QString peer, int minutes);
    // op: "accept", "decline", "cancel", "pause", "resume" or "stop".
    QCoro::Task<Json> liveOp(QString shareID, QString op);
    QCoro::Task<Json> putLivePoint(LiveFix fix, std::optional<int> battery);

    // A body request: POST/PUT/DELETE with a JSON object.
    QCoro::Task<Json> _send(QByteArray method, QString path, Json body) {
        Options options;
        options.body = std::move(body);
        return _req(std::move(method), std::move(path), std::move(options));
    }

    // The error for a reply outside 200..299.
    static BizException errorOf(int status, const Json& body);
};

}  // namespace fenk::api
