/*
 * Builds a search sheet whose rows come from the callbacks in the caller's PickerSetup. The first
 * load starts in the constructor, and each change of the text starts another; the items end up in
 * show(), which turns them into tiles and switches the stack between the status label and the
 * list. A tapped row closes the modal with the item at the same index, so items_ and the list's
 * tiles must stay parallel.
 */
#include "ui/pickers/picker_sheet.h"

#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/pickers/picker_list.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace fenk::ui::pickers {

PickerSheet::PickerSheet(PickerSetup setup, QWidget* parent) : QWidget(parent), setup_(std::move(setup)) {
    setObjectName("pickerSheet");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* title = new QLabel(setup_.title, this);
    title->setObjectName("pickerTitle");
    title->setFont(uiFont(17, 600));
    title->setContentsMargins(16, 0, 16, 0);
    column->addWidget(title);
    // Adding the header to the layout makes the sheet its parent, and so its owner.
    if (setup_.header) column->addWidget(setup_.header);
    field_ = new QLineEdit(this);
    field_->setObjectName("pickerSearch");
    field_->setPlaceholderText(QStringLiteral("🔍  ") + setup_.hint);
    field_->setClearButtonEnabled(true);
    auto* fieldRow = new QVBoxLayout;
    fieldRow->setContentsMargins(16, 0, 16, 0);
    fieldRow->addWidget(field_);
    column->addLayout(fieldRow);
    auto* area = new QWidget(this);
    stack_ = new QStackedLayout(area);
    status_ = new QLabel(this);
    status_->setObjectName("pickerStatus");
    status_->setAlignment(Qt::AlignCenter);
    status_->setFont(uiFont(14));
    status_->setStyleSheet(QString("color: %1;").arg(TgX::tg(this).textMuted.name()));
    status_->setText(QStringLiteral("• • •"));
    list_ = new PickerList(this);
    stack_->addWidget(status_);
    stack_->addWidget(list_);
    column->addWidget(area, 1);
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text.trimmed();
        launch(this, _load());
    });
    connect(list_, &PaintedList::activated, this, [this](int row) {
        // items_ is unset until a first load has been shown, so both that and the range are
        // checked before indexing.
        if (items_ && row >= 0 && row < int(items_->size())) closeModal(this, (*items_)[size_t(row)]);
    });
    launch(this, _load());
}

QSize PickerSheet::sizeHint() const {
    const QWidget* top = window();
    const int h = top && top != this ? top->height() * 7 / 10 : 480;
    return {480, h};
}

QCoro::Task<> PickerSheet::_load() {
    // Each load takes the next number and may show its result only while that number is the
    // latest. Typing "a" and then "ab" right after opening starts loads 2 and 3; load 2 then ends
    // without touching the list, even if it answers last.
    const int gen = ++loadGen_;
    const QString query = query_;
    Alive alive(this);
    std::vector<Json> result;
    try {
        auto loading = setup_.load(query);
        result = co_await std::move(loading);
    } catch (...) {
        result.clear();  // a failed load shows the empty text
    }
    // A newer query's load owns the list now.
    if (!alive || gen != loadGen_) co_return;
    show(std::move(result));
}

void PickerSheet::show(std::vector<Json> items) {
    std::vector<PickerTile> tiles;
    tiles.reserve(items.size());
    // Tiles are made before the items are moved away, in the same order and number, which keeps
    // row n equal to (*items_)[n].
    for (const Json& item : items) tiles.push_back(setup_.tile(item));
    items_ = std::move(items);
    list_->setTiles(std::move(tiles));
    if (items_->empty()) status_->setText(setup_.emptyText);
    stack_->setCurrentWidget(items_->empty() ? static_cast<QWidget*>(status_) : list_);
    emit loaded();
}

QCoro::Task<std::optional<Json>> showPicker(const QWidget* context, PickerSetup setup) {
    auto* sheet = new PickerSheet(std::move(setup));
    auto picking = showSheet<Json>(context, sheet);
    co_return co_await std::move(picking);
}

}  // namespace fenk::ui::pickers

#include "moc_picker_sheet.cpp"
