#pragma once
// The wide layout's flag and the right pane's content. In the wide layout
// (home window at least 900 px wide) a page or a chat opened from the sidebar
// shows in the right pane; in the narrow one it covers the home window.
#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "imsdk/im_types.h"
#include "ui/kit/navigator.h"
#include "util/observable.h"

namespace fenk::split {

constexpr double kWideMinWidth = 900.0;
constexpr int kSidebarWidth = 360;

// Identifies the nested navigator that hosts one pane's content; a new one
// for every Pane, so a new Pane replaces the pane's whole history.
struct NavigatorKey {
    QPointer<ui::Navigator> navigator;  // set by the pane's host once built
};

struct Pane {
    QPointer<QWidget> page;
    std::optional<imsdk::ImConversation> chat;
    std::shared_ptr<NavigatorKey> navigatorKey = std::make_shared<NavigatorKey>();

    static Pane ofPage(QWidget* page);
    static Pane ofChat(imsdk::ImConversation chat);

    // The page when set, else a new chat screen for the chat.
    QWidget* build() const;
    // The conversation id the pane shows, or empty when it shows a page.
    QString chatID() const;

    friend bool operator==(const Pane& a, const Pane& b) {
        return a.navigatorKey == b.navigatorKey;
    }
};

// True when the home window is wide; written only by its layout.
Observable<bool>& wide();
// The right pane's content; empty in the narrow layout.
Observable<std::optional<Pane>>& pane();
// Whether width (the width offered to the home window) makes the wide layout.
bool isWide(double width);

// The nested navigator of the pane shown now, or null.
ui::Navigator* paneNavigator();

// Opens a known conversation: in the pane (wide) or pushed over the home
// window (narrow); the same chat in the pane keeps it and closes what was
// stacked over it.
void showChat(ui::Navigator* navigator, const imsdk::ImConversation& conversation);

// Puts a page into the right pane (completes with nothing at once) or, when
// narrow, pushes it and completes with its closing value.
template <typename T>
QCoro::Task<std::optional<T>> showPage(ui::Navigator* navigator, QWidget* page);

// Empties the pane; with an id only when the pane shows exactly that chat.
void closePaneChat(std::optional<QString> conversationID = std::nullopt);

// Closes every route above the first one and the dialogs over them.
void popToFirstRoute(ui::Navigator* navigator);
// The wide half of showPage.
void placePage(ui::Navigator* navigator, QWidget* page);

template <typename T>
QCoro::Task<std::optional<T>> showPage(ui::Navigator* navigator, QWidget* page) {
    if (wide().get()) {
        placePage(navigator, page);
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<T>> route = navigator->pushFor<T>(page);
    std::optional<T> result = co_await std::move(route);
    co_return result;
}

}  // namespace fenk::split
