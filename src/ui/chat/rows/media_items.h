#pragma once
// The gallery items of messages: one per picture or video message, in the
// same order; view-once messages are left out unless asked for.
#include <QList>
#include <QString>

#include <vector>

#include "ui/media/media_item.h"

namespace fenk::imsdk {
class ImMessage;
}

namespace fenk::ui::chat::rows {

QList<media_pages::MediaItem> mediaItems(const std::vector<imsdk::ImMessage>& messages, const QString& me,
                                   bool includeOnce = false);
QList<media_pages::MediaItem> mediaItems(const QList<imsdk::ImMessage>& messages, const QString& me,
                                   bool includeOnce = false);

}  // namespace fenk::ui::chat::rows
