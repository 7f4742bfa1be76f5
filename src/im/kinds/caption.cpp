/*
 * Stores captions under one key of the "ex" JSON and leaves the other keys alone.
 */
#include "im/kinds/caption.h"

#include "im/kinds/burn_rules.h"

namespace fenk::caption {

using namespace kinds;

bool captionKind(const Msg& m) {
    const int t = contentType(m);
    return t == 102 || t == 104 || t == 105;
}

QString captionOf(const Msg& m) {
    // View-once messages show no caption, even if their ex holds one.
    if (!captionKind(m) || exText(m).empty() || burn::isOnce(m)) return {};
    return str(exObject(m), "caption").trimmed();
}

OptEx exWithCaption(const OptEx& ex, const QString& caption) {
    const QString c = caption.trimmed();
    Json obj = exObject(ex);
    if (!c.isEmpty()) {
        obj["caption"] = sstr(c);
        return obj.dump();
    }
    if (obj.contains("caption")) {
        obj.erase("caption");
        return obj.dump();
    }
    // With nothing to remove, ex goes back untouched, so none stays none.
    return ex;
}

OptEx withCaptionOf(const OptEx& ex, const Msg& m) {
    const QString c = captionOf(m);
    return c.isEmpty() ? ex : exWithCaption(ex, c);
}

int captionLeft(const QString& text) {
    // Counts code points, so an emoji outside the BMP costs 1, not 2; negative means too long.
    return kMaxCaption - int(text.toUcs4().size());
}

}  // namespace fenk::caption
