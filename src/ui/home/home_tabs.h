#pragma once
// The home window's six tabs, their texts, and the badge sources.
#include <QString>

#include "util/observable.h"

namespace fenk {
class Im;
}

namespace fenk::ui::home_page {

struct TabInfo {
    int id;
    const char* labelKey;
    const char* titleKey;
    const char* objectName;
};
const TabInfo& tabInfo(int tab);
constexpr int kTabCount = 6;

// Unread counts outside the Us space and inside it; the square's is always 0.
Observable<qint64>& chatsBadge();
Observable<qint64>& usBadge();
Observable<qint64>& noBadge();
// Starts following Im and the Us space (idempotent).
void followBadges(Im& im);

// The count as a badge shows it: "" at 0 or less, capped as "99+" or "999+"
// above cap (cap 0: never capped).
QString badgeText(qint64 count, int cap);

}  // namespace fenk::ui::home_page
