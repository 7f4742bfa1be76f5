/*
 * Shows emoji and sticker pages above a row of tabs. Tabs, pages and the delete button share one
 * numbering: with s sticker tabs, 0 is the recent stickers, 1 to s - 1 the mascots, and from s on
 * the emoji categories; with s at 0 the categories start at once. The constructor builds the tab
 * strip and the delete button first and calls selectTab last, since that checks the buttons,
 * replaces the page through makePage and sets the delete button's visibility. Picks go out through
 * the callbacks in args_.
 */
#include "ui/composer/emoji/emoji_panel.h"

#include "services/i18n.h"
#include "ui/composer/emoji/emoji_grid.h"
#include "ui/composer/emoji/emoji_table.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/h_scroll_strip.h"
#include "ui/widgets/sticker_art.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::ui {

namespace {

// A tab of the strip: label (and a mascot picture), accent underline when selected.
class PanelTabButton : public QPushButton {
public:
    PanelTabButton(const QString& text, QPixmap picture) : QPushButton(text), picture_(std::move(picture)) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // A click on a tab leaves the keyboard focus where it is.
        setFocusPolicy(Qt::NoFocus);
        setFont(uiFont(13));
        const int textW = fontMetrics().horizontalAdvance(text);
        // Counts 12 px of padding on each side, and 22 px of picture plus 4 px of space: a 50 px
        // label needs 74, or 100 with a picture. paintEvent uses the same offsets.
        setFixedSize(textW + 24 + (picture_.isNull() ? 0 : 26), 44);
    }
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Tg& tg = TgX::tg(this);
        const QColor ink = isChecked() ? tg.accent : tg.textMuted;
        int x = 12;
        if (!picture_.isNull()) {
            p.drawPixmap(x, (height() - 22) / 2, picture_);
            x += 26;
        }
        p.setPen(ink);
        p.setFont(font());
        p.drawText(QRect(x, 0, width() - x - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (isChecked()) p.fillRect(QRect(8, height() - 2, width() - 16, 2), tg.accent);
    }
private:
    QPixmap picture_;
};

// The backspace mark of the delete button.
QIcon backspaceIcon(const QColor& ink) {
    // 48 device pixels at ratio 2 give the 24 by 24 logical space of the coordinates below, which
    // matches the button's icon size.
    QPixmap pm(48, 48);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolygon(QPolygonF({QPointF(8, 12), QPointF(4, 12 + 0.0), QPointF(9, 6), QPointF(20, 6), QPointF(20, 18),
                             QPointF(9, 18), QPointF(4, 12)}));
    p.drawLine(QPointF(11, 9), QPointF(17, 15));
    p.drawLine(QPointF(17, 9), QPointF(11, 15));
    return QIcon(pm);
}

}  // namespace

// Opens the recent stickers when there are some. With none, the tab is the mascot's index plus 1,
// past the recent tab: index 2 gives tab 3. An unknown mascot gives 0, and without stickers 0 is
// the first emoji category.
int EmojiPanel::firstTab(bool stickersOffered, bool recentEmpty, const QString& mascot) {
    if (stickersOffered && recentEmpty) {
        const qsizetype at = stickers::mascots().indexOf(mascot);
        return at < 0 ? 0 : 1 + int(at);
    }
    return 0;
}

