#pragma once
// The device-wide preferences as the message-kind stores use them: flat
// text values, written without waiting. The app's preferences store by
// default; tests may hand a store an in-memory one.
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
    // Over the app's Preferences::I().
    static KindPrefs app();
    // The process-wide access used by default.
    static KindPrefs& I();
};

}  // namespace fenk::kinds
