/*
 * Measures, paints and handles presses for a list of section titles, notes and person rows with an
 * avatar, texts and buttons. New items drop the cached text measures and trigger a layout, which
 * needs row heights; painting later divides each row from the right edge inwards, and the title
 * gets what is left. Button positions come from one function for both painting and hit tests, so
 * what is drawn is what reacts. The numbers in the height methods mirror those in the painting
 * code and have to change together.
 */
#include "ui/contacts/person_list.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/glyphs.h"

namespace fenk::ui::contacts {
namespace {

constexpr int kPersonPad = 16;
constexpr int kPersonButtonH = 30;
constexpr int kPersonButtonGap = 8;

int personButtonWidth(const QString& text) {
    // The text is drawn centred, so the extra 28 gives 14 pixels on each side: a text of 40 makes
    // a button of 68.
    return QFontMetrics(uiFont(13.5, 600)).horizontalAdvance(text) + 28;
}

// The text laid out in at most maxLines lines of width; the last one shown
// is cut with an ellipsis when more would follow.
QStringList personWrapped(const QString& text, const QFont& font, int width, int maxLines) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The line breaks only once it has a width, so this must come before its start and length
        // are read.
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, with line breaks turned into spaces,
        // and cuts it to the width. maxLines must be at least 1, or this test never holds and the
        // text is not limited.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines << QFontMetrics(font).elidedText(rest.simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

}  // namespace

PersonList::PersonList(QWidget* parent)
    : PaintedList(parent), avatars_(new AvatarPainter([this] { viewport()->update(); }, this)) {
    setObjectName("personList");
    themes().changed.watch(this, [this](quint64) { viewport()->update(); });
}

void PersonList::setItems(std::vector<PersonItem> items) {
    items_ = std::move(items);
    buttonWidths_.clear();
    // Zero marks the title measures as not taken yet; estimatedRowHeight takes them again on its
    // next use.
    titleLineSpacing_ = titleCharWidth_ = 0;
    // Has to follow the replacement of items_, since the row heights are read from it.
    relayoutRows();
    viewport()->update();
}

int PersonList::rowHeight(int row, int width) const {
    const PersonItem& it = items_[size_t(row)];
    if (it.kind == PersonItem::section) return 36;
    if (it.kind == PersonItem::note) {
        const QFontMetrics fm(uiFont(13.5));
        // The width takes off 20 pixels on each side, the same insets paintRow uses for a note, so
        // the text wraps alike in both. The 24 added below is its 12 above and 12 below.
        const QRect r = fm.boundingRect(QRect(0, 0, std::max(60, width - 2 * kPersonPad - 8), 2000),
                                        Qt::TextWordWrap, it.title);
        return r.height() + 24;
    }
    if (it.avatar == 0) return 48;
    if (it.titleLines > 1) {
        const QFont font = uiFont(15.5, 500);
        const int lines = int(personWrapped(it.title, font, textWidth(it, width), it.titleLines).size());
        // The subtitle takes 22 pixels, a gap of 2 and a line of 20 as painted. At least one title
        // line is counted.
        const int text = std::max(1, lines) * QFontMetrics(font).lineSpacing() + (it.subtitle.isEmpty() ? 0 : 22);
        return std::max(it.avatar + 20, text + 20);
    }
    // An avatar of 40 gives 64 with a subtitle and 60 without; from 44 upwards the avatar alone
    // decides.
    return std::max(it.avatar + 20, it.subtitle.isEmpty() ? 56 : 64);
}

// Guesses the height from the average character width, without wrapping the title as rowHeight
// does. Only person rows with an avatar and a title of several lines get an estimate; others
// return -1.
int PersonList::estimatedRowHeight(int row, int width) const {
    const PersonItem& it = items_[size_t(row)];
    if (it.kind != PersonItem::person || it.avatar == 0 || it.titleLines <= 1) return -1;
    if (titleLineSpacing_ == 0) {
        const QFontMetrics fm(uiFont(15.5, 500));
        titleLineSpacing_ = fm.lineSpacing();
        titleCharWidth_ = std::max(1, fm.averageCharWidth());
    }
    const int perLine = std::max(1, textWidth(it, width) / titleCharWidth_);
    // Divides rounding up, then limits the result. A title of 50 characters at 20 per line gives
    // (50 + 19) / 20 = 3, cut to 2 when titleLines is 2. An empty title gives 0 and is raised to
    // 1.
    const int lines = int(std::clamp<qsizetype>((it.title.size() + perLine - 1) / perLine, 1, it.titleLines));
    const int text = lines * titleLineSpacing_ + (it.subtitle.isEmpty() ? 0 : 22);
    return std::max(it.avatar + 20, text + 20);
}

// Works out the room for the title from the row width. At width 400 with an avatar of 40 and
// buttons of 60 and 70, right is 384 - 68 - 78 - 2 = 236 and left is 69, which leaves 167.
int PersonList::textWidth(const PersonItem& it, int rowWidth) const {
    int right = rowWidth - kPersonPad;
    for (const PersonRowButton& b : it.buttons) right -= buttonWidth(b.text) + kPersonButtonGap;
    // The text keeps 10 pixels from the first button, but the loop took off only the 8 used
    // between buttons, so the missing 2 go here.
    if (!it.buttons.empty()) right -= 10 - kPersonButtonGap;
    const int left = it.avatar > 0 ? kPersonPad + it.avatar + 13 : kPersonPad + 4;
    return std::max(10, right - left);
}

// Keeps each measured label until the next setItems(), since the same few labels are asked for
// again by layout, painting and hit tests.
int PersonList::buttonWidth(const QString& text) const {
    auto it = buttonWidths_.constFind(text);
    if (it == buttonWidths_.constEnd()) it = buttonWidths_.insert(text, personButtonWidth(text));
    return *it;
}

QRect PersonList::buttonRectIn(const QRect& r, int row, int index) const {
    const PersonItem& it = items_[size_t(row)];
    if (index < 0 || index >= int(it.buttons.size())) return {};
    int right = r.right() - kPersonPad;
    // Buttons are placed from the last to the first because they line up at the right edge; the
    // position of one depends on the widths of those after it.
    for (int i = int(it.buttons.size()) - 1; i >= 0; --i) {
        const int w = buttonWidth(it.buttons[size_t(i)].text);
        // QRect::right() is the last pixel inside, hence the + 1. In a row from 0 to 399 a last
        // button of 70 spans 314 to 383.
        const QRect b(right - w + 1, r.center().y() - kPersonButtonH / 2, w, kPersonButtonH);
        if (i == index) return b;
        right -= w + kPersonButtonGap;
    }
    return {};
}

QRect PersonList::buttonRect(int row, int index) const {
    return buttonRectIn(rowRect(row), row, index);
}

void PersonList::pressButton(int row, int index) {
    if (row < 0 || row >= count()) return;
    const PersonItem& it = items_[size_t(row)];
    if (it.busy || index < 0 || index >= int(it.buttons.size())) return;
    // A receiver may call setItems() from here, which replaces items_ and leaves the reference
    // above dangling, so nothing may read it after the signal.
    emit buttonClicked(row, index);
}

void PersonList::mouseReleaseEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    if (row >= 0 && event->button() == Qt::LeftButton) {
        // Buttons are tested before the base class sees the release, so a press on one does not
        // count as a press on the row. This holds for a busy button too, where pressButton does
        // nothing.
        for (int i = 0; i < int(items_[size_t(row)].buttons.size()); ++i)
            if (buttonRect(row, i).contains(event->position().toPoint())) {
                pressButton(row, i);
                event->accept();
                return;
            }
    }
    PaintedList::mouseReleaseEvent(event);
}

