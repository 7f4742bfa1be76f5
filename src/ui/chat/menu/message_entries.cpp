/*
 * Turns a chat's context and one message into the ordered rows of the message menu and of the
 * sender's person menu. Each row is appended when its own conditions hold, so the order of the
 * tests is the order of the rows. The mention and revoke tests are separate functions, which keeps
 * the answer the same wherever it is asked. The finished message list passes through the burn
 * filter, which can only take rows away.
 */
#include "ui/chat/menu/message_entries.h"

#include "im/kinds/im_message_rules.h"
#include "services/i18n.h"
#include "ui/chat/menu/message_menu.h"

namespace fenk::ui::chat::menu {

namespace {

QString qsOfMenu(const std::string& s) {
    return QString::fromStdString(s);
}

// An unknown own id matches nothing; without that test an empty me would equal an empty sendID and
// make the message mine.
bool mineOfMenu(const MessageMenuContext& c, const imsdk::ImMessage& m) {
    return !c.me.isEmpty() && qsOfMenu(m.sendID()) == c.me;
}

}  // namespace

// A failed message passes, which is how its resend row can be reached.
bool messageMenuOpens(const imsdk::ImMessage& m) {
    return m.contentType() < 1000 && m.status() != imsdk::kMsgSending;
}

bool canMentionSender(const MessageMenuContext& c, const imsdk::ImMessage& m) {
    return c.group && !c.channel && !mineOfMenu(c, m) && !c.fromChannel && !m.sendID().empty() &&
           m.status() == imsdk::kMsgSent && !c.composerDisabled && !c.editing;
}

// Role 0 gives the revoke rules no admin role to work with: myRole 60 without deleteRight still
// yields 0.
int revokeRole(const MessageMenuContext& c) {
    return c.group && c.deleteRight ? c.myRole : 0;
}

// In a channel a role below 60 is refused outright, even for one's own message. From 60 up the
// message rules decide, and they see revokeRole, not the raw role tested here.
bool canRevokeMessage(const MessageMenuContext& c, const imsdk::ImMessage& m) {
    if (c.channel && c.myRole < 60) return false;
    const kinds::Me me = c.me.isEmpty() ? kinds::Me() : kinds::Me(c.me);
    // Widened before multiplying: the default 24 hours is 86,400,000 ms, but from 597 hours the
    // product no longer fits a 32-bit int.
    return msg_rules::canRevoke(m, me, revokeRole(c), qint64(c.revokeHours) * 3'600'000);
}

std::vector<MenuEntry> messageEntries(const MessageMenuContext& c, const imsdk::ImMessage& m) {
    const bool mine = mineOfMenu(c, m);
    const int status = m.status();
    const bool sent = status == imsdk::kMsgSent;
    const kinds::Me me = c.me.isEmpty() ? kinds::Me() : kinds::Me(c.me);
    const QString copyText = msg_rules::copyTextOf(m);
    std::vector<MenuEntry> out;
    auto add = [&](const char* key, const char* icon, const QString& label, bool danger = false) {
        out.push_back({QString::fromLatin1(key), QString::fromUtf8(icon), label, danger});
    };
    if (status == imsdk::kMsgFailed) add("resend", "↻", i18n::t("app.chat.chatPage.resend"));
    if (sent && !c.composerDisabled && !c.channel) add("reply", "↩", i18n::t("components.messageMenu.reply"));
    if (canMentionSender(c, m)) add("mention", "@", i18n::t("components.messageMenu.mention"));
    if (msg_rules::canEdit(m, me, c.editEnabled, c.editMinutes) && !c.composerDisabled &&
        (!c.channel || c.myRole >= 60))
        add("edit", "✎", i18n::t("common.edit"));
    if (!c.selection.isEmpty()) add("copySel", "📋", i18n::t("app.chat.chatPage.copySelected"));
    // With text selected both copy rows appear, so this one changes its label to tell the whole
    // text from the selection.
    if (!copyText.isEmpty())
        add("copy", "📋", i18n::t(c.selection.isEmpty() ? "common.copy" : "app.chat.chatPage.copyWhole"));
    if (c.hasMediaSource)
        add("copyMedia", "📋",
            i18n::t(!copyText.isEmpty() && m.contentType() == 102 ? "chat.caption.copyImage" : "common.copy"));
    // The outer test asks whether there is a value, the inner ones read it: a stored false still
    // adds the translate row.
    if (c.translationShown)
        add(*c.translationShown ? "untranslate" : "translate", "文",
            i18n::t(*c.translationShown ? "translate.hide" : "translate.action"));
    if (sent && m.contentType() == 105) {  // a file: kept on this device like pictures
        add("saveFile", "⤓", i18n::t("chat.file.saveAs"));
        add("showInFolder", "📂", i18n::t("chat.file.showInFolder"));
    }
    if (sent) add("forward", "➦", i18n::t("components.messageMenu.forward"));
    if (c.favoritable && sent) add("favorite", "☆", i18n::t("components.messageMenu.favorite"));
    if (c.clippable) add("addNote", "✍", i18n::t("noteShare.addToNote"));
    // The key doubles as the end of the label's name, "unpin" giving "chat.pin.unpin", so a new
    // key needs a matching text.
    if (c.pinKey) out.push_back({*c.pinKey, *c.pinKey == "unpin" ? QStringLiteral("⊘") : QStringLiteral("📌"),
                                 i18n::t("chat.pin." + *c.pinKey), false});
    if (c.keepKey && !c.group)
        out.push_back({*c.keepKey, *c.keepKey == "keep" ? QStringLiteral("☐") : QStringLiteral("■"),
                       i18n::t("chat.burn." + *c.keepKey), false});
    if (c.readersOffered && mine && sent && m.seq() > 0 && m.contentType() < 1000 && !c.channel)
        add("readers", "✓", i18n::t("components.messageMenu.readers"));
    if (canRevokeMessage(c, m)) add("revoke", "⤺", i18n::t("components.messageMenu.revoke"));
    if (!c.group && !c.peer.isEmpty() && mine && sent && !m.isRead() && m.contentType() < 1000 && c.nudgeOn &&
        !c.peerIsBot)
        add("nudge", "✉", i18n::t("components.messageMenu.nudge"));
    // Select and delete have no condition and the burn filter does not bar them, so the list is
    // never empty.
    add("select", "◉", i18n::t("components.messageMenu.select"));
    add("delete", "🗑", i18n::t("common.delete"), true);
    if (!mine && sent) add("report", "⚑", i18n::t("components.messageMenu.report"), true);
    return message_menu::burnMenu(std::move(out), m);
}

std::vector<MenuEntry> personEntries(const MessageMenuContext& c, const imsdk::ImMessage& m) {
    std::vector<MenuEntry> out = {
        {"profile", QStringLiteral("👤"), i18n::t("components.messageMenu.profile"), false},
        {"message", QStringLiteral("💬"), i18n::t("components.messageMenu.message"), false},
    };
    if (canMentionSender(c, m))
        out.push_back({"mention", QStringLiteral("@"), i18n::t("components.messageMenu.mention"), false});
    return out;
}

}  // namespace fenk::ui::chat::menu
