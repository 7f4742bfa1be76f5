/*
 * Copies the two notification switches between the session's store, the running Notifier and, for
 * the preview switch, the server's preferences, so that a change works at once and is still there
 * when the store is next read.
 */
#include "im/pipeline/notifier_prefs.h"

#include "api/biz_api.h"
#include "im/pipeline/notifier.h"
#include "im/session/im.h"
#include "services/session_store.h"
#include "services/settings_prefs.h"

namespace fenk::settings_prefs {

void applyHidePreview(Im& im, bool hide) {
    // Without a store the choice lives only in the Notifier's memory.
    if (SessionStore* store = im.store()) store->setBool(kHidePreview, hide);
    Notifier::I().hidePreview = hide;
}

void setChime(Im& im, bool on) {
    Notifier::I().chime = on;
    if (SessionStore* store = im.store()) store->setBool(kChime, on);
}

QCoro::Task<> syncPreviewPref(Im& im) {
    try {
        auto fetch = im.biz().getPrefs();
        const Json prefs = co_await fetch;
        applyHidePreview(im, flagOf(prefs, kHidePreview));
    } catch (...) {
        // The local copy stays until a later sync succeeds.
    }
}

}  // namespace fenk::settings_prefs
