#pragma once
// The device-wide preferences as the message-kind stores use them: flat
// text values, written without waiting. Wired to the app's preferences store
// at start-up; an in-memory store serves until then and in tests.
#include <QHash>
#include <QString>
#include <functional>
#include <memory>

namespace fenk::kinds {

struct KindPrefs {
    std::function<QString(const QString& key)> get;  // "" when missing
    std::function<void(const QString& key, const QString& value)> set;
    std::function<void(const QString& key)> remove;

    // A store that lives in memory only.
    static KindPrefs memory();
    // The process-wide access used by default.
    static KindPrefs& I();
};

}  // namespace fenk::kinds
