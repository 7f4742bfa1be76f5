#pragma once
// The notification settings that take effect in the Notifier: hide-preview
// and the chime, kept in the account's local store.
#include <qcoro/qcorotask.h>

namespace fenk {
class Im;
}

namespace fenk::settings_prefs {

// Makes hide-preview current: the local copy first, then the Notifier.
void applyHidePreview(Im& im, bool hide);
// The chime takes effect in the Notifier before it is stored; never sent.
void setChime(Im& im, bool on);
// The server's "hidePreview" into the local copy and the Notifier; failures
// change nothing and are swallowed. Run when the Me tab starts.
QCoro::Task<> syncPreviewPref(Im& im);

}  // namespace fenk::settings_prefs
