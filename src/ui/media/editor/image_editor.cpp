/*
 * Runs the image editor: it decodes the input on a worker thread, collects marks from drags and
 * text prompts, and exports the result as a PNG. Marks are stored in picture pixels, so they stay
 * in place when the canvas is resized; scale_ and pictureRect() convert between the two. A drag
 * builds current_, which dragEnd() moves into marks_, and refresh() then brings the buttons and
 * canvas into line. done() and cancel() both end in finished, and closed_ makes sure it is emitted
 * at most once.
 */
#include "ui/media/editor/image_editor.h"

#include <qcoro/qcorofuture.h>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include "im/session/im_async.h"
#include "media/cached_image.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/media/editor/editor_canvas.h"
#include "ui/media/media_icons.h"
#include "ui/media/viewer_route.h"
#include "ui/widgets/common.h"

namespace fenk::ui::media_pages {
namespace {

constexpr QRgb kToolOn = 0xFF52C41A;
constexpr int kDisplayMaxSide = 2048;

struct DecodedPicture {
    QImage picture, display, mosaic;
};

// Runs on a worker thread, so it touches no widget. A failed decode gives a null picture, which
// the caller tests for. The mosaic is made from the full picture because the export uses it too.
DecodedPicture decodeForEditor(const QByteArray& bytes) {
    DecodedPicture out;
    out.picture = fenk::media::decodeLimited(bytes).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.picture.isNull()) return out;
    out.mosaic = pixelate(out.picture);
    // The screen never shows more than this; the export uses the full picture.
    out.display = std::max(out.picture.width(), out.picture.height()) > kDisplayMaxSide
                      ? out.picture.scaled(kDisplayMaxSide, kDisplayMaxSide, Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation)
                      : out.picture;
    return out;
}

QToolButton* editorTextButton(const QString& text, const QString& name, bool filled) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(32);
    b->setStyleSheet(filled ? "QToolButton{background:#07C160;color:white;border:none;border-radius:6px;"
                              "padding:4px 16px;font-size:14px;}QToolButton:disabled{background:#3A6F4E;color:#B0B0B0;}"
                            : "QToolButton{background:transparent;color:white;border:none;padding:4px 12px;"
                              "font-size:14px;}");
    return b;
}

}  // namespace

ImageEditor::ImageEditor(QByteArray bytes, QWidget* parent) : QWidget(parent), bytes_(std::move(bytes)) {
    setObjectName("imageEditor");
    setFocusPolicy(Qt::StrongFocus);
    // A QWidget subclass paints its style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#imageEditor{background:#1E1E1E;} #editorToolbar{background:#2B2B2B;}");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    canvas_ = new EditorCanvas(*this);
    column->addWidget(canvas_, 1);

    auto* toolbar = new QWidget;
    toolbar->setObjectName("editorToolbar");
    toolbar->setAttribute(Qt::WA_StyledBackground);
    auto* bars = new QVBoxLayout(toolbar);
    bars->setContentsMargins(12, 8, 12, 10);
    bars->setSpacing(6);
    colours_ = new ColourRow(*this);
    bars->addWidget(colours_);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* strip = new QWidget;
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(2);
    const struct {
        EditTool tool;
        MediaIcon icon;
        const char* key;
    } toolList[] = {{EditTool::rect, MediaIcon::rect, "rect"},       {EditTool::ellipse, MediaIcon::ellipse, "ellipse"},
                    {EditTool::arrow, MediaIcon::arrow, "arrow"},    {EditTool::pen, MediaIcon::brush, "pen"},
                    {EditTool::text, MediaIcon::title, "text"},      {EditTool::mosaic, MediaIcon::mosaic, "mosaic"}};
    for (const auto& t : toolList) {
        auto* b = mediaButton(t.icon, i18n::t(QString("app.chat.imageEditor.") + t.key), QString("editorTool_") + t.key);
        // refresh() reads these two properties back to find the active tool's button and to
        // recolour its icon.
        b->setProperty("tool", int(t.tool));
        b->setProperty("toolIcon", int(t.icon));
        // Copied for the click handler, since t refers to an array that ends with the constructor.
        const EditTool tool = t.tool;
        connect(b, &QToolButton::clicked, this, [this, tool] { setTool(tool); });
        stripRow->addWidget(b);
        tools_.append(b);
    }
    undo_ = mediaButton(MediaIcon::undo, i18n::t("app.chat.imageEditor.undo"), "editorUndo");
    connect(undo_, &QToolButton::clicked, this, &ImageEditor::undo);
    stripRow->addWidget(undo_);
    auto* scroller = new QScrollArea;
    scroller->setWidget(strip);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setStyleSheet("background:transparent;");
    // Measured after all the buttons are in the strip, as its size hint depends on them. The strip
    // can then scroll sideways in a narrow window but not up and down.
    scroller->setFixedHeight(strip->sizeHint().height());
    row->addWidget(scroller, 1);
    auto* cancelButton = editorTextButton(i18n::t("common.cancel"), "editorCancel", false);
    done_ = editorTextButton(i18n::t("common.done"), "editorDone", true);
    connect(cancelButton, &QToolButton::clicked, this, &ImageEditor::cancel);
    connect(done_, &QToolButton::clicked, this, [this] { im_async::spawn(done()); });
    row->addWidget(cancelButton);
    row->addWidget(done_);
    bars->addLayout(row);
    column->addWidget(toolbar);
    // Has to come after the canvas, colour row and buttons are created, because refresh() uses
    // them all.
    refresh();

    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine frame, whereas captures would be gone with the lambda object after the first
    // suspension. The QPointer tells whether the editor still exists when decoding ends.
    im_async::spawn([](QPointer<ImageEditor> self, QByteArray bytes) -> QCoro::Task<> {
        QFuture<DecodedPicture> decoding = QtConcurrent::run([bytes] { return decodeForEditor(bytes); });
        DecodedPicture decoded = co_await decoding;
        // Closed meanwhile: the bitmaps go with this frame.
        if (!self || self->closed_ || decoded.picture.isNull()) co_return;
        self->picture_ = std::move(decoded.picture);
        self->display_ = std::move(decoded.display);
        self->mosaic_ = std::move(decoded.mosaic);
        self->refresh();
    }(QPointer<ImageEditor>(this), bytes_));
}

