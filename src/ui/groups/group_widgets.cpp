#include "ui/groups/group_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/kit/modal.h"
#include "ui/kit/switch.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar.h"

namespace fenk::ui::groups {

GroupRow::GroupRow(GroupRowSpec spec, QWidget* parent) : QAbstractButton(parent), spec_(std::move(spec)) {
    setObjectName(spec_.name);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(spec_.title);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(16, 8, 16, 8);
    h->setSpacing(12);
    if (spec_.avatarID) {
        h->addWidget(new Avatar(*spec_.avatarID, spec_.avatarName,
                                spec_.avatarFace.isEmpty() ? std::nullopt : std::optional(spec_.avatarFace),
                                spec_.avatarSize));
    } else if (spec_.glyph) {
        glyph_ = new GlyphView(*spec_.glyph, 22);
        h->addWidget(glyph_);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(spec_.title);
    title_->setFont(uiFont(15.5));
    if (spec_.centred) title_->setAlignment(Qt::AlignCenter);
    texts->addWidget(title_);
    if (!spec_.subtitle.isEmpty()) {
        subtitle_ = new QLabel(spec_.subtitle);
        subtitle_->setObjectName("subtitle");
        subtitle_->setProperty("role", "muted");
        subtitle_->setFont(uiFont(13));
        subtitle_->setWordWrap(true);
        texts->addWidget(subtitle_);
    }
    h->addLayout(texts, 1);
    if (!spec_.trailing.isEmpty()) {
        trailing_ = new QLabel(spec_.trailing);
        trailing_->setObjectName("trailing");
        trailing_->setFont(uiFont(14));
        h->addWidget(trailing_);
    }
    recolour();
    themes().changed.watch(this, [this](quint64) { recolour(); });
}

QSize GroupRow::sizeHint() const {
    return {240, qMax(52, layout()->sizeHint().height())};
}

void GroupRow::recolour() {
    const Tg& tg = TgX::tg(this);
    QColor c = spec_.tone == RowTone::accent ? tg.accent : spec_.tone == RowTone::danger ? tg.danger : tg.textMain;
    if (!isEnabled()) c = tg.textMuted;
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
    if (glyph_) glyph_->setColor(spec_.tone == RowTone::normal && isEnabled() ? tg.textMuted : c);
    if (trailing_) trailing_->setStyleSheet(QStringLiteral("color: %1;").arg(tg.accent.name()));
}

void GroupRow::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) recolour();
    QAbstractButton::changeEvent(e);
}

void GroupRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Tg& tg = TgX::tg(this);
    if (isEnabled() && (isDown() || underMouse())) p.fillRect(rect(), mixColor(tg.bg, tg.fill, isDown() ? 1.0 : 0.5));
}

QWidget* groupSwitchRow(const QString& name, const QString& title, const QString& hint, bool on, bool enabled,
                        std::function<void(bool)> flip) {
    auto* row = new QWidget;
    row->setObjectName(name);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 8, 16, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* label = new QLabel(title);
    label->setFont(uiFont(15.5));
    texts->addWidget(label);
    if (!hint.isEmpty()) {
        auto* sub = new QLabel(hint);
        sub->setObjectName("hint");
        sub->setProperty("role", "muted");
        sub->setFont(uiFont(13));
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    h->addLayout(texts, 1);
    auto* sw = new Switch;
    sw->setObjectName(name + "Switch");
    sw->setCheckable(true);
    sw->setChecked(on);
    sw->setEnabled(enabled);
    // The switch shows the server's answer: a press asks, the reload shows the result.
    QObject::connect(sw, &QAbstractButton::clicked, sw, [sw, on, flip] {
        sw->setChecked(on);
        flip(!on);
    });
    h->addWidget(sw, 0, Qt::AlignVCenter);
    return row;
}

QCoro::Task<std::optional<QString>> pickInSheet(const QWidget* context, QString heading, QList<SheetChoice> choices) {
    auto* sheet = new QWidget;
    sheet->setObjectName("groupSheet");
    auto* col = new QVBoxLayout(sheet);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(0);
    if (!heading.isEmpty()) {
        auto* title = new QLabel(heading);
        title->setObjectName("heading");
        title->setFont(uiFont(16, 600));
        title->setContentsMargins(16, 4, 16, 10);
        col->addWidget(title);
    }
    for (const SheetChoice& c : choices) {
        auto* row = new GroupRow({.name = "choice-" + c.key, .title = c.label, .glyph = c.glyph, .tone = c.tone});
        const QString key = c.key;
        QObject::connect(row, &QAbstractButton::clicked, row, [row, key] { closeModal(row, key); });
        col->addWidget(row);
    }
    auto showing = showSheet<QString>(context, sheet);
    co_return co_await std::move(showing);
}

}  // namespace fenk::ui::groups
