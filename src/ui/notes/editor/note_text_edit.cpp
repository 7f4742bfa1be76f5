#include "ui/notes/editor/note_text_edit.h"

#include "notes/delta/delta_algebra.h"
#include "notes/delta/note_document.h"
#include "notes/edit/local_edit.h"
#include "ui/notes/editor/note_embeds.h"
#include "ui/notes/editor/note_text_doc.h"
#include "desktop/open_outside.h"
#include "util/json_safe.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

namespace fenk::ui::notes {

namespace {

constexpr int kSideMargin = 16;

// The position just after the last place a change touched.
qint64 lastChangeIndex(const Delta& change) {
    qint64 index = 0, last = 0;
    for (const auto& op : change.ops()) {
        if (op.isInsert()) {
            index += op.length();
            last = index;
        } else if (op.isRetain()) {
            index += op.count;
            if (!op.attributes.is_null()) last = index;
        } else {
            last = index;
        }
    }
    return last;
}

// The block at a height of the viewport (the last one below the text).
QTextBlock blockAtY(const QTextEdit& edit, int viewportY) {
    // Blocks lie top to bottom: a binary search by block number. (A hit test
    // of a point between two lines, as under a heading's top margin, walks
    // every line below it.)
    const qreal y = viewportY + edit.verticalScrollBar()->value();
    const QTextDocument* doc = edit.document();
    const QAbstractTextDocumentLayout* layout = doc->documentLayout();
    int lo = 0, hi = doc->blockCount() - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (layout->blockBoundingRect(doc->findBlockByNumber(mid)).bottom() <= y) lo = mid + 1;
        else hi = mid;
    }
    return doc->findBlockByNumber(lo);
}

}  // namespace

int userColorIndex(const QString& userID) {
    quint32 h = 5381;
    for (const QChar c : userID) h = (h * 33u) ^ quint32(c.unicode());
    return int(h % 8u);
}

QColor userColor(const QString& userID) {
    static const char* palette[] = {"#e5484d", "#0b8a6c", "#3e63dd", "#d6409f",
                                    "#c26a00", "#8e4ec6", "#0e7fa6", "#5b7a1f"};
    return QColor(palette[userColorIndex(userID)]);
}

