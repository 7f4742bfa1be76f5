#pragma once
// The one way to open a feed note: the note page over the opener's copy.
// feedPage ("discover", "video") is what the page reports in its view
// event; without one it reports none.
#include "im/moments/moment_records.h"

#include <optional>

class QWidget;

namespace fenk::ui::feed {

void openNote(QWidget* context, const fenk::moments::MomentPost& post, std::optional<QString> feedPage);

}  // namespace fenk::ui::feed
