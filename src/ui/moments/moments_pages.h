#pragma once
// How the moments screens open one another (each lives in its own file).
#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "im/moments/moment_records.h"

namespace fenk::ui::moments {

enum class ComposeStart { gallery, text };

// Lets the user choose how to start a post, then opens the composer.
QCoro::Task<> startCompose(QPointer<QWidget> context);
// Opens the composer in the given mode and waits until it closes.
QCoro::Task<> openComposer(QPointer<QWidget> context, ComposeStart start);
// Lets the user pick a new cover picture and saves it.
QCoro::Task<> changeCover(QPointer<QWidget> context);
void openInbox(QWidget* context);
void openPost(QWidget* context, const QString& postID);
void openAlbum(QWidget* context, const QString& userID);
void openSettings(QWidget* context);
void openTags(QWidget* context);
void openProfile(QWidget* context, const QString& userID);
// A post's medium full screen: a video in the player, a picture in the viewer.
void openMedia(QWidget* context, const QList<fenk::moments::MomentMedia>& media, int index);

// What the stories feature brings to the inbox (unset until it is built).
struct MomentsHooks {
    // The preview picture of a story; none while unknown or when it is gone.
    std::function<std::optional<QString>(const QString& storyID)> storyPreview{};
    std::function<void(QWidget* context, const QString& storyID)> openStory{};
    // The stories row at the top of the timeline (under the cover).
    std::function<QWidget*(QWidget* parent)> storiesRow{};
};
MomentsHooks& momentsHooks();

// The header's buttons (the wide layout) and the tab's own bar (narrow).
QWidget* makeComposeButton(QWidget* parent, bool overCover);
QWidget* makeMenuButton(QWidget* parent, bool overCover);

}  // namespace fenk::ui::moments