EmojiPanel::EmojiPanel(EmojiPanelArgs args, QWidget* parent) : QWidget(parent), args_(std::move(args)) {
    setObjectName("emojiPanel");
    // The divider takes 1 px and the bar 44, so pages get kHeight less 45.
    setFixedHeight(kHeight);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    auto* divider = new QWidget;
    divider->setObjectName("emojiPanelDivider");
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, TgX::tg(this).line);
    divider->setPalette(dp);
    bar_ = new QWidget;
    bar_->setFixedHeight(44);
    auto* barRow = new QHBoxLayout(bar_);
    barRow->setContentsMargins(4, 0, 4, 0);
    barRow->setSpacing(0);
    buildTabs();
    barRow->addWidget(strip_, 1);
    delete_ = new QPushButton;
    delete_->setObjectName("emojiDelete");
    delete_->setIcon(backspaceIcon(TgX::tg(this).textSoft));
    delete_->setIconSize(QSize(24, 24));
    delete_->setFlat(true);
    delete_->setFixedSize(44, 40);
    delete_->setFocusPolicy(Qt::NoFocus);
    delete_->setToolTip(i18n::t("common.delete"));
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (args_.deleteBack) args_.deleteBack();
    });
    barRow->addWidget(delete_);
    column_->addWidget(divider);
    column_->addWidget(bar_);
    selectTab(firstTab(bool(args_.onSticker), args_.recent.isEmpty(), args_.mascot));
}

int EmojiPanel::tabCount() const {
    return stickerTabs() + int(emoji_table::categories().size());
}

// Sticker picks go to onSticker and not to insert, so deleting text is offered on emoji tabs only.
bool EmojiPanel::deleteShown() const {
    return tab_ >= stickerTabs();
}

void EmojiPanel::buildTabs() {
    QList<QWidget*> buttons;
    const int s = stickerTabs();
    for (int t = 0; t < tabCount(); ++t) {
        QString text;
        QPixmap picture;
        if (s && t == 0) {
            text = i18n::t("sticker.recent");
        } else if (s && t < s) {
            // Index 0 belongs to the recent tab, so mascots are shifted by one.
            const QString mascot = stickers::mascots()[t - 1];
            text = stickers::mascotName(mascot);
            picture = sticker_art::stickerPixmap(Sticker{mascot, "hello"}, 22, 2.0);
        } else {
            text = i18n::t(emoji_table::categories()[size_t(t - s)].labelKey);
        }
        auto* b = new PanelTabButton(text, picture);
        b->setObjectName(QStringLiteral("emojiTab%1").arg(t));
        connect(b, &QPushButton::clicked, this, [this, t] { selectTab(t); });
        tabButtons_ << b;
        buttons << b;
    }
    strip_ = new HScrollStrip(buttons, 0);
}

QWidget* EmojiPanel::makePage(int tab) {
    const int s = stickerTabs();
    const QString empty = i18n::t("sticker.recentEmpty");
    // The grid takes a copy of the list, so a shown page keeps its tiles until selectTab builds
    // the next one.
    if (s && tab == 0) return scrolledGrid(new EmojiTileGrid(args_.recent, args_.onSticker, empty));
    if (s && tab < s) {
        QList<Sticker> all;
        const QString mascot = stickers::mascots()[tab - 1];
        for (const QString& id : stickers::stickerIds()) all << Sticker{mascot, id};
        return scrolledGrid(new EmojiTileGrid(all, args_.onSticker, empty));
    }
    const auto& category = emoji_table::categories()[size_t(tab - s)];
    return scrolledGrid(new EmojiTileGrid(category.emoji, args_.insert));
}

void EmojiPanel::selectTab(int tab) {
    // A tab out of range leaves tab_ and the page as they are.
    if (tab < 0 || tab >= tabCount()) return;
    tab_ = tab;
    for (int i = 0; i < tabButtons_.size(); ++i) tabButtons_[i]->setChecked(i == tab);
    // A fresh page each time: its scroll position starts at the top.
    if (page_) {
        column_->removeWidget(page_);
        // Hidden at once, as deleteLater leaves the old page alive until the event loop runs.
        page_->hide();
        page_->deleteLater();
    }
    page_ = makePage(tab);
    page_->setObjectName("emojiPage");
    // Index 0 puts the page above the divider and the bar, and the stretch gives it the remaining
    // height.
    column_->insertWidget(0, page_, 1);
    delete_->setVisible(deleteShown());
}

}  // namespace fenk::ui

#include "moc_emoji_panel.cpp"