void PersonList::paintRow(QPainter& p, int row, const QRect& r, RowState state) {
    const Tg& tg = TgX::tg(this);
    const PersonItem& it = items_[size_t(row)];
    p.setRenderHint(QPainter::Antialiasing);
    if (it.kind == PersonItem::section) {
        p.setPen(tg.textMuted);
        p.setFont(uiFont(13, 600));
        p.drawText(r.adjusted(kPersonPad + 4, 6, -kPersonPad, 0), Qt::AlignLeft | Qt::AlignVCenter, it.title);
        return;
    }
    if (it.kind == PersonItem::note) {
        p.setPen(tg.textMuted);
        p.setFont(uiFont(13.5));
        p.drawText(r.adjusted(kPersonPad + 4, 12, -kPersonPad - 4, -12),
                   (it.id == "center" ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop | Qt::TextWordWrap,
                   it.title);
        return;
    }
    // Only person rows get here, so sections and notes show no hover or pressed colour.
    if (state.pressed)
        p.fillRect(r, tg.fill);
    else if (state.hovered || state.current)
        p.fillRect(r, mixColor(tg.bg, tg.fill, 0.5));
    const QRect face(r.left() + kPersonPad, r.center().y() - it.avatar / 2, it.avatar, it.avatar);
    if (it.avatar > 0) avatars_->paint(p, face, it.id, it.avatarName.isEmpty() ? it.title : it.avatarName, it.faceURL);
    const int left = it.avatar > 0 ? face.right() + 13 : r.left() + kPersonPad + 4;
    // The right end of the free space. Buttons, chevron and trailing text each move it left in
    // this order, so the order of the blocks sets their places on screen.
    int right = r.right() - kPersonPad;
    for (int i = 0; i < int(it.buttons.size()); ++i) {
        const QRect b = buttonRectIn(r, row, i);
        const PersonRowButton& button = it.buttons[size_t(i)];
        QColor ink = button.filled ? tg.onAccent : tg.accent;
        if (button.filled) {
            QPainterPath path;
            path.addRoundedRect(QRectF(b), b.height() / 2.0, b.height() / 2.0);
            p.fillPath(path, it.busy ? mixColor(tg.accent, tg.bg, 0.5) : tg.accent);
        } else if (it.busy) {
            ink = tg.textMuted;
        }
        p.setPen(ink);
        p.setFont(uiFont(13.5, 600));
        p.drawText(b, Qt::AlignCenter, button.text);
        // The first button is the leftmost and sets the limit; min keeps it while the later ones,
        // further right, are drawn.
        right = std::min(right, b.left() - 10);
    }
    if (it.chevron) {
        paintGlyph(p, Glyph::chevron, QRectF(right - 16, r.center().y() - 8, 16, 16), tg.textMuted);
        right -= 24;
    }
    if (!it.trailing.isEmpty()) {
        p.setFont(uiFont(13));
        p.setPen(it.trailingColor.isValid() ? it.trailingColor : tg.textMuted);
        // Measured after the font is set, because the painter's metrics follow its current font.
        const int w = p.fontMetrics().horizontalAdvance(it.trailing);
        p.drawText(QRect(right - w, r.top(), w, r.height()), Qt::AlignRight | Qt::AlignVCenter, it.trailing);
        right -= w + 10;
    }
    const int textW = std::max(10, right - left);
    const bool two = !it.subtitle.isEmpty();
    if (it.titleLines > 1) {
        const QFont font = uiFont(15.5, 500);
        const int spacing = QFontMetrics(font).lineSpacing();
        const QStringList lines = personWrapped(it.title, font, textW, it.titleLines);
        const int block = int(lines.size()) * spacing + (two ? 22 : 0);
        // Title lines and subtitle are centred as one block. Two lines of 20 with a subtitle make
        // 62, so drawing starts 31 above the middle.
        int y = r.center().y() - block / 2;
        p.setFont(font);
        p.setPen(it.accent ? tg.accent : tg.textMain);
        for (const QString& line : lines) {
            p.drawText(QRect(left, y, textW, spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += spacing;
        }
        if (two) {
            p.setFont(uiFont(13.5));
            p.setPen(tg.textMuted);
            p.drawText(QRect(left, y + 2, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(it.subtitle.simplified(), Qt::ElideRight, textW));
        }
        return;
    }
    QFont titleFont = uiFont(15.5, 500);
    p.setFont(titleFont);
    p.setPen(it.accent ? tg.accent : tg.textMain);
    // With the middle at 32, the title covers 11 to 32 and the subtitle starts at 33, so the two
    // do not overlap.
    const int titleY = two ? r.center().y() - 21 : r.top();
    const int titleH = two ? 22 : r.height();
    int titleRoom = textW;
    QRect badgeBox;
    if (!it.badge.isEmpty()) {
        const QFontMetrics bfm(uiFont(11, 600));
        const int bw = bfm.horizontalAdvance(it.badge) + 12;
        // Space for the badge is set aside before the title is cut. With 200 pixels and a badge
        // text of 20, the badge is 32 wide and the title gets 162; a title of only 50 has the
        // badge right after it, at 56.
        titleRoom = std::max(10, textW - bw - 6);
        const QString shown = p.fontMetrics().elidedText(it.title, Qt::ElideRight, titleRoom);
        const int tw = p.fontMetrics().horizontalAdvance(shown);
        badgeBox = QRect(left + tw + 6, titleY + titleH / 2 - 9, bw, 18);
    }
    p.drawText(QRect(left, titleY, titleRoom, titleH), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(it.title, Qt::ElideRight, titleRoom));
    // A default QRect is not valid, so this is false for a row without a badge. The badge comes
    // after the title because it changes the painter's font.
    if (badgeBox.isValid()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(badgeBox), 8, 8);
        p.fillPath(path, tg.accent);
        p.setPen(tg.onAccent);
        p.setFont(uiFont(11, 600));
        p.drawText(badgeBox, Qt::AlignCenter, it.badge);
    }
    if (two) {
        p.setFont(uiFont(13.5));
        p.setPen(tg.textMuted);
        p.drawText(QRect(left, r.center().y() + 1, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(it.subtitle.simplified(), Qt::ElideRight, textW));
    }
}

}  // namespace fenk::ui::contacts

#include "moc_person_list.cpp"
