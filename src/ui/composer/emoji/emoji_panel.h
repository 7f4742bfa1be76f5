#pragma once
// The emoji and sticker panel under the composer's tool row: the recent
// stickers and one tab per mascot (when the chat offers stickers), then the
// eight emoji categories; a tab strip and, on emoji tabs, a delete button.
#include "services/stickers.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace fenk::ui {

class HScrollStrip;

struct EmojiPanelArgs {
    std::function<void(QString)> insert;
    std::function<void()> deleteBack;
    std::function<void(Sticker)> onSticker;  // none: no sticker tabs
    QList<Sticker> recent{};
    QString mascot{};
};

class EmojiPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 280;
    explicit EmojiPanel(EmojiPanelArgs args, QWidget* parent = nullptr);

    int stickerTabs() const { return args_.onSticker ? 4 : 0; }
    int tabCount() const;
    int tab() const { return tab_; }
    void selectTab(int tab);
    bool deleteShown() const;
    QWidget* page() const { return page_; }

    // The tab the panel opens on.
    static int firstTab(bool stickersOffered, bool recentEmpty, const QString& mascot);

private:
    void buildTabs();
    QWidget* makePage(int tab);

    EmojiPanelArgs args_;
    int tab_ = 0;
    QVBoxLayout* column_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* bar_ = nullptr;
    HScrollStrip* strip_ = nullptr;
    QList<QPushButton*> tabButtons_;
    QPushButton* delete_ = nullptr;
};

// Registers the panel and the sticker suggestions with the composer.
void installEmojiPanel();

}  // namespace fenk::ui
