#pragma once
// Stickers suggested for the typed words, in a strip above the composer's
// field, and the composer's book-keeping of them.
#include "services/stickers.h"

#include <QObject>
#include <QWidget>

#include <functional>

namespace fenk::ui {

class Composer;

class StickerSuggestBar : public QWidget {
    Q_OBJECT
public:
    StickerSuggestBar(QList<Sticker> stickers, std::function<void(Sticker)> onPick, QWidget* parent = nullptr);
    const QList<Sticker>& stickers() const { return stickers_; }
    void pick(int index);

private:
    QList<Sticker> stickers_;
    std::function<void(Sticker)> onPick_;
};

// Per composer: the suggestions last computed and their key.
class ComposerStickerSuggest : public QObject {
    Q_OBJECT
public:
    explicit ComposerStickerSuggest(Composer& composer);
    static ComposerStickerSuggest& of(Composer& composer);
    // Recomputes for the composer's text; an unchanged list changes nothing.
    void update();
    // The chosen suggestion is sent and the words that suggested it go.
    void pick(const Sticker& sticker);
    const QList<Sticker>& suggested() const { return suggested_; }
    int refreshes() const { return refreshes_; }

private:
    void place();
    Composer& composer_;
    QList<Sticker> suggested_;
    QString key_;
    int refreshes_ = 0;
};

}  // namespace fenk::ui
