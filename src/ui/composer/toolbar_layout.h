#pragma once
// The user's arrangement of the composer's tools: which sit on the tool row
// and which in its "more" menu, with the rules that repair a stored layout.
#include "util/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace fenk::ui {

struct ToolbarLayout {
    QStringList bar;
    QStringList more;

    // Every tool, in the fixed order.
    static const QStringList& allTools();
    static const QStringList& defaultBar();
    static ToolbarLayout defaults();
    // Any decoded JSON value to a layout holding every tool exactly once.
    static ToolbarLayout normalize(const Json& value);

    Json toJson() const;
    QString toJsonText() const;
    // The tool moved to a position within its own list.
    ToolbarLayout reorder(const QString& tool, int position) const;
    // The tool appended to the end of more (toMore) or of bar.
    ToolbarLayout moveTo(const QString& tool, bool toMore) const;

    bool operator==(const ToolbarLayout&) const = default;
};

namespace desktop_toolbar {

// The normalised layout of a JSON text; nothing for an empty text or no JSON.
std::optional<ToolbarLayout> decodeToolbar(const QString& text);
// "composer.desk." and the tool key, translated.
QString toolbarLabel(const QString& tool);

}  // namespace desktop_toolbar
}  // namespace fenk::ui
