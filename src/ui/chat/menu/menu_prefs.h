#pragma once
// The current message-menu layout of the signed-in user: kept on the device
// ("messageMenu." + user id, "" while default) and mirrored to the back end's
// preferences ("messageMenu", null while default). A fetch that overlaps a
// local save is dropped: the save is newer.
#include "ui/chat/menu/menu_layout.h"
#include "util/observable.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace fenk {
class Im;
}

namespace fenk::ui::chat::menu::menu_prefs {

Observable<MenuLayout>& messageMenuLayout();

using WriteLocal = std::function<void(const QString& text)>;
using FetchPrefs = std::function<QCoro::Task<Json>()>;
// Takes the stored layout at once, then the server's unless a save came between.
QCoro::Task<> loadMessageMenu(WriteLocal writeLocal, QString stored, FetchPrefs fetch);
// Makes the layout current (the default for none) and saves it; false when the upload failed.
QCoro::Task<bool> applyMessageMenu(std::optional<MenuLayout> layout);

// Binds the saver to the signed-in user and, once per user (or when forced),
// loads that user's layout in the background.
void ensureMessageMenu(Im& im, bool force = false);

// Forgets the owner, saver and generation (tests).
void resetForTests();

}  // namespace fenk::ui::chat::menu::menu_prefs
