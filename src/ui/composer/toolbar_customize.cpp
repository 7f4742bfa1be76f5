/*
 * Lets the user arrange the composer's tools in two lists, one for the bar and one for the more
 * menu. The lists do not edit themselves: a drop or a click on a move button derives a new layout
 * from the shared desktopToolbar() state and passes it to applyToolbar(). The dialog watches that
 * state, and follow() refills both lists from it, so what is shown comes from the stored layout.
 * Theme changes take the same route through follow().
 */
#include "ui/composer/toolbar_customize.h"

#include "services/i18n.h"
#include "ui/composer/desktop_toolbar.h"
#include "ui/composer/tool_icons.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/kit/painted_list.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace fenk::ui {

// One of the two lists: drag handle, icon, label and the move button.
class ToolbarToolList : public PaintedList {
public:
    static constexpr int kRowPx = 44;
    static constexpr int kMovePx = 40;

    ToolbarToolList(bool isMore, QWidget* parent = nullptr) : PaintedList(parent), isMore_(isMore) {
        setObjectName(isMore ? "customizeMore" : "customizeBar");
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The list is made as tall as its rows in setTools(), and the dialog's scroll area does
        // the scrolling for both lists.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setDragReorder(true);
        // Without tracking, move events arrive only while a button is held, and the cursor and
        // tooltip would not follow a plain hover.
        viewport()->setMouseTracking(true);
        connect(this, &PaintedList::moved, this, [this](int from, int to) {
            if (from < 0 || from >= tools_.size()) return;
            // The target is taken as a gap counted with the dragged row still in place. Dragging A
            // in A B C to gap 2 gives position 1, so B A C; on the way up nothing shifts and the
            // gap is the position.
            const int position = to > from ? to - 1 : to;
            apply(desktop_toolbar::desktopToolbar().get().reorder(tools_[from], position));
        });
    }
    void setTools(const QStringList& tools) {
        // Stored before the rows are laid out again, since rowCount() and the height below read
        // it.
        tools_ = tools;
        relayoutRows();
        // An empty list keeps the height of one row, 44 px, which leaves room for the text of
        // paintEmpty(); three tools take 132 px.
        setFixedHeight(std::max(1, int(tools_.size())) * kRowPx);
        viewport()->update();
    }
    const QStringList& tools() const { return tools_; }
    // The move button of a row: to the other list.
    void moveRow(int row) {
        if (row < 0 || row >= tools_.size()) return;
        // The flag names the target list: true sends a tool from the bar to the more list, false
        // brings it back.
        apply(desktop_toolbar::desktopToolbar().get().moveTo(tools_[row], !isMore_));
    }

protected:
    int rowCount() const override { return int(tools_.size()); }
    int rowHeight(int, int) const override { return kRowPx; }
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override {
        const Tg& tg = TgX::tg(this);
        if (state.hovered) p.fillRect(rect, tg.fill);
        paintGlyph(p, Glyph::dragHandle, QRectF(rect.left() + 6, rect.center().y() - 9, 18, 18), tg.textMuted);
        tool_icons::paintToolIcon(p, tools_[row], QRectF(rect.left() + 34, rect.center().y() - 10, 20, 20),
                                  tg.textSoft);
        p.setPen(tg.textMain);
        p.setFont(uiFont(14));
        // The text starts after the handle and the icon and stops 40 px before the right edge, the
        // strip where mousePressEvent() takes a click as a move.
        p.drawText(rect.adjusted(64, 0, -kMovePx, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   desktop_toolbar::toolbarLabel(tools_[row]));
        // The arrow points at the other list, as the bar's list stands above the more list.
        tool_icons::paintToolIcon(p, isMore_ ? "arrowUp" : "arrowDown",
                                  QRectF(rect.right() - kMovePx + 10, rect.center().y() - 10, 20, 20),
                                  tg.accent);
    }
    void paintEmpty(QPainter& p, const QRect& r) override {
        p.setPen(TgX::tg(this).textMuted);
        p.setFont(uiFont(13));
        p.drawText(r.adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, i18n::t("composer.desk.empty"));
    }
    void mousePressEvent(QMouseEvent* e) override {
        const int row = rowAt(e->position().toPoint().y());
        // The move happens on the press and returns before the base class sees it, so this press
        // cannot also start a drag. Other presses, and those below the last row, go on to
        // PaintedList.
        if (row >= 0 && e->button() == Qt::LeftButton && e->position().x() >= viewport()->width() - kMovePx) {
            moveRow(row);
            return;
        }
        PaintedList::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const int row = rowAt(e->position().toPoint().y());
        const qreal x = e->position().x();
        // The order of the tests matters: having no row is settled first, then the handle zone,
        // then the move strip. The strip's limit must match the one in mousePressEvent(), or the
        // cursor would promise a click that does nothing.
        viewport()->setCursor(row < 0 ? Qt::ArrowCursor
                              : x < 30 ? Qt::OpenHandCursor
                              : x >= viewport()->width() - kMovePx ? Qt::PointingHandCursor
                                                                   : Qt::ArrowCursor);
        setToolTip(row >= 0 && x >= viewport()->width() - kMovePx
                       ? i18n::t(isMore_ ? "composer.desk.moveToBar" : "composer.desk.moveToMore")
                       : QString());
        PaintedList::mouseMoveEvent(e);
    }

private:
    // Leaves tools_ untouched; the rows change when the watcher in ToolbarCustomize calls
    // follow().
    void apply(const ToolbarLayout& layout) { launch(this, desktop_toolbar::applyToolbar(this, layout)); }

    bool isMore_;
    QStringList tools_;
};

namespace {

QLabel* customizeHeading(const QString& text) {
    auto* l = new QLabel(text);
    l->setFont(uiFont(13, 600));
    l->setContentsMargins(4, 10, 0, 4);
    return l;
}

}  // namespace

ToolbarCustomize::ToolbarCustomize(QWidget* parent) : QWidget(parent) {
    setObjectName("toolbarCustomize");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(6);
    auto* title = new QLabel(i18n::t("composer.desk.customize"));
    title->setFont(uiFont(17, 600));
    column->addWidget(title);

    // The hint and both lists share one scrolled widget, while the title and the buttons stay
    // outside it and remain visible.
    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    auto* hint = new QLabel(i18n::t("composer.desk.customizeHint"));
    hint->setObjectName("customizeHint");
    hint->setWordWrap(true);
    hint->setFont(uiFont(12));
    inner->addWidget(hint);
    inner->addWidget(customizeHeading(i18n::t("composer.desk.onBar")));
    bar_ = new ToolbarToolList(false);
    inner->addWidget(bar_);
    auto* divider = new QWidget;
    divider->setObjectName("customizeDivider");
    divider->setFixedHeight(1);
    // A plain widget paints no background of its own; with this set it fills itself with the
    // Window colour that follow() puts in its palette.
    divider->setAutoFillBackground(true);
    inner->addSpacing(8);
    inner->addWidget(divider);
    inner->addWidget(customizeHeading(i18n::t("composer.desk.inMore")));
    more_ = new ToolbarToolList(true);
    inner->addWidget(more_);
    inner->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), because QScrollArea turns the fill on for the widget it is
    // given. With both fills off, the background from paintEvent() shows through.
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    auto* reset = new QPushButton(i18n::t("composer.desk.reset"));
    reset->setObjectName("customizeReset");
    auto* done = new QPushButton(i18n::t("common.done"));
    done->setObjectName("customizeDone");
    for (auto* b : {reset, done}) {
        b->setFlat(true);
        b->setFont(uiFont(14, 600));
        b->setCursor(Qt::PointingHandCursor);
    }
    buttons->addWidget(reset);
    buttons->addStretch(1);
    buttons->addWidget(done);
    column->addLayout(buttons);
    connect(reset, &QPushButton::clicked, this,
            [this] { launch(this, desktop_toolbar::applyToolbar(this, std::nullopt)); });
    // Done has nothing to save, since each change was applied as it was made.
    connect(done, &QPushButton::clicked, this, [this] { closeModal(this, true); });