ImageEditor::~ImageEditor() = default;

// Leaves 16 pixels free on each side and enlarges at most twice. An area of 1032 by 632 and a
// picture of 2000 by 1000 give min(0.5, 0.6, 2) = 0.5; a 100 by 100 picture there gives 2.
double ImageEditor::fitScale(QSize area, QSize picture) {
    if (picture.isEmpty()) return 1;
    return std::min({(area.width() - 32.0) / picture.width(), (area.height() - 32.0) / picture.height(), 2.0});
}

// Centres the scaled picture. In the 1032 by 632 canvas at scale 0.5, a 2000 by 1000 picture is
// shown 1000 by 500 at (16, 66).
QRectF ImageEditor::pictureRect() const {
    const QSizeF shown = QSizeF(picture_.size()) * scale_;
    return {QPointF((canvas_->width() - shown.width()) / 2, (canvas_->height() - shown.height()) / 2), shown};
}

// Undoes the offset, then the scale: with that layout, canvas point (516, 316) becomes (500, 250)
// / 0.5 = (1000, 500), the picture's centre.
QPointF ImageEditor::toPicture(QPointF canvasPos) const {
    return (canvasPos - pictureRect().topLeft()) / scale_;
}

// Derives the whole look from the state, so each method that changes the tool, colour, marks or
// busy_ calls it rather than updating single widgets.
void ImageEditor::refresh() {
    if (ready()) scale_ = fitScale(canvas_->size(), picture_.size());
    // Hiding the row gives its height to the canvas, whose resizeEvent then fits the scale again.
    colours_->setVisible(tool_ != EditTool::mosaic);
    for (QToolButton* b : tools_) {
        const bool on = EditTool(b->property("tool").toInt()) == tool_;
        b->setIcon(mediaIcon(MediaIcon(b->property("toolIcon").toInt()), on ? QColor::fromRgba(kToolOn) : QColor(255, 255, 255, 217)));
    }
    undo_->setEnabled(!marks_.isEmpty());
    done_->setEnabled(!busy_);
    canvas_->setCursor(tool_ == EditTool::text ? Qt::IBeamCursor : Qt::CrossCursor);
    canvas_->update();
    colours_->update();
    emit changed();
}

void ImageEditor::setTool(EditTool tool) {
    tool_ = tool;
    refresh();
}

void ImageEditor::setColour(QRgb colour) {
    colour_ = colour;
    refresh();
}

void ImageEditor::undo() {
    // A mark still being drawn is in current_, not in marks_, so undo leaves it alone.
    if (marks_.isEmpty()) return;
    marks_.removeLast();
    refresh();
}

