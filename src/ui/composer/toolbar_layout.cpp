/*
 * Turns stored JSON into a usable split of the composer's tools between the bar and the "more"
 * menu, and back into text. Stored text passes a size check and the JSON parser, then normalize
 * drops unknown names and repeats and fills the gaps. The editing methods change a copy and return
 * it, so the caller has to keep the result.
 */
#include "ui/composer/toolbar_layout.h"

#include "services/i18n.h"
#include "util/json_bounded.h"

#include <QSet>

namespace fenk::ui {

namespace {

QStringList toolbarTextsOf(const Json& object, const char* key) {
    QStringList out;
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return out;
    for (const Json& v : *it)
        if (v.is_string()) out << QString::fromStdString(v.get<std::string>());
    return out;
}

Json toolbarArray(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

}  // namespace

const QStringList& ToolbarLayout::allTools() {
    static const QStringList tools = {"emoji",    "media",   "file",    "screenshot", "voice",
                                      "schedule", "translate", "camera", "location",   "contact",
                                      "article",  "favorite", "once"};
    return tools;
}

const QStringList& ToolbarLayout::defaultBar() {
    static const QStringList bar = {"emoji",    "media",    "file",     "screenshot",
                                    "voice",    "schedule", "translate"};
    return bar;
}

ToolbarLayout ToolbarLayout::defaults() {
    return normalize(Json::object());
}

ToolbarLayout ToolbarLayout::normalize(const Json& value) {
    ToolbarLayout out;
    // Anything but an object is read as an empty one, which yields the default layout. The inner
    // call is given an object, so the recursion ends there.
    if (!value.is_object()) return normalize(Json::object());
    QSet<QString> seen;
    const QStringList& all = allTools();
    // A tool named in both lists stays where it first appears: on the bar.
    for (const QString& t : toolbarTextsOf(value, "bar"))
        if (all.contains(t) && !seen.contains(t)) out.bar << t, seen.insert(t);
    for (const QString& t : toolbarTextsOf(value, "more"))
        if (all.contains(t) && !seen.contains(t)) out.more << t, seen.insert(t);
    // A tool named in neither list goes to the end of its default list, in the fixed order. With
    // only "file" stored on the bar, the bar becomes file, emoji, media, screenshot and so on, and
    // "more" starts with camera.
    for (const QString& t : all) {
        if (seen.contains(t)) continue;
        (defaultBar().contains(t) ? out.bar : out.more) << t;
    }
    return out;
}

Json ToolbarLayout::toJson() const {
    return Json{{"bar", toolbarArray(bar)}, {"more", toolbarArray(more)}};
}

QString ToolbarLayout::toJsonText() const {
    return QString::fromStdString(toJson().dump());
}

ToolbarLayout ToolbarLayout::reorder(const QString& tool, int position) const {
    ToolbarLayout out = *this;
    QStringList& list = out.bar.contains(tool) ? out.bar : out.more;
    if (!list.removeOne(tool)) return out;
    // The position counts in the list without the tool: emoji, media, file with emoji moved to 2
    // gives media, file, emoji.
    list.insert(std::clamp(position, 0, int(list.size())), tool);
    return out;
}

ToolbarLayout ToolbarLayout::moveTo(const QString& tool, bool toMore) const {
    ToolbarLayout out = *this;
    out.bar.removeAll(tool);
    out.more.removeAll(tool);
    (toMore ? out.more : out.bar) << tool;
    return out;
}

namespace desktop_toolbar {

std::optional<ToolbarLayout> decodeToolbar(const QString& text) {
    // A stored layout is a few hundred bytes; anything far larger is no layout.
    if (text.trimmed().isEmpty() || text.size() > 64 * 1024) return std::nullopt;
    auto value = parseJsonBounded(text.toStdString());
    if (!value) return std::nullopt;
    // Valid JSON of the wrong shape, such as a bare number, gives the defaults here and not an
    // empty result.
    return ToolbarLayout::normalize(*value);
}

QString toolbarLabel(const QString& tool) {
    return i18n::t("composer.desk." + tool);
}

}  // namespace desktop_toolbar
}  // namespace fenk::ui