    desktop_toolbar::desktopToolbar().watch(this, [this](const ToolbarLayout&) { follow(); });
    themes().changed.watch(this, [this](quint64) { follow(); });
    // The first fill; it needs the lists, labels and buttons above to exist already.
    follow();
}

void ToolbarCustomize::follow() {
    const ToolbarLayout& layout = desktop_toolbar::desktopToolbar().get();
    bar_->setTools(layout.bar);
    more_->setTools(layout.more);
    const Tg& tg = TgX::tg(this);
    // The search reaches nested labels too, so a new label gets the main text colour without
    // further work. Palettes hold copies of the colours and must be set again after a theme
    // change, whereas the rows read the theme as they paint.
    for (QLabel* l : findChildren<QLabel*>()) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, l->objectName() == "customizeHint" ? tg.textMuted : tg.textMain);
        l->setPalette(pal);
    }
    for (QPushButton* b : findChildren<QPushButton*>()) {
        QPalette pal = b->palette();
        pal.setColor(QPalette::ButtonText, tg.accent);
        b->setPalette(pal);
    }
    if (auto* d = findChild<QWidget*>("customizeDivider")) {
        QPalette pal = d->palette();
        pal.setColor(QPalette::Window, tg.line);
        d->setPalette(pal);
    }
    update();
}

void ToolbarCustomize::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), TgX::tg(this).bg);
}

QCoro::Task<void> showToolbarCustomize(const QWidget* context) {
    ModalOptions options;
    options.maxWidth = ToolbarCustomize::kWidthPx;
    auto* dialog = new ToolbarCustomize;
    dialog->setMinimumHeight(560);
    auto shown = showDialog<bool>(context, dialog, options);
    // Resumes once the dialog has closed. The result is dropped, so closing it in another way than
    // Done does not undo the changes.
    co_await std::move(shown);
}

}  // namespace fenk::ui

#include "moc_toolbar_customize.cpp"
