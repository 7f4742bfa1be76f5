/*
 * Lets the user choose no collection, an existing one or a new one by name, and hands the choice
 * back when the sheet closes. One string, picked_, holds the selection: empty, a collection id or
 * "new". Clicks on rows, focus and typing all go through CollSheet::pick, which stores the key and
 * refreshes both the painted rows and the name row. The collections load after the sheet is built,
 * and refresh then resizes the list. Done closes with choice(), worked out at that moment from the
 * key, the typed name and the loaded list.
 */
#include "ui/pickers/pick_collection.h"

#include "api/biz_api.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/kit/modal.h"
#include "ui/kit/painted_list.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "util/detach.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace fenk::ui::pickers {

// The none row and one row per collection, each with its radio mark.
class CollRows : public PaintedList {
public:
    static constexpr int kRow = 52;
    explicit CollRows(CollSheet* sheet) : PaintedList(sheet), sheet_(sheet) {
        setObjectName(QStringLiteral("coll-rows"));
        setFrameShape(QFrame::NoFrame);
        connect(this, &PaintedList::activated, this, [this](int row) { sheet_->pick(keyAt(row)); });
    }
    QString keyAt(int row) const {
        // Row 0 is the none row, so collections are shifted by one: row 3 is mine()[2]. A row
        // outside the list gives the empty key, the same as none.
        return row <= 0 || row > sheet_->mine().size() ? QString() : sheet_->mine()[row - 1].id;
    }
    void changed() {
        relayoutRows();
        // Three collections make 4 rows, 4 * 52 = 208 high. From five collections on, the height
        // stays at six rows, 312.
        setFixedHeight(std::min(rowCount(), 6) * kRow);
        viewport()->update();
    }

protected:
    int rowCount() const override { return 1 + int(sheet_->mine().size()); }
    int rowHeight(int, int) const override { return kRow; }
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override {
        const Tg& tg = TgX::tg(this);
        if (state.hovered) p.fillRect(rect, tg.fill);
        // With "new" picked, the mark is painted by NewCollRow, from the same picked() key.
        const bool on = sheet_->picked() == keyAt(row) && (row > 0 || sheet_->picked().isEmpty());
        paintRadio(p, QRect(rect.left() + 16, rect.center().y() - 10, 20, 20), on, tg);
        const QRect text = rect.adjusted(52, 0, -16, 0);
        p.setFont(uiFont(15));
        p.setPen(tg.textMain);
        if (row == 0) {
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, i18n::t(QStringLiteral("feed.coll.none")));
            return;
        }
        const auto& c = sheet_->mine()[row - 1];
        const QFontMetrics fm(p.font());
        p.drawText(QRect(text.left(), rect.top() + 6, text.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(c.name, Qt::ElideRight, text.width()));
        p.setFont(uiFont(12));
        p.setPen(tg.textMuted);
        p.drawText(QRect(text.left(), rect.top() + 28, text.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   i18n::t(QStringLiteral("feed.coll.count"), {{"n", int(c.count)}}));
    }

public:
    // Shared with NewCollRow so that both marks look alike. In a box of 20 the ring is inset by 1,
    // which keeps its 2 wide pen inside the box, and the dot by 5, which makes it 10 wide. save
    // and restore leave the caller's pen, brush and render hints as they were.
    static void paintRadio(QPainter& p, const QRect& box, bool on, const Tg& tg) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(on ? tg.accent : tg.textMuted, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(box).adjusted(1, 1, -1, -1));
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(tg.accent);
            p.drawEllipse(QRectF(box).adjusted(5, 5, -5, -5));
        }
        p.restore();
    }

private:
    CollSheet* sheet_;
};