NoteTextEdit::NoteTextEdit(QWidget* parent) : QTextEdit(parent) {
    setObjectName("note-body");
    setAcceptRichText(false);
    document()->setUndoRedoEnabled(false);
    document()->setDocumentMargin(0);
    setViewportMargins(kSideMargin, 12, kSideMargin, 48);
    installEmbeds(*document());
    followLineDirections(*document());
    shadow_ = fenk::notes::emptyDocument();
    now_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
    connect(document(), &QTextDocument::contentsChange, this, &NoteTextEdit::onContentsChange);
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        const auto sel = selectionRange();
        if (sel == lastSel_) return;
        lastSel_ = sel;
        // Qt repaints the old and new caret and selection; nothing drawn over
        // the text follows this user's own caret.
        emit selectionMoved(sel);
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

void NoteTextEdit::setContent(const Delta& doc, bool keepSelection) {
    const auto sel = keepSelection ? selectionRange() : std::nullopt;
    ++generation_;
    quiet_ = true;
    loadDocument(*document(), doc);
    quiet_ = false;
    shadow_ = readDocument(*document());
    history_.clear();
    if (sel) selectRange(sel->index, sel->length);
    emit historyChanged();
    viewport()->update();
}

void NoteTextEdit::onContentsChange(int pos, int removed, int added) {
    if (quiet_) return;
    QTextDocument& doc = *document();
    const qint64 docLen = doc.characterCount();
    const qint64 oldLen = shadow_.length();
    const qint64 grow = docLen - oldLen;
    // Whole lines around the reported range: a line's looks sit on its break.
    const QTextBlock first = doc.findBlock(pos);
    const QTextBlock last = doc.findBlock(std::max(pos, pos + added - 1));
    qint64 start = first.isValid() ? first.position() : 0;
    qint64 endNew = last.isValid() ? last.position() + last.length() : docLen;
    endNew = std::min(endNew, docLen);
    const qint64 endOld = endNew - grow;
    Delta change;
    if (start < 0 || endOld < start || endOld > oldLen || removed < 0) {
        change = diffDocuments(shadow_, readDocument(doc));
    } else {
        const Delta diff = diffDocuments(fenk::notes::slice(shadow_, start, endOld), readRange(doc, start, endNew));
        if (diff.empty()) return;
        change.retain(start);
        for (const auto& op : diff.ops()) change.push(op);
        change.chop();
    }
    if (change.empty()) return;
    takeLocal(change, true);
}

void NoteTextEdit::takeLocal(const Delta& change, bool typed) {
    fenk::notes::recordLocalEdit(shadow_, history_, change, now_());
    emit localChange(change, typed);
    emit historyChanged();
    // Typing leaves Qt's layout to repaint the lines it changed or moved, and
    // the marks drawn over them with them; a whole-view repaint per key would
    // paint the view twice in a frame. The page's own changes may renumber
    // lists without moving them.
    if (!typed) viewport()->update();
}

bool NoteTextEdit::applyRemote(const Delta& change) {
    if (change.baseLength() > shadow_.length()) return false;
    QTextCursor c = textCursor();
    const qint64 anchor = fenk::notes::transformPosition(change, c.anchor(), false);
    const qint64 position = fenk::notes::transformPosition(change, c.position(), false);
    quiet_ = true;
    const bool ok = applyChange(*document(), change);
    quiet_ = false;
    if (!ok) return false;
    if (!fenk::notes::applyLocally(shadow_, change)) shadow_ = fenk::notes::compose(shadow_, change);
    history_.transform(change);
    const qint64 top = std::max<qint64>(0, shadow_.length() - 1);
    c.setPosition(int(std::clamp<qint64>(anchor, 0, top)));
    c.setPosition(int(std::clamp<qint64>(position, 0, top)), QTextCursor::KeepAnchor);
    setTextCursor(c);
    emit historyChanged();
    viewport()->update();
    return true;
}

bool NoteTextEdit::applyLocal(const Delta& change) {
    if (change.empty()) return true;
    if (change.baseLength() > shadow_.length()) return false;
    quiet_ = true;
    const bool ok = applyChange(*document(), change);
    quiet_ = false;
    if (!ok) return false;
    takeLocal(change, false);
    return true;
}

void NoteTextEdit::undo() {
    if (isReadOnly()) return;
    auto change = history_.undo();
    if (!change) return;
    quiet_ = true;
    applyChange(*document(), *change);
    quiet_ = false;
    if (!fenk::notes::applyLocally(shadow_, *change)) shadow_ = fenk::notes::compose(shadow_, *change);
    selectRange(lastChangeIndex(*change), 0);
    emit localChange(*change, false);
    emit historyChanged();
}

void NoteTextEdit::redo() {
    if (isReadOnly()) return;
    auto change = history_.redo();
    if (!change) return;
    quiet_ = true;
    applyChange(*document(), *change);
    quiet_ = false;
    if (!fenk::notes::applyLocally(shadow_, *change)) shadow_ = fenk::notes::compose(shadow_, *change);
    selectRange(lastChangeIndex(*change), 0);
    emit localChange(*change, false);
    emit historyChanged();
}

std::optional<NoteSel> NoteTextEdit::selectionRange() const {
    const QTextCursor c = textCursor();
    if (c.isNull()) return std::nullopt;
    return NoteSel{c.selectionStart(), c.selectionEnd() - c.selectionStart()};
}

void NoteTextEdit::selectRange(qint64 index, qint64 length) {
    const qint64 top = std::max<qint64>(0, documentLength() - 1);
    QTextCursor c(document());
    c.setPosition(int(std::clamp<qint64>(index, 0, top)));
    c.setPosition(int(std::clamp<qint64>(index + length, 0, top)), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

Json NoteTextEdit::selectionStyle() const {
    const QTextCursor c = textCursor();
    Json style = attrsOf(c.charFormat());
    if (!style.is_object()) style = Json::object();
    const Json line = attrsOf(c.block().blockFormat());
    if (line.is_object())
        for (auto it = line.begin(); it != line.end(); ++it) style[it.key()] = it.value();
    return style;
}

void NoteTextEdit::formatText(const Json& attrs) {
    if (isReadOnly()) return;
    const auto sel = selectionRange();
    if (!sel) return;
    if (sel->length == 0) {
        Json merged = attrsOf(textCursor().charFormat());
        if (!merged.is_object()) merged = Json::object();
        for (auto it = attrs.begin(); it != attrs.end(); ++it) {
            if (it.value().is_null()) merged.erase(it.key());
            else merged[it.key()] = it.value();
        }
        setCurrentCharFormat(charFormatFor(merged.empty() ? Json() : merged, attrsOf(textCursor().blockFormat())));
        return;
    }
    Delta change;
    change.retain(sel->index);
    change.retain(sel->length, attrs);
    const QTextCursor before = textCursor();
    applyLocal(change);
    setTextCursor(before);
}

void NoteTextEdit::formatLines(const Json& attrs) {
    if (isReadOnly()) return;
    const auto sel = selectionRange();
    if (!sel) return;
    Delta change;
    qint64 at = 0;
    const QTextBlock last = document()->findBlock(int(sel->index + sel->length));
    for (QTextBlock b = document()->findBlock(int(sel->index)); b.isValid(); b = b.next()) {
        const qint64 sep = b.position() + b.length() - 1;
        change.retain(sep - at);
        change.retain(1, attrs);
        at = sep + 1;
        if (b == last) break;
    }
    const QTextCursor before = textCursor();
    applyLocal(change);
    setTextCursor(before);
}

void NoteTextEdit::insertEmbed(const Json& embed) {
    if (isReadOnly()) return;
    const auto sel = selectionRange();
    const qint64 index = sel ? sel->index : std::max<qint64>(0, documentLength() - 1);
    Delta change;
    change.retain(index);
    if (sel && sel->length > 0) change.remove(sel->length);
    change.insertEmbed(embed);
    applyLocal(change);
    selectRange(index + 1, 0);
}

void NoteTextEdit::setRemoteUsers(QList<LiveUser> users) {
    users_ = std::move(users);
    viewport()->update();
}

void NoteTextEdit::setHighlights(QList<NoteSel> ranges) {
    highlights_ = std::move(ranges);
    viewport()->update();
}

void NoteTextEdit::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Undo) {
        undo();
        return;
    }
    if (event == QKeySequence::Redo || (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier)) {
        redo();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

QString NoteTextEdit::linkAt(const QPoint& point) const {
    // A cursor's format is that of the character before it: try the
    // character under the point, then the one before.
    const QTextCursor at = cursorForPosition(point);
    QTextCursor after = at;
    after.movePosition(QTextCursor::NextCharacter);
    for (const QTextCursor& c : {after, at}) {
        const std::string link = jsafe::text(attrsOf(c.charFormat()), "link");
        if (!link.empty()) return QString::fromStdString(link);
    }
    return {};
}

Json NoteTextEdit::embedAt(qint64 position) const {
    if (position < 0 || position >= documentLength() - 1) return {};
    QTextCursor c(document());
    c.setPosition(int(position + 1));  // a cursor's format is the character's before it
    const QTextCharFormat format = c.charFormat();
    if (format.objectType() != kEmbedObjectType) return {};
    Json embed = Json::parse(format.property(kEmbedProperty).toString().toStdString(), nullptr, false);
    return embed.is_object() && embed.size() == 1 ? embed : Json();
}

qint64 NoteTextEdit::embedUnder(const QPoint& point) const {
    const QPointF inDocument(point.x() + horizontalScrollBar()->value(), point.y() + verticalScrollBar()->value());
    const int at = document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
    if (at < 0) return -1;
    // The hit may name the object or the position just after it.
    for (const qint64 p : {qint64(at), qint64(at) - 1}) {
        if (embedAt(p).is_null()) continue;
        const QRect box = caretRect(p).united(caretRect(p + 1));
        if (point.y() >= box.top() && point.y() <= box.bottom()) return p;
    }
    return -1;
}

void NoteTextEdit::mousePressEvent(QMouseEvent* event) {
    // Pictures open in the viewer and tables in their editor (the opener
    // decides what a read-only note allows).
    if (event->button() == Qt::LeftButton && embedOpener) {
        if (const qint64 at = embedUnder(event->pos()); at >= 0) {
            const Json embed = embedAt(at);
            if (embed.contains("image") || embed.contains("table")) {
                embedOpener(at, embed);
                return;
            }
        }
    }
    // A link opens on a click while reading, or a Ctrl+click while editing;
    // only web links leave the app.
    if (event->button() == Qt::LeftButton && (isReadOnly() || (event->modifiers() & Qt::ControlModifier))) {
        const QString link = linkAt(event->pos());
        if (!link.isEmpty()) {
            if (linkOpener) linkOpener(link);
            else outside::openWebLink(link);
            return;
        }
    }
    // A click left of a to-do line's text ticks or clears it.
    if (!isReadOnly() && event->button() == Qt::LeftButton) {
        const QTextCursor at = cursorForPosition(event->pos());
        const QTextBlock block = at.block();
        const std::string list = jsafe::text(attrsOf(block.blockFormat()), "list");
        const QRect textStart = cursorRect(QTextCursor(block));
        if ((list == "checked" || list == "unchecked") && event->pos().x() < textStart.left() &&
            event->pos().y() >= textStart.top() && event->pos().y() <= textStart.bottom()) {
            Delta change;
            change.retain(block.position() + block.length() - 1);
            change.retain(1, Json{{"list", list == "checked" ? "unchecked" : "checked"}});
            applyLocal(change);
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

bool NoteTextEdit::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText() || source->hasImage() || source->hasUrls() || source->hasHtml();
}

void NoteTextEdit::insertFromMimeData(const QMimeData* source) {
    if (mediaHook && mediaHook(source, std::nullopt)) return;
    // Pasted text takes the looks of where it lands; formats from elsewhere are not ours.
    if (source->hasText()) textCursor().insertText(fenk::notes::normalizedLineBreaks(source->text()));
}

void NoteTextEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && !isReadOnly()) emit dropHint(true);
    QTextEdit::dragEnterEvent(event);
}

void NoteTextEdit::dragLeaveEvent(QDragLeaveEvent* event) {
    emit dropHint(false);
    QTextEdit::dragLeaveEvent(event);
}

void NoteTextEdit::dropEvent(QDropEvent* event) {
    emit dropHint(false);
    const qint64 at = cursorForPosition(event->position().toPoint()).position();
    if (!isReadOnly() && event->mimeData()->hasUrls() && mediaHook && mediaHook(event->mimeData(), at)) {
        event->acceptProposedAction();
        return;
    }
    QTextEdit::dropEvent(event);
}

QRect NoteTextEdit::caretRect(qint64 pos) const {
    // Qt's count matches the record's position for position, and is kept, not counted.
    QTextCursor c(document());
    c.setPosition(int(std::clamp<qint64>(pos, 0, std::max<qint64>(0, document()->characterCount() - 1))));
    return cursorRect(c);
}

QList<QRect> NoteTextEdit::rangeRects(qint64 a, qint64 b) const {
    const qint64 top = std::max<qint64>(0, document()->characterCount() - 1);
    a = std::clamp<qint64>(a, 0, top);
    b = std::clamp<qint64>(b, 0, top);
    if (a >= b) return {};
    const QRect ra = caretRect(a), rb = caretRect(b);
    const int w = viewport()->width();
    if (std::abs(ra.top() - rb.top()) < 2) return {QRect(QPoint(ra.left(), ra.top()), QPoint(rb.left(), ra.bottom()))};
    QList<QRect> out{QRect(QPoint(ra.left(), ra.top()), QPoint(w, ra.bottom()))};
    if (rb.top() > ra.bottom()) out.append(QRect(QPoint(0, ra.bottom()), QPoint(w, rb.top())));
    out.append(QRect(QPoint(0, rb.top()), QPoint(rb.left(), rb.bottom())));
    return out;
}

void NoteTextEdit::paintEvent(QPaintEvent* event) {
    keepGlyphsInView();
    QTextEdit::paintEvent(event);
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    paintOverlay(p, event->rect());
}

void NoteTextEdit::keepGlyphsInView() {
    // Qt shapes a line's text on every draw and frees the glyphs after it, so
    // each repaint of the view would shape every line in it again. The lines in
    // view keep theirs (a line is shaped anew whenever it is laid out again);
    // those that leave the view give theirs back.
    QTextDocument& doc = *document();
    const QTextBlock first = blockAtY(*this, 0);
    const QTextBlock last = blockAtY(*this, viewport()->height());
    const int firstNumber = first.blockNumber(), lastNumber = last.blockNumber();
    if (!glyphsFrom_.isNull() && glyphsFrom_.document() == &doc) {
        // A draw of none of a layout's lines (the clip lies far above them) frees what it holds.
        static QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        const QRectF nowhere(0, -1e6, 1, 1);
        std::optional<QPainter> none;
        for (QTextBlock b = doc.findBlock(glyphsFrom_.position()); b.isValid(); b = b.next()) {
            const int n = b.blockNumber();
            QTextLayout* layout = b.layout();
            if ((n < firstNumber || n > lastNumber) && layout->cacheEnabled()) {
                layout->setCacheEnabled(false);
                if (!none) none.emplace(&pixel);
                layout->draw(&*none, QPointF(), {}, nowhere);
            }
            if (b.position() >= glyphsTo_.position()) break;
        }
    }
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        b.layout()->setCacheEnabled(true);
        if (b == last) break;
    }
    // Cursors follow edits: at the next paint they still hold the lines kept now.
    glyphsFrom_ = QTextCursor(&doc);
    glyphsFrom_.setPosition(first.position());
    glyphsTo_ = QTextCursor(&doc);
    glyphsTo_.setPosition(last.position());
}

void NoteTextEdit::paintOverlay(QPainter& p, const QRect& area) {
    const QColor muted = palette().color(QPalette::PlaceholderText);
    QFont labelFont = font();
    labelFont.setPixelSize(11);
    labelFont.setWeight(QFont::DemiBold);
    const QFontMetrics fm(labelFont);
    // Only the lines the repainted area crosses are measured (a caret's name
    // sits above its line, so the lines just below the area count too); the
    // painter clips to the area anyway.
    const QTextBlock topBlock = blockAtY(*this, area.top());
    const QTextBlock bottomBlock = blockAtY(*this, area.bottom() + fm.height() + 4);
    const qreal dx = -horizontalScrollBar()->value(), dy = -verticalScrollBar()->value();
    // List markers and quote bars of the lines in the area.
    QTextBlock block = topBlock;
    int ordinal = 0;
    for (QTextBlock b = block.previous(); b.isValid() && ordinal < 2000; b = b.previous(), ++ordinal)
        if (jsafe::text(attrsOf(b.blockFormat()), "list") != "ordered") break;
    for (; block.isValid(); block = block.next()) {
        const QRectF box = document()->documentLayout()->blockBoundingRect(block).translated(dx, dy);
        if (box.top() > area.bottom()) break;
        const Json line = attrsOf(block.blockFormat());
        const std::string list = jsafe::text(line, "list");
        ordinal = list == "ordered" ? ordinal + 1 : 0;
        if (jsafe::flag(line, "blockquote")) p.fillRect(QRectF(box.left() + 2, box.top(), 3, box.height()), muted);
        if (list.empty()) continue;
        // Where the line's text starts (this shapes the line: list lines only).
        const QRect first = cursorRect(QTextCursor(block));
        const QRectF mark(first.left() - 22, first.top(), 18, first.height());
        p.setPen(palette().color(QPalette::Text));
        if (list == "bullet") {
            p.setBrush(palette().color(QPalette::Text));
            p.drawEllipse(QPointF(mark.center().x() + 4, mark.center().y()), 2.5, 2.5);
        } else if (list == "ordered") {
            p.drawText(mark, Qt::AlignRight | Qt::AlignVCenter, QString::number(ordinal) + ".");
        } else {
            const QRectF tick(mark.right() - 13, mark.center().y() - 6, 12, 12);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(tick, 2, 2);
            if (list == "checked") {
                QPainterPath path;
                path.moveTo(tick.left() + 2.5, tick.center().y());
                path.lineTo(tick.center().x() - 1, tick.bottom() - 3);
                path.lineTo(tick.right() - 2, tick.top() + 3);
                p.drawPath(path);
            }
        }
    }
    // Open comments (only those in the area: each rectangle asks the layout for two carets).
    p.setPen(Qt::NoPen);
    const qint64 firstShown = topBlock.position();
    const qint64 lastShown = bottomBlock.position() + bottomBlock.length();
    for (const NoteSel& h : highlights_) {
        if (h.index + h.length < firstShown || h.index > lastShown) continue;
        for (const QRect& r : rangeRects(h.index, h.index + h.length)) p.fillRect(r, QColor(0xFF, 0xC1, 0x07, 0x40));
    }
    // Other people's selections and carets.
    for (const LiveUser& u : users_) {
        if (!u.sel || u.sel->index + u.sel->length < firstShown || u.sel->index > lastShown) continue;
        const QColor c = userColor(u.user);
        if (u.sel->length > 0) {
            QColor tint = c;
            tint.setAlphaF(0.18f);
            for (const QRect& r : rangeRects(u.sel->index, u.sel->index + u.sel->length)) p.fillRect(r, tint);
        }
        const QRect caret = caretRect(u.sel->index + u.sel->length);
        if (!caret.isValid()) continue;
        const int x = caret.left();
        p.fillRect(QRect(x - 1, caret.top(), 2, caret.height()), c);
        const QString name = fm.elidedText(nameOf_ ? nameOf_(u.user) : u.user, Qt::ElideRight, 120);
        const QRectF label(x - 1, caret.top() - fm.height() - 2, fm.horizontalAdvance(name) + 8, fm.height() + 2);
        QPainterPath path;
        path.addRoundedRect(label, 3, 3);
        path.addRect(QRectF(label.left(), label.center().y(), 4, label.height() / 2));
        path.setFillRule(Qt::WindingFill);
        p.fillPath(path, c);
        p.setFont(labelFont);
        p.setPen(Qt::white);
        p.drawText(label.adjusted(4, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, name);
        p.setPen(Qt::NoPen);
    }
}

}  // namespace fenk::ui::notes

#include "moc_note_text_edit.cpp"
