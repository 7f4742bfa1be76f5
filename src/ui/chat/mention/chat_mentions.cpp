/*
 * Lets the user mention group members and remembers which name was inserted for which user id.
 * Names arrive either from the member sheet through _pick or directly through mention; both record
 * them in mentioned_, which fillMentions hands out on request.
 */
#include "ui/chat/mention/chat_mentions.h"

#include "im/session/im.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/mention/mention_sheet.h"
#include "ui/composer/composer.h"
#include "ui/composer/composer_field.h"
#include "ui/kit/lifetime.h"
#include "util/text/text_util.h"

#include <QTextCursor>

#include <algorithm>

namespace fenk::ui::chat::mention {

namespace {

// Parameters are taken by value so that they live in the coroutine frame across the waits.
QCoro::Task<std::vector<imsdk::ImGroupMember>> mentionMembers(Im* im, std::string groupID, QString query) {
    auto& gm = im->client().groupManager();
    if (query.isEmpty()) {
        auto all = gm.getGroupMemberList(groupID, 0, 0, 100);
        co_return co_await std::move(all);
    }
    auto found = gm.searchGroupMembers(Json{{"groupID", groupID},
                                            {"keywordList", Json::array({query.toStdString()})},
                                            {"isSearchUserID", false},
                                            {"isSearchMemberNickname", true},
                                            {"offset", 0},
                                            {"count", 50}});
    co_return co_await std::move(found);
}

}  // namespace

ChatMentions::ChatMentions(ChatPage& page) : QObject(&page), page_(page) {
    page.addFeature(this);
}

void ChatMentions::fillComposer(ComposerArgs& a) {
    // Elsewhere onMention is left as it was, so this feature opens no sheet there.
    if (page_.who().isGroup() && !page_.groupState().channel)
        a.onMention = [this] { launch(&page_, _pick()); };
}

void ChatMentions::fillMentions(QHash<QString, QString>& names) const {
    // Where an id is in both hashes, the name from here replaces the one in names.
    names.insert(mentioned_);
}

QCoro::Task<> ChatMentions::_pick() {
    if (!page_.who().isGroup() || page_.conv().groupID().empty()) co_return;
    Alive alive(&page_);
    Im* im = &page_.im();
    const std::string gid = page_.conv().groupID();
    // The query callback holds its own copy of the group id and no reference to the page. A role
    // of 60 or more gets the entry for everyone.
    auto sheet = mention_sheet::showMentionSheet(
        &page_, page_.who().me, page_.groupState().myRole >= 60,
        [im, gid](QString q) { return mentionMembers(im, gid, std::move(q)); });
    const std::optional<MentionPick> pick = co_await std::move(sheet);
    if (!alive || !pick) co_return;
    mentioned_.insert(pick->userID, pick->name);
    // Only the name and a space go in, without an "@", unlike mention, which leaves the whole
    // insertion to insertMention.
    page_.composer()->field()->insertAtCaret(pick->name + " ");
    page_.focusComposer();
    page_.refreshComposer();
}

void ChatMentions::mention(const QString& userID, const QString& name) {
    mentioned_.insert(userID, name);
    Composer* composer = page_.composer();
    ComposerField* field = composer->field();
    const int caret = field->textCursor().position();
    // The caret is read before setText replaces the content, and the new one is set afterwards,
    // clamped to the text so that the position is valid.
    const auto [text, newCaret] = text_util::insertMention(composer->text(), caret, name);
    composer->setText(text);
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(std::clamp(newCaret, 0, int(text.size())));
    field->setTextCursor(cursor);
    page_.focusComposer();
}

}  // namespace fenk::ui::chat::mention

#include "moc_chat_mentions.cpp"