namespace {

// The new-collection row: its radio mark painted beside the borderless field.
class NewCollRow : public QWidget {
public:
    NewCollRow(CollSheet* sheet, QLineEdit* field) : QWidget(sheet), sheet_(sheet) {
        auto* row = new QHBoxLayout(this);
        // The 52 on the left equals the text inset in CollRows::paintRow, so the field lines up
        // with the collection names and leaves room for the mark.
        row->setContentsMargins(52, 0, 16, 0);
        row->addWidget(field);
        setFixedHeight(CollRows::kRow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        CollRows::paintRadio(p, QRect(16, height() / 2 - 10, 20, 20), sheet_->picked() == QLatin1String("new"),
                             TgX::tg(this));
    }
    // Catches presses beside the field, such as on the mark. A press in the field reaches pick
    // through the focus event instead.
    void mousePressEvent(QMouseEvent*) override { sheet_->pick(QStringLiteral("new")); }

private:
    CollSheet* sheet_;
};

}  // namespace

CollSheet::CollSheet(std::optional<fenk::feed::CollChoice> current, QWidget* parent)
    : QWidget(parent), picked_(fenk::feed::pickedKeyOf(current)) {
    setObjectName(QStringLiteral("coll-sheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 12);
    col->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 0, 8, 4);
    auto* title = new QLabel(i18n::t(QStringLiteral("feed.coll.add")), this);
    QFont f = title->font();
    f.setPixelSize(17);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    auto* done = new QPushButton(i18n::t(QStringLiteral("common.done")), this);
    done->setObjectName(QStringLiteral("coll-done"));
    done->setFlat(true);
    // The choice is wrapped in CollPick so that done with no collection, a CollPick holding
    // nothing, differs from a dismissed sheet, which has no CollPick at all.
    connect(done, &QPushButton::clicked, this, [this] { closeModal(this, CollPick{choice()}); });
    head->addWidget(title, 1);
    head->addWidget(done);
    col->addLayout(head);
    rows_ = new CollRows(this);
    col->addWidget(rows_);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("coll-new"));
    name_->setFrame(false);
    name_->setMaxLength(20);
    name_->setPlaceholderText(i18n::t(QStringLiteral("feed.coll.newPh")));
    // A choice without an id is a new collection named earlier, so its name is put back for
    // further editing.
    if (current && !current->id) name_->setText(current->name);
    // Typing picks the new row as well, because a field that kept its focus while another row was
    // picked gets no new FocusIn. textEdited reports the user's edits only, not setText.
    connect(name_, &QLineEdit::textEdited, this, [this] { pick(QStringLiteral("new")); });
    name_->installEventFilter(this);
    newRow_ = new NewCollRow(this, name_);
    col->addWidget(newRow_);
    footer_ = new QLabel(this);
    footer_->setObjectName(QStringLiteral("coll-footer"));
    footer_->setContentsMargins(16, 8, 16, 0);
    footer_->setWordWrap(true);
    footer_->setProperty("role", "muted");
    QFont small = footer_->font();
    small.setPixelSize(12);
    footer_->setFont(small);
    col->addWidget(footer_);
    // refresh uses rows_, newRow_ and footer_, which have no value until they are created above,
    // so it must come after them. load ends in refresh too and starts running at once, so it comes
    // last.
    refresh();
    fenk::detach(load(), "collections");
}

bool CollSheet::eventFilter(QObject* watched, QEvent* event) {
    // Tapping into the name field chooses the new-collection row.
    if (watched == name_ && event->type() == QEvent::FocusIn) pick(QStringLiteral("new"));
    // The event is passed on, so the field still handles its own focus.
    return QWidget::eventFilter(watched, event);
}

void CollSheet::pick(const QString& key) {
    picked_ = key;
    // setFocus brings a FocusIn, and eventFilter answers it with pick("new") again. The hasFocus
    // check ends that loop at the second call.
    if (key == QLatin1String("new") && !name_->hasFocus()) name_->setFocus();
    refresh();
}

std::optional<fenk::feed::CollChoice> CollSheet::choice() const {
    return fenk::feed::chooseCollection(picked_, name_->text(), mine_);
}

QCoro::Task<> CollSheet::load() {
    // The sheet can be closed while the request runs, so both the normal and the failing path test
    // self before they touch a member.
    QPointer<CollSheet> self(this);
    try {
        auto job = chats::im().biz().myCollections();
        QList<api::CollSummary> mine = co_await job;
        if (!self) co_return;
        mine_ = std::move(mine);
    } catch (...) {
        // Without the list the sheet still offers none and a new collection.
        if (!self) co_return;
    }
    // Reached after a failure too, so the footer stops saying that it is loading and loaded() is
    // emitted either way.
    loading_ = false;
    refresh();
    emit loaded();
}

void CollSheet::refresh() {
    rows_->changed();
    // The list grew after loading: the sheet takes the room it now needs. It
    // is placed once the layouts have taken the new height (their request is
    // posted); placed at once, on the old height, the rows ran over the name
    // field.
    if (auto* modal = ModalRoute::of(this))
        QMetaObject::invokeMethod(modal, [modal = QPointer<ModalRoute>(modal)] {
            if (modal) modal->place();
        }, Qt::QueuedConnection);
    newRow_->update();
    footer_->setText(i18n::t(loading_ ? QStringLiteral("common.loading") : QStringLiteral("feed.coll.hint")));
}

QCoro::Task<std::optional<fenk::feed::CollChoice>> pickCollection(const QWidget* context,
                                                             std::optional<fenk::feed::CollChoice> current) {
    auto showing = showSheet<CollPick>(context, new CollSheet(current));
    const std::optional<CollPick> result = co_await std::move(showing);
    // Dismissed (back, or a tap outside): the choice stays as it was.
    if (!result) co_return current;
    // An empty c is an answer as well and replaces current.
    co_return result->c;
}

}  // namespace fenk::ui::pickers

#include "moc_pick_collection.cpp"
