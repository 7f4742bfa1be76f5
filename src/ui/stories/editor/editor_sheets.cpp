/*
 * Asks three small questions in modals and waits for the answers: an overlay's text and colour, a
 * sticker, or who may see the story. Each function fills a plain box widget, hands it to
 * showDialog or showSheet and awaits the result. A widget inside answers by calling closeModal
 * with a value of the type named in that show call, so the two must be changed together. The
 * swatches merely keep a choice for the Done button to read, whereas a click on a sticker or an
 * audience row answers at once.
 */
#include "ui/stories/editor/editor_sheets.h"

#include "services/i18n.h"
#include "ui/composer/emoji/emoji_grid.h"
#include "ui/kit/modal.h"
#include "ui/stories/editor/editor_state.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace fenk::ui::stories::editor {

namespace {

// Counted in UTF-16 units, as QString does, so an emoji such as 😀 takes two.
constexpr int kMaxTextChars = 200;

// The eight colours as painted circles (one widget); the chosen one ringed.
class Swatches : public QWidget {
public:
    explicit Swatches(QString chosen, QWidget* parent = nullptr) : QWidget(parent), chosen_(std::move(chosen)) {
        setObjectName(QStringLiteral("editor-swatches"));
        setFixedSize(int(textColors().size()) * 36, 36);
    }
    QString chosen() const { return chosen_; }
    // Cells lie 36 px apart with the circle inset by 4, so circle 2 covers x 76 to 103. Painting
    // and clicks share this.
    QRect cell(int i) const { return {i * 36 + 4, 4, 28, 28}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& colors = textColors();
        for (int i = 0; i < colors.size(); ++i) {
            // Case is ignored, since the colour handed in may be written in small letters.
            const bool on = colors[i].compare(chosen_, Qt::CaseInsensitive) == 0;
            p.setBrush(QColor(colors[i]));
            // The chosen one ringed thick; every one outlined, so white shows on white.
            p.setPen(QPen(on ? QColor(0, 122, 255) : QColor(128, 128, 128), on ? 3 : 1));
            p.drawEllipse(QRectF(cell(i)).adjusted(1.5, 1.5, -1.5, -1.5));
        }
    }
    // A click in the gap between two circles matches no cell and keeps the choice.
    void mouseReleaseEvent(QMouseEvent* e) override {
        for (int i = 0; i < textColors().size(); ++i)
            if (cell(i).contains(e->position().toPoint())) {
                chosen_ = textColors()[i];
                update();
            }
    }

private:
    QString chosen_;
};

// The 48 stickers in eight columns, painted by one widget. Their pictures
// come from a worker (a colour emoji glyph costs much the first time); a cell
// stays empty until its picture arrives.
class StickerGrid : public QWidget {
public:
    explicit StickerGrid(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("editor-stickers"));
        // Rounded up to whole rows: 48 stickers give 6 rows, a 49th would add a seventh.
        setFixedSize(8 * kCell, int((stickers().size() + 7) / 8) * kCell);
        // The repaint after an arrival is what fills the empty cells; qOverload<> picks the
        // update() without arguments.
        connect(&EmojiGlyphs::I(), &EmojiGlyphs::drawn, this, qOverload<>(&QWidget::update));
    }
    static constexpr int kCell = 48;
    QRect cell(int i) const { return {(i % 8) * kCell, (i / 8) * kCell, kCell, kCell}; }

protected:
    void paintEvent(QPaintEvent* e) override {
        // The request and the lookup below must use the same style. It is made anew on each paint,
        // so a changed screen density or text colour asks for fitting pictures.
        const EmojiGlyphs::Style style{kCell, 30, devicePixelRatioF(), palette().color(QPalette::WindowText)};
        EmojiGlyphs::I().request(stickers(), style);
        QPainter p(this);
        for (int i = 0; i < stickers().size(); ++i) {
            if (!cell(i).intersects(e->rect())) continue;
            const QImage glyph = EmojiGlyphs::I().glyph(stickers()[i], style);
            if (!glyph.isNull()) p.drawImage(cell(i).topLeft(), glyph);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        for (int i = 0; i < stickers().size(); ++i)
            if (cell(i).contains(e->position().toPoint())) return closeModal(this, stickers()[i]);
    }
};

}  // namespace

