/*
 * Supplies the default pickers built on file dialogs and the camera window, and the sheet that
 * asks for photo or video. attachPickers hands out one shared table by reference, so a picker
 * assigned there serves each later caller that goes through the table.
 */
#include "ui/composer/attach/attach_pickers.h"

#include "services/i18n.h"
#include "ui/composer/camera/capture_window.h"
#include "ui/composer/tool_icons.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QFileDialog>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::ui {

namespace {

// The dialog has no limit on how many files are selected, so the surplus is dropped afterwards:
// with max 9 and 12 files chosen, the first 9 are returned. A cancelled dialog gives an empty
// list.
QCoro::Task<QStringList> pickMediaWithDialog(QWidget* context, int max) {
    const QStringList files = QFileDialog::getOpenFileNames(
        context, {}, {},
        QStringLiteral("Media (*.jpg *.jpeg *.png *.gif *.webp *.bmp *.heic *.mp4 *.mov *.3gp *.mkv *.webm *.avi *.m4v)"));
    co_return files.mid(0, max);
}

QCoro::Task<QStringList> pickFilesWithDialog(QWidget* context) {
    co_return QFileDialog::getOpenFileNames(context);
}

QCoro::Task<std::optional<QString>> captureWithWindow(QWidget* context, CameraMode mode) {
    auto capturing = camera::captureWithCamera(context, mode);
    co_return co_await std::move(capturing);
}

QPushButton* cameraChoiceRow(const QString& name, const QString& icon, const QString& text) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setFlat(true);
    b->setMinimumHeight(52);
    b->setFont(uiFont(15));
    b->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding-left:16px;border:none}"));
    // At a pixel ratio of 2 these 48 pixels are 24 logical units, which is why the icon is painted
    // into a 24 by 24 rectangle and stays sharp on dense screens.
    QPixmap pm(48, 48);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    tool_icons::paintToolIcon(p, icon, QRectF(0, 0, 24, 24), TgX::tg(nullptr).textSoft);
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    b->setIcon(QIcon(pm));
    b->setIconSize(QSize(24, 24));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

AttachPickers& attachPickers() {
    // The last entry, editImage, starts empty. Calling an empty std::function throws, so callers
    // must test it first.
    static AttachPickers pickers{pickMediaWithDialog, pickFilesWithDialog, captureWithWindow, {}};
    return pickers;
}

namespace attach_panel {

QCoro::Task<std::optional<CameraMode>> showCameraChoice(const QWidget* context) {
    auto* box = new QWidget;
    box->setObjectName("cameraChoice");
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* photo = cameraChoiceRow("cameraPhoto", "camera", i18n::t("components.attachPanel.takePhoto"));
    auto* video = cameraChoiceRow("cameraVideo", "videoCall", i18n::t("components.attachPanel.recordVideo"));
    // Each row closes the sheet with a CameraMode, the same type showSheet is asked for below.
    QObject::connect(photo, &QPushButton::clicked, photo, [photo] { closeModal(photo, CameraMode::photo); });
    QObject::connect(video, &QPushButton::clicked, video, [video] { closeModal(video, CameraMode::video); });
    col->addWidget(photo);
    col->addWidget(video);
    auto shown = showSheet<CameraMode>(context, box);
    co_return co_await std::move(shown);
}

}  // namespace attach_panel
}  // namespace fenk::ui
