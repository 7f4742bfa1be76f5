#pragma once
// Arranging the message menu: which actions stand in the menu itself (at
// most six) and which sit behind "more", with a live preview. The layout
// and its sync belong to menu_prefs; this page drives them.
#include "ui/chat/menu/menu_layout.h"
#include "ui/me/me_page.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace fenk::ui::settings {

class MenuOrderList;
class SettingRow;

// A sample sent bubble and the menu card as the layout makes it.
class MenuPreview : public QWidget {
    Q_OBJECT
public:
    explicit MenuPreview(QWidget* parent = nullptr);
    void showLayout(const chat::menu::MenuLayout& layout);
    QSize sizeHint() const override;
    // The preview's lines in order ("pv-" ids), for tests.
    QStringList lineKeys() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    chat::menu::MenuLayout layout_;
};

class MessageMenuSettingsPage : public me::MePage {
    Q_OBJECT
public:
    explicit MessageMenuSettingsPage(QWidget* parent = nullptr);

    // A new layout, or (reset) the default; nothing and no reset: main is full.
    QCoro::Task<> apply(std::optional<chat::menu::MenuLayout> layout, bool reset = false);
    MenuOrderList* list() const { return list_; }
    MenuPreview* preview() const { return preview_; }

private:
    void refresh(const chat::menu::MenuLayout& layout);

    MenuPreview* preview_;
    MenuOrderList* list_;
    SettingRow* reset_;
};

}  // namespace fenk::ui::settings
