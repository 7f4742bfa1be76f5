/*
 * Offers stickers for the text being typed and connects both them and the emoji panel to the
 * composer through its extension hooks. The changed hook runs ComposerStickerSuggest::update(),
 * which computes the list, and place() then shows, replaces or removes the bar. A click travels
 * back from the button through StickerSuggestBar::pick() to ComposerStickerSuggest::pick(), which
 * sends the sticker and clears the text. The list and its key live in one helper object per
 * composer.
 */
#include "ui/composer/emoji/sticker_suggest_bar.h"

#include "im/kinds/sticker_suggest.h"
#include "services/i18n.h"
#include "ui/composer/composer.h"
#include "ui/composer/emoji/emoji_panel.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/h_scroll_strip.h"
#include "ui/widgets/sticker_art.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace fenk::ui {

namespace {

class SuggestedStickerButton : public QAbstractButton {
public:
    explicit SuggestedStickerButton(const Sticker& s) : sticker_(s) {
        setFixedSize(56, 56);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(i18n::t("quickReply.send", {{"word", s.word()}}));
        setAccessibleName(s.word());
    }
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(clip, underMouse() ? TgX::tg(this).fill : TgX::tg(this).bgGrouped);
        p.setClipPath(clip);
        // Asked for at 48, the picture leaves a 4 px margin on each side of the 56 px button.
        p.drawPixmap(4, 4, sticker_art::stickerPixmap(sticker_, 48, devicePixelRatioF()));
    }
private:
    Sticker sticker_;
};

}  // namespace

StickerSuggestBar::StickerSuggestBar(QList<Sticker> stickers, std::function<void(Sticker)> onPick, QWidget* parent)
    : QWidget(parent), stickers_(std::move(stickers)), onPick_(std::move(onPick)) {
    setObjectName("stickerSuggestBar");
    setAccessibleName(i18n::t("sticker.suggest"));
    setFixedHeight(72);
    QList<QWidget*> items;
    // Reads the member, as the parameter has already been moved from. The buttons keep an index,
    // which stays valid because stickers_ is not changed after construction.
    for (int i = 0; i < stickers_.size(); ++i) {
        auto* b = new SuggestedStickerButton(stickers_[i]);
        connect(b, &QAbstractButton::clicked, this, [this, i] { pick(i); });
        items << b;
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 0);
    row->addWidget(new HScrollStrip(items, 4));
}

void StickerSuggestBar::pick(int index) {
    if (index >= 0 && index < stickers_.size() && onPick_) onPick_(stickers_[index]);
}

ComposerStickerSuggest::ComposerStickerSuggest(Composer& composer) : QObject(&composer), composer_(composer) {
    setObjectName("composerStickerSuggest");
}

ComposerStickerSuggest& ComposerStickerSuggest::of(Composer& composer) {
    // The lookup relies on the object name set in the constructor; if the two differ, each call
    // would create another helper. The composer is the parent and so owns it.
    if (auto* s = composer.findChild<ComposerStickerSuggest*>("composerStickerSuggest", Qt::FindDirectChildrenOnly))
        return *s;
    return *new ComposerStickerSuggest(composer);
}

void ComposerStickerSuggest::update() {
    QList<Sticker> next;
    // Without a sticker callback the list stays empty, and place() then takes the bar down.
    if (composer_.args().onSticker)
        next = sticker_suggest::stickerSuggestions(composer_.text(), composer_.args().mascot);
    QStringList keys;
    for (const Sticker& s : next) keys << s.key();
    const QString key = keys.join(',');
    // The joined keys stand for the list and its order, so typing that yields the same stickers
    // leaves suggested_ and refreshes_ alone.
    if (key != key_) {
        key_ = key;
        suggested_ = next;
        ++refreshes_;
    }
    // Runs even for an unchanged list, because a reply, an edit or the emoji panel can change
    // whether the bar may show.
    place();
}

void ComposerStickerSuggest::place() {
    const ComposerArgs& a = composer_.args();
    const auto& rec = composerExtensions().recording;
    const bool shown = !suggested_.isEmpty() && !composer_.emojiOpen() && !(rec && rec(composer_)) &&
                       !a.replyTo && !a.editing && composer_.shownCommands().isEmpty() &&
                       !a.disabledReason;
    // Null when the slot is empty or holds another kind of widget, so hiding the suggestions does
    // not remove a widget that is not this bar.
    auto* bar = qobject_cast<StickerSuggestBar*>(composer_.suggestions());
    if (!shown) {
        if (bar) composer_.setSuggestions(nullptr);
        return;
    }
    if (bar && bar->stickers() == suggested_) return;
    composer_.setSuggestions(new StickerSuggestBar(suggested_, [this](Sticker s) { pick(s); }));
}

void ComposerStickerSuggest::pick(const Sticker& sticker) {
    if (composer_.args().onSticker) composer_.args().onSticker(sticker);
    composer_.clear();
}

void installEmojiPanel() {
    ComposerExtensions& ext = composerExtensions();
    ext.emojiPanel = [](Composer& c, bool open) {
        if (!open) {
            c.setPanel(nullptr);
            ComposerStickerSuggest::of(c).update();
            return;
        }
        EmojiPanelArgs args;
        // The panel keeps these callbacks, so they hold a guarded pointer and do nothing once the
        // composer is gone.
        QPointer<Composer> at(&c);
        args.insert = [at](QString emoji) {
            if (at) at->insertAtCaret(emoji);
        };
        args.deleteBack = [at] {
            if (at) at->deleteCharacter();
        };
        args.onSticker = c.args().onSticker;
        args.recent = stickers::parseRecent(c.args().recentStickers);
        args.mascot = c.args().mascot;
        c.setPanel(new EmojiPanel(std::move(args)));
        ComposerStickerSuggest::of(c).update();
    };
    ext.changed = [](Composer& c) { ComposerStickerSuggest::of(c).update(); };
}

}  // namespace fenk::ui

#include "moc_sticker_suggest_bar.cpp"
