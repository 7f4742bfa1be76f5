// The body of a message by its kind, and the text column (quote, text, link
// preview) that every kind without its own view falls back to.
#include "ui/chat/rows/content_block.h"
#include "ui/chat/rows/call_record_block.h"
#include "ui/chat/rows/gcall_record_block.h"
#include "ui/chat/rows/story_reply_block.h"
#include "ui/chat/rows/row_media.h"
#include "ui/chat/rows/quote_rules.h"
#include "ui/chat/rows/media_sources.h"

#include "ui/article/article_card.h"
#include "ui/notebook/note_card_block.h"
#include "ui/chat/bot/bot_message.h"

#include "im/kinds/burn_rules.h"
#include "im/kinds/im_message_rules.h"
#include "im/kinds/rich.h"
#include "imsdk/im_types.h"
#include "services/i18n.h"

namespace fenk::ui::chat::rows {
namespace {

// Turns a message and its kind into the block that a row sizes, paints and hit-tests. The kind
// selects a block factory; where a card's factory gives null, or the kind has no case, control
// falls to a shared text column. That column stacks quote, body, translation and link preview in
// this order, taking the row's state and the media object from the same BlockEnv. Without a media
// object the text keeps its default fold and no preview is asked for.
kinds::Me rowMeOf(const RowState& s) {
    return s.me.isEmpty() ? kinds::Me() : kinds::Me(s.me);
}

// The listed types show their own text; the rest show the summary worded for the viewer.
QString rowBodyTextOf(const imsdk::ImMessage& m, const RowState& s) {
    switch (m.contentType()) {
    case 101:
    case 106:
    case 114:
    case 117: return msg_rules::textOf(m);
    default: return msg_rules::summaryOf(m, rowMeOf(s), false);
    }
}

std::unique_ptr<ContentBlock> rowTextColumn(const BlockEnv& env) {
    const imsdk::ImMessage& m = env.message;
    auto column = std::make_unique<ColumnBlock>();
    if (auto quoted = quotedOf(m)) {
        // A quote of a message revoked since shows its notice, never the old content.
        if (env.state.quoteRevoked) quoted = revokeNotice(*quoted, std::nullopt, std::nullopt);
        const QString id = QString::fromStdString(quoted->sendID());
        // The test for an empty own ID comes first, since an empty me would otherwise equal an
        // empty sender ID and label that quote as the viewer's.
        const QString name = !env.state.me.isEmpty() && id == env.state.me
                                 ? i18n::t("im.serviceText.you")
                                 : QString::fromStdString(quoted->senderNickname());
        column->add(makeQuoteBlock(name, msg_rules::summaryOf(*quoted, rowMeOf(env.state)),
                                   QString::fromStdString(quoted->clientMsgID()), env.maxWidth,
                                   quoteThumb(*quoted, env.state.me), env.media));
    }
    // A translation-only row swaps the body here, so folding and selection work on trOnly, while
    // the link search below still reads the original text.
    const QString text = env.state.hasTrOnly ? env.state.trOnly : rowBodyTextOf(m, env.state);
    // How far the text is unfolded is kept by the media object under the row's key, so it outlives
    // this block. Without media, a 1,200-unit text shows at most 500 units and the "show more"
    // line.
    column->add(makeLinkText(text, env.maxWidth, tailGap(env.state.edited, env.state.pinned),
                             env.media ? env.media->textShown(env.key) : kTextFoldUnits));
    if (env.state.tr.shown != RowTranslation::Shown::none)
        column->add(makeTranslationBlock(env.state.tr, env.maxWidth), 4);
    if (m.contentType() == 101 && env.media) {
        if (auto url = rich::firstUrl(msg_rules::textOf(m))) {
            // A null preview adds no card; the key passed along lets the row be asked back once
            // one arrives.
            if (const api::LinkPreview* preview = env.media->preview(*url, env.key))
                column->add(makePreviewCard(*url, *preview, env.maxWidth, env.media));
        }
    }
    return column;
}

}  // namespace

std::unique_ptr<ContentBlock> makeContent(ContentKind kind, const BlockEnv& env, bool metaOnMedia) {
    switch (kind) {
    case ContentKind::viewOnce:
        // This path skips the text column, so no quote, translation or link preview appears beside
        // the label.
        return makeLinkText(burn::onceLabel(env.message.json(), env.own), env.maxWidth, tailGap(false, false));
    case ContentKind::picture: return makeMediaBlock(env, false, metaOnMedia);
    case ContentKind::video: return makeMediaBlock(env, true, metaOnMedia);
    case ContentKind::voice: return makeVoiceBlock(env);
    case ContentKind::file: return makeFileBlock(env);
    case ContentKind::card: return makeContactCard(env);
    case ContentKind::location: return makeLocationCard(env);
    case ContentKind::bot: return botui::makeBotMessageContent(env);
    case ContentKind::article: return article::makeArticleCard(env);
    case ContentKind::sticker:
        // Null means the message can't be shown as this kind, and the text column stands in so the
        // row still has a body. The other pairs below work alike.
        if (auto block = makeStickerBlock(env)) return block;
        return rowTextColumn(env);
    case ContentKind::callRecord:
        if (auto block = makeCallRecordCard(env)) return block;
        return rowTextColumn(env);
    case ContentKind::groupCall:
        if (auto block = makeGcallRecordCard(env)) return block;
        return rowTextColumn(env);
    case ContentKind::storyReply:
        if (auto block = makeStoryReplyCard(env)) return block;
        return rowTextColumn(env);
    case ContentKind::noteCard:
        if (auto block = notebook::makeNoteCard(env)) return block;
        return rowTextColumn(env);
    // Kinds without a view of their own show their summary in the text column.
    default: return rowTextColumn(env);
    }
}

}  // namespace fenk::ui::chat::rows
