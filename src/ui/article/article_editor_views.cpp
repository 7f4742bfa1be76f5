/*
 * Shows the two kinds of body block in the editor. The text field has no scrolling of its own and
 * instead takes the height of its content, measured again on each document change. The picture
 * draws itself cropped under rounded corners, with a veil while it uploads. Neither knows the
 * draft: the page listens to the field's text signal and gives the picture a callback to run on
 * removal.
 */
#include "ui/article/article_editor_views.h"

#include "media/cached_image.h"
#include "services/i18n.h"
#include "ui/theme/theme_controller.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QToolButton>

namespace fenk::ui::article {
namespace {

constexpr int kEditorDecodeWidth = 1080;
constexpr int kParagraphMinLines = 5;

}  // namespace

ParagraphField::ParagraphField(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName("articleParagraphField");
    setPlaceholderText(i18n::t("articleEditor.bodyPlaceholder"));
    setFrameShape(QFrame::NoFrame);
    // fit() makes the field as tall as its text, so long text is scrolled by the area around it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont f = font();
    f.setPixelSize(17);
    setFont(f);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document(), &QTextDocument::contentsChanged, this, &ParagraphField::fit);
    // The signal fires only on a change, so the empty field needs this first call to get its
    // height.
    fit();
}

// Height is the line count, at least five, times 1.5 line spacings, plus 12. With a spacing of 20,
// two lines give 5 * 30 + 12 = 162 and eight give 252.
void ParagraphField::fit() {
    const QFontMetrics fm(font());
    const qreal line = fm.lineSpacing() * 1.5;
    int lines = 0;
    // Wrapped lines count singly. A block not yet laid out can report none and is taken as one.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    const int h = int(std::max(kParagraphMinLines, lines) * line) + 12;
    // Avoids a needless layout pass while typing within a line.
    if (height() != h) setFixedHeight(h);
}

EditorPicture::EditorPicture(const QString& path, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), image_(media::decodeFileAt(path, kEditorDecodeWidth)) {
    setObjectName("articleEditorPicture");
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    remove_ = new QToolButton(this);
    remove_->setObjectName("articleRemovePicture");
    remove_->setToolTip(i18n::t("articleEditor.removeImage"));
    remove_->setText(QStringLiteral("✕"));
    remove_->setFixedSize(28, 28);
    remove_->setCursor(Qt::PointingHandCursor);
    remove_->setStyleSheet(QStringLiteral("QToolButton{background:rgba(0,0,0,140);color:white;border:none;"
                                          "border-radius:14px;font-size:13px;}"));
    connect(remove_, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
}

void EditorPicture::setUploading(bool uploading) {
    uploading_ = uploading;
    update();
}

// Keeps the picture's proportions within 120 to 360: at width 360, a 1000x500 image gets 180,
// while a 500x2000 one would need 1440 and is cut to 360. An image that didn't decode has no
// proportions and gets 200.
int EditorPicture::heightForWidth(int width) const {
    if (image_.isNull() || image_.width() <= 0) return 200;
    return std::clamp(width * image_.height() / image_.width(), 120, 360);
}

void EditorPicture::resizeEvent(QResizeEvent*) { remove_->move(width() - remove_->width() - 8, 8); }

void EditorPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    QPainterPath clip;
    clip.addRoundedRect(box, 10, 10);
    p.setClipPath(clip);
    p.fillRect(box, TgX::tg(this).fill);
    if (!image_.isNull()) {
        // Cropped to fill.
        const qreal scale = std::max(box.width() / image_.width(), box.height() / image_.height());
        // The larger ratio fills both sides. For a 300x100 box and a 600x600 image the scale is
        // 0.5, so the part shown is 600x200, taken from 200 down.
        const QSizeF shown(box.width() / scale, box.height() / scale);
        p.drawImage(box, image_,
                    QRectF((image_.width() - shown.width()) / 2, (image_.height() - shown.height()) / 2,
                           shown.width(), shown.height()));
    }
    if (uploading_) {
        p.fillRect(box, QColor(0, 0, 0, 115));
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, i18n::t("articleEditor.uploading"));
    }
}

}  // namespace fenk::ui::article

#include "moc_article_editor_views.cpp"