QCoro::Task<std::optional<std::pair<QString, QString>>> askText(const QWidget* context, QString text, QString color) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("editor-text-dialog"));
    auto* v = new QVBoxLayout(box);
    auto* field = new QPlainTextEdit(box);
    field->setObjectName(QStringLiteral("editor-text-field"));
    field->setPlaceholderText(i18n::t(QStringLiteral("story.edit.textPh")));
    field->setPlainText(text);
    QFont f = field->font();
    f.setPixelSize(22);
    f.setBold(true);
    field->setFont(f);
    field->setFixedHeight(int(QFontMetrics(f).lineSpacing() * 4 + 16));
    auto* counter = new QLabel(box);
    counter->setAlignment(Qt::AlignRight);
    auto* swatches = new Swatches(color, box);
    // Runs on each change of the text. Its own setPlainText() fires textChanged again, so it runs
    // once more inside itself; the text then has 200 units and the nesting ends. Pasting up to 230
    // units leaves 200 and the counter at 200/200. The cursor is sent to the end because
    // setPlainText() puts it at the start.
    const auto paintText = [field, counter, swatches] {
        QString t = field->toPlainText();
        if (t.size() > kMaxTextChars) {
            t.truncate(kMaxTextChars);
            field->setPlainText(t);
            field->moveCursor(QTextCursor::End);
        }
        counter->setText(QStringLiteral("%1/%2").arg(t.size()).arg(kMaxTextChars));
        field->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: #444; }").arg(swatches->chosen()));
    };
    QObject::connect(field, &QPlainTextEdit::textChanged, box, paintText);
    // Called once by hand, as the text was set before the signal was connected: this fills in the
    // first counter and colour and cuts a text that came in too long.
    paintText();
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(i18n::t(QStringLiteral("common.cancel")), box);
    auto* done = new QPushButton(i18n::t(QStringLiteral("common.done")), box);
    done->setObjectName(QStringLiteral("editor-text-done"));
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    v->addWidget(field);
    v->addWidget(counter);
    v->addWidget(swatches, 0, Qt::AlignHCenter);
    v->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { closeModal(box, std::any{}); });
    QObject::connect(done, &QPushButton::clicked, box, [box, field, swatches] {
        closeModal(box, std::make_pair(field->toPlainText(), swatches->chosen()));
    });
    // Focused once the dialog is on screen (a hidden field cannot take focus).
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    auto asking = showDialog<std::pair<QString, QString>>(context, box);
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<QString>> askSticker(const QWidget* context) {
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->addWidget(new StickerGrid(box), 0, Qt::AlignHCenter);
    auto asking = showSheet<QString>(context, box);
    co_return co_await std::move(asking);
}

// Each mode string is at once the end of the label's key, part of the object name and the answer.
// No row is checked when current names none of those shown.
QCoro::Task<std::optional<QString>> askAudience(const QWidget* context, QString current,
                                                std::optional<fenk::stories::SquareMe> square) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("editor-audience"));
    auto* v = new QVBoxLayout(box);
    for (const QString& mode : {QStringLiteral("square"), QStringLiteral("public"), QStringLiteral("include"),
                               QStringLiteral("exclude")}) {
        const bool isSquare = mode == QLatin1String("square");
        // Left out only when the square is known to be off. While its state is unknown the row is
        // shown and can be chosen; once known, mayPost() decides that.
        if (isSquare && square && !square->enabled) continue;
        auto* row = new QRadioButton(i18n::t(QStringLiteral("story.who.") + mode), box);
        row->setObjectName(QStringLiteral("vis-") + mode);
        row->setChecked(mode == current);
        if (isSquare) {
            row->setEnabled(!square || square->mayPost());
            row->setToolTip(i18n::t(QStringLiteral("story.who.squareHint")));
        }
        // clicked, not toggled: choosing the row already checked also answers, while setChecked()
        // above does not.
        QObject::connect(row, &QRadioButton::clicked, box, [box, mode] { closeModal(box, mode); });
        v->addWidget(row);
        if (isSquare) {
            auto* hint = new QLabel(i18n::t(QStringLiteral("story.who.squareHint")), box);
            hint->setWordWrap(true);
            hint->setContentsMargins(24, 0, 0, 6);
            v->addWidget(hint);
        }
    }
    auto asking = showSheet<QString>(context, box);
    co_return co_await std::move(asking);
}

}  // namespace fenk::ui::stories::editor
