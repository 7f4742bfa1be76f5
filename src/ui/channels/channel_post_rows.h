#pragma once
// The recent posts of a channel preview as one painted list: each post's
// summary (up to three lines) over its author and time. The chat's own post
// card replaces these rows once channel posts are drawn in full.
#include "imsdk/im_types.h"

#include <QList>

class QWidget;

namespace fenk::ui::channel_ui {

QWidget* channelPostList(const QList<imsdk::ImMessage>& posts);

}  // namespace fenk::ui::channel_ui
