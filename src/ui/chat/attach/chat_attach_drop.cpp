// Pictures and files that reach the chat without the attach tools: pasted
// (in the composer or anywhere on the screen), dropped from the desktop, or
// captured as a region screenshot.
#include "ui/chat/attach/chat_attach.h"
#include "ui/chat/chat_page.h"
#include "ui/chat/menu/chat_menu.h"

#include "desktop/desktop_bridge.h"
#include "desktop/screenshot.h"
#include "media/temp_path.h"
#include "services/i18n.h"
#include "ui/chat/burn/chat_burn.h"
#include "ui/chat/frame/chat_frame.h"
#include "ui/composer/attach/drop_files.h"
#include "ui/composer/attach/send_items.h"
#include "ui/composer/composer.h"
#include "ui/composer/composer_field.h"
#include "ui/composer/desktop_toolbar.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace fenk::ui::chat::attach {

// Covers the body while files are dragged over it; lets the pointer through.
class DropHintOverlay : public QWidget {
public:
    // Starts hidden; _setDragging gives it its text and box before showing it.
    explicit DropHintOverlay(QWidget* parent) : QWidget(parent) {
        setObjectName("chatDropOverlay");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    QString text;
protected:
    void paintEvent(QPaintEvent*) override {
        const Tg& tg = TgX::tg(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = tg.bg;
        fill.setAlphaF(0.88);
        p.setBrush(fill);
        p.setPen(QPen(tg.accent, 2, Qt::DashLine));
        // The frame sits 12 px inside the overlay and the text 32 px, so on a 400x300 overlay the
        // frame is 376x276 and the text wraps within 336x236.
        p.drawRoundedRect(QRectF(rect()).adjusted(12, 12, -12, -12), 16, 16);
        p.setPen(tg.textMain);
        p.setFont(uiFont(18, 600));
        p.drawText(rect().adjusted(32, 32, -32, -32), Qt::AlignCenter | Qt::TextWordWrap, text);
    }
};

namespace {

// Drag and drop on the chat body, and Ctrl+V outside a text field.
class ChatAttachFilter : public QObject {
public:
    // Child of the ChatAttach, so the filter goes with it and attach_ stays valid for as long as
    // events arrive.
    ChatAttachFilter(ChatAttach* attach, QWidget* page) : QObject(attach), attach_(attach), page_(page) {}
protected:
    // Sees the events of the whole application, as install() also puts it on qApp. Drag cases
    // therefore first check that the target is the page itself, while key cases take any receiver
    // and leave the checks to ChatAttach. Returning true ends the event's delivery.
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::DragEnter: {
            if (watched != page_) return false;
            auto* d = static_cast<QDragEnterEvent*>(e);
            // A drag without URLs, such as selected text, is not taken and shows no hint.
            if (!d->mimeData()->hasUrls()) return false;
            d->acceptProposedAction();
            dragging(true);
            return true;
        }
        case QEvent::DragMove:
            if (watched != page_) return false;
            static_cast<QDragMoveEvent*>(e)->acceptProposedAction();
            return true;
        case QEvent::DragLeave:
            if (watched != page_) return false;
            dragging(false);
            return true;
        case QEvent::Drop: {
            if (watched != page_) return false;
            auto* d = static_cast<QDropEvent*>(e);
            // A drop is not followed by a DragLeave, so the hint has to go here, and before
            // _onDrop, which may return early.
            dragging(false);
            QStringList paths;
            for (const QUrl& u : d->mimeData()->urls())
                if (u.isLocalFile()) paths << u.toLocalFile();
            d->acceptProposedAction();
            attach_->_onDrop(paths);
            return true;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(e);
            if (key->key() == Qt::Key_Print) {
                // One key event reaches this filter once per widget it
                // propagates through; report it once.
                if (key == lastPrint_ && key->timestamp() == lastPrintAt_ && key->type() == lastPrintType_)
                    return false;
                // Kept only to compare addresses, never dereferenced: the event is gone once its
                // delivery ends. Timestamp and type are compared too, since a later event can
                // reuse the address.
                lastPrint_ = key;
                lastPrintAt_ = key->timestamp();
                lastPrintType_ = key->type();
                return attach_->_printScreenKey(key);
            }
            // Only a press can paste; releases of other keys pass on untouched.
            return e->type() == QEvent::KeyPress && attach_->_pasteKey(key);
        }
        default:
            return false;
        }
    }
private:
    void dragging(bool on);
    ChatAttach* attach_;
    QWidget* page_;
    const QKeyEvent* lastPrint_ = nullptr;
    quint64 lastPrintAt_ = 0;
    QEvent::Type lastPrintType_ = QEvent::None;
};

// True when the focused widget takes typed text, so Ctrl+V belongs to it. Read-only text widgets
// don't count, which lets a paste over selectable text still reach the chat.
bool editableFocus() {
    QWidget* w = QApplication::focusWidget();
    if (!w) return false;
    if (auto* line = qobject_cast<QLineEdit*>(w)) return !line->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (auto* rich = qobject_cast<QTextEdit*>(w)) return !rich->isReadOnly();
    return qobject_cast<QAbstractSpinBox*>(w) != nullptr;
}

}  // namespace