void ImageEditor::dragStart(QPointF canvasPos) {
    if (!ready() || tool_ == EditTool::text) return;
    const QPointF at = toPicture(canvasPos);
    if (tool_ == EditTool::pen || tool_ == EditTool::mosaic) {
        // Dividing by scale_ gives a width in picture pixels that looks the same on screen at any
        // fit: at scale 0.5 the stored width is twice the screen width.
        const double width = (tool_ == EditTool::mosaic ? kMosaicScreenPx : kStrokeScreenPx) / scale_;
        current_ = PathMark{tool_, colour_, width, {at}};
    } else {
        // Start and end are the same point until the first move.
        current_ = ShapeMark{tool_, colour_, kStrokeScreenPx / scale_, at, at};
    }
    refresh();
}

void ImageEditor::dragMove(QPointF canvasPos) {
    if (!current_) return;
    const QPointF at = toPicture(canvasPos);
    // Marks are values: each step makes a new one.
    if (auto* path = std::get_if<PathMark>(&*current_)) {
        PathMark next = *path;
        next.points.append(at);
        current_ = std::move(next);
    } else if (auto* shape = std::get_if<ShapeMark>(&*current_)) {
        ShapeMark next = *shape;
        next.end = at;
        current_ = next;
    }
    // A repaint is enough here: the buttons depend on marks_, which doesn't change before
    // dragEnd().
    canvas_->update();
}

void ImageEditor::dragEnd() {
    if (!current_) return;
    if (const auto* shape = std::get_if<ShapeMark>(&*current_)) {
        // shapeKept() decides whether a shape stays, given the scale it was drawn at. Paths skip
        // this test, so a click with the pen or mosaic leaves a one-point mark.
        if (shapeKept(*shape, scale_)) marks_.append(*current_);
    } else {
        marks_.append(*current_);
    }
    current_.reset();
    refresh();
}

void ImageEditor::addTextAt(QPointF canvasPos, const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !ready()) return;
    marks_.append(TextMark{toPicture(canvasPos), trimmed, colour_, kTextScreenPx / scale_});
    refresh();
}

QCoro::Task<> ImageEditor::askText(QPointF canvasPos) {
    Alive alive(this);
    auto asking = common::prompt(this, i18n::t("app.chat.imageEditor.addText"), 200,
                                 {.hint = i18n::t("app.chat.imageEditor.textHint")});
    const std::optional<QString> text = co_await std::move(asking);
    // The editor may have gone while the dialog was open, so alive is tested before any member is
    // used. No text means the prompt gave no answer.
    if (!alive || !text) co_return;
    addTextAt(canvasPos, *text);
    // Takes the keyboard back from the dialog so that undo, Enter and Escape reach keyPressEvent()
    // again.
    setFocus();
}

QCoro::Task<> ImageEditor::done() {
    if (!ready() || busy_ || closed_) co_return;
    if (marks_.isEmpty()) {
        // Set before the signal, because a handler may close the editor; no member is used after
        // the emit.
        closed_ = true;
        emit finished(bytes_);
        co_return;
    }
    busy_ = true;
    refresh();
    QPointer<ImageEditor> self(this);
    QFuture<QByteArray> exporting =
        QtConcurrent::run([picture = picture_, mosaic = mosaic_, marks = marks_] { return exportPng(picture, mosaic, marks); });
    QByteArray png = co_await exporting;
    // cancel() is still possible during the export. It has then emitted finished already, and the
    // PNG is dropped.
    if (!self || closed_) co_return;
    busy_ = false;
    closed_ = true;
    emit finished(std::move(png));
}

void ImageEditor::cancel() {
    if (closed_) return;
    closed_ = true;
    emit finished(std::nullopt);
}

void ImageEditor::keyPressEvent(QKeyEvent* e) {
    const bool undoKey = e->key() == Qt::Key_Z && (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (undoKey) {
        undo();
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        im_async::spawn(done());
    } else if (e->key() == Qt::Key_Escape) {
        cancel();
    } else {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

QCoro::Task<std::optional<QByteArray>> editImage(const QWidget* context, QByteArray bytes) {
    // Shared between the signal handler and this coroutine. It starts empty, so a scene that ends
    // without finished counts as cancelled.
    auto result = std::make_shared<std::optional<QByteArray>>();
    auto* editor = new ImageEditor(std::move(bytes));
    QObject::connect(editor, &ImageEditor::finished, editor, [editor, result](std::optional<QByteArray> r) {
        *result = std::move(r);
        // Called after the result is stored, since the coroutine below reads it once the scene's
        // task ends.
        closeViewer(editor);
    });
    auto showing = showViewerScene(context, editor, QColor(0xFF1E1E1E));
    co_await std::move(showing);
    co_return std::move(*result);
}

}  // namespace fenk::ui::media_pages

#include "moc_image_editor.cpp"