void ChatAttachFilter::dragging(bool on) {
    attach_->_setDragging(on);
}

// The page is the QObject parent and deletes this object; page_ can be a plain reference because
// of that.
ChatAttach::ChatAttach(ChatPage& page) : QObject(&page), page_(page) {
    page.addFeature(this);
}

ChatAttach::~ChatAttach() = default;

// Call once, before any drag can arrive: _setDragging uses the overlay made here without a null
// check.
void ChatAttach::install() {
    page_.setAcceptDrops(true);
    // Files dropped on the text field go to the chat, not into the text as links.
    page_.composer()->field()->setAcceptDrops(false);
    auto* filter = new ChatAttachFilter(this, &page_);
    page_.installEventFilter(filter);
    // Key events go to the focused widget, which need not be the page, so a filter on the page
    // alone would miss them.
    qApp->installEventFilter(filter);
    dropOverlay_ = new DropHintOverlay(&page_);
    // The callback holds a bare this and the destructor does not unregister it, so closing() must
    // run before this object dies.
    screenshotTarget_ = screenshot::screenshotTargets().add([this](const QByteArray& png) { _pasteImage(png); });
}

// Zero stands for "not registered", so a second call does nothing.
void ChatAttach::closing() {
    if (screenshotTarget_) screenshot::screenshotTargets().remove(screenshotTarget_);
    screenshotTarget_ = 0;
}

// Repeating the current state returns at once. A change refreshes the text and box before
// switching visibility, so the hint follows the layout as it is when the drag enters. In a chat
// that can't be written to, the reason replaces the invitation to drop.
void ChatAttach::_setDragging(bool on) {
    if (dragging_ == on) return;
    dragging_ = on;
    DropHintOverlay* overlay = dropOverlay_;
    const auto reason = page_.disabledReason();
    overlay->text = reason ? *reason : i18n::t("chat.dropToSend");
    // The body: banners, pins, the list and the composer, not the header.
    QWidget* banners = page_.bannerSlot();
    QWidget* pinBar = page_.pinBarSlot();
    // The topmost visible part sets the upper edge: banners, else the pin bar, else the message
    // area.
    QWidget* first = banners->isVisible() ? banners : pinBar->isVisible() ? pinBar : page_.messageArea();
    const int top = first->mapTo(&page_, QPoint(0, 0)).y();
    QWidget* composerArea = page_.composerSlot();
    // Edges are mapped into page coordinates, since the overlay is the page's child. With a top of
    // 56 and a composer ending at 700 the overlay is 644 px high; the max() keeps the height from
    // going negative.
    const int bottom = composerArea->mapTo(&page_, QPoint(0, composerArea->height())).y();
    overlay->setGeometry(QRect(0, top, page_.width(), std::max(0, bottom - top)));
    overlay->setVisible(dragging_);
    overlay->raise();
}

// Shared end of the composer's paste, Ctrl+V on the screen and both kinds of screenshot delivery.
// The bytes go to a temporary PNG file because the preview works on paths. A disabled chat drops
// the picture without a word, unlike _onDrop, which says why.
void ChatAttach::_pasteImage(const QByteArray& png) {
    if (page_.disabledReason()) return;
    const QString path = media::tempPath(QStringLiteral("png"));
    QFile f(path);
    // A failed open or a short write ends here, so no truncated picture reaches the preview.
    if (!f.open(QIODevice::WriteOnly) || f.write(png) != png.size()) return;
    // Closed before the preview starts, so that buffered bytes are in the file when it is read.
    f.close();
    if (!isOpen(&page_)) return;
    launch(&page_, _preview({SendItem{path, SendKind::image, {}, 0}}));
}

// Takes desktop drops, the composer's dropped files and files pasted with Ctrl+V. The checks run
// before the paths are looked at, and only the disabled chat gives a reason.
void ChatAttach::_onDrop(const QStringList& paths) {
    // Picking messages is no time to send: the files are left alone.
    if (page_.frame() && page_.frame()->menu() && page_.frame()->menu()->selecting()) return;
    if (!page_.onTop()) return;
    if (const auto reason = page_.disabledReason()) {
        page_.say(*reason);
        return;
    }
    if (page_.notReady()) return;
    const drop_files::Dropped kept = drop_files::droppedFiles(paths);
    // At most one notice is shown, the count before the folders, and the files that were kept
    // still go on to the preview.
    if (kept.tooMany)
        page_.say(i18n::t("chat.dropTooMany", {{"n", QString::number(drop_files::kMaxDropped)}}));
    else if (kept.hadFolders)
        page_.say(i18n::t("chat.dropFolder"));
    QList<SendItem> items;
    for (const QString& p : kept.paths) {
        const auto kind = drop_files::dropKind(p);
        const SendKind as = kind == drop_files::DropKind::image   ? SendKind::image
                            : kind == drop_files::DropKind::video ? SendKind::video
                                                                  : SendKind::file;
        // The size is looked up for plain files only; pictures and videos carry 0.
        items << SendItem{p, as, drop_files::lastSegment(p), as == SendKind::file ? _sizeOf(p) : 0};
    }
    if (items.isEmpty()) return;
    launch(&page_, _preview(items));
}

// The hide preference is loaded before it is read for the capture. No picture, or an empty one,
// leads to the explanation about screen access; otherwise the result takes the same way as a
// pasted image.
QCoro::Task<> ChatAttach::_screenshot() {
    desktop_toolbar::loadScreenshotHide();
    // Must exist before the first co_await: the chat can close during the capture, and page_ and
    // this may not be touched after that.
    Alive alive(&page_);
    auto capturing = screenshot::captureScreen(desktop_toolbar::screenshotHidesWindow().get());
    const std::optional<QByteArray> png = co_await std::move(capturing);
    if (!alive) co_return;
    if (!png || png->isEmpty()) {
        auto explaining = screenshot::explainScreenAccess(QPointer<QObject>(&page_));
        co_await std::move(explaining);
        co_return;
    }
    _pasteImage(*png);
}

// Auto-repeat is skipped, so holding the key reports nothing more. The result is false on every
// path, which leaves the key to whoever else wants it.
bool ChatAttach::_printScreenKey(const QKeyEvent* e) {
    if (e->key() != Qt::Key_Print || e->isAutoRepeat()) return false;
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
    // The screenshot notice throttles itself, so a press and its release are one.
    if (page_.frame() && page_.frame()->burn()) page_.frame()->burn()->_onShot();
    return false;
}

// Decides whether a Ctrl+V seen anywhere in the application is meant for this chat, and returns
// true only when it starts a paste. Every refusal returns false, so the key goes on to its normal
// receiver.
bool ChatAttach::_pasteKey(QKeyEvent* e) {
    if (e->key() != Qt::Key_V || e->isAutoRepeat()) return false;
    // Masked to these four, so a keypad flag doesn't matter, while Ctrl+Shift+V or Ctrl+Alt+V is
    // refused.
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (mods != Qt::ControlModifier) return false;
    const auto& targets = screenshot::screenshotTargets().entries;
    // With several chats registered, only the one added last answers, so one key press doesn't
    // paste into two of them. After closing() the id is 0 and no longer matches.
    if (targets.empty() || targets.back().first != screenshotTarget_) return false;
    if (!page_.onTop() || !page_.isVisible() || !page_.window()->isActiveWindow()) return false;
    // A dialog over the chat takes its own keys.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (ModalRoute::of(w)) return false;
    // Focus in another part of the window, such as a search field beside the chat, keeps the key
    // there. No focus at all is accepted.
    if (QWidget* focus = QApplication::focusWidget(); focus && !page_.isAncestorOf(focus) && focus != &page_)
        return false;
    if (editableFocus()) return false;
    // The lambda captures nothing and gets its pointers as parameters, which the coroutine frame
    // copies. Captures would live in the temporary closure, which is gone when the coroutine
    // resumes.
    launch(&page_, [](ChatAttach* self, ChatPage* page) -> QCoro::Task<> {
        Alive alive(page);
        QStringList files;
        try {
            auto asking = DesktopBridge::clipboardFiles();
            // Files are asked for first, then an image, then text, and the first that isn't empty
            // wins. A throw counts as empty, so the next kind is tried.
            files = co_await std::move(asking);
        } catch (...) {
        }
        if (!alive) co_return;
        if (!files.isEmpty()) {
            self->_onDrop(files);
            co_return;
        }
        std::optional<QByteArray> png;
        try {
            auto asking = DesktopBridge::clipboardImage();
            png = co_await std::move(asking);
        } catch (...) {
        }
        if (!alive) co_return;
        if (png && !png->isEmpty()) {
            self->_pasteImage(*png);
            co_return;
        }
        const QString text = QApplication::clipboard()->text();
        if (text.isEmpty()) co_return;
        // Text is added at the end of the draft, not at the cursor: "see " plus a clipboard of
        // "this" gives "see this".
        page->composer()->setText(page->composer()->text() + text);
    }(this, &page_));
    return true;
}

}  // namespace fenk::ui::chat::attach
