/*
 * Builds the widgets the group pages share: pressable rows, switch rows, a choice sheet, centred
 * labels and the edit button. GroupRow lays itself out once from its look and afterwards changes
 * only its colours, when the theme or its enabled state changes. pickInSheet() makes its choices
 * out of GroupRows and hands back the key of the pressed one. A switch row doesn't keep a new
 * state itself: it reports the wish through a callback, and a rebuilt row shows the result.
 */
#include "ui/groups/group_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "services/i18n.h"
#include "ui/kit/modal.h"
#include "ui/kit/switch.h"
#include "ui/me/me_icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar.h"

namespace fenk::ui::groups {

// Places the parts from left to right: avatar or glyph, the texts, then the trailing label. If
// both an avatar and a glyph are given, the avatar wins. Parts that are not given leave their
// pointers unset, which is why recolour() checks glyph_ and trailing_.
GroupRow::GroupRow(GroupRowLook look, QWidget* parent) : QAbstractButton(parent), look_(std::move(look)) {
    setObjectName(look_.name);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(look_.title);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(16, 8, 16, 8);
    h->setSpacing(12);
    if (look_.avatarID) {
        h->addWidget(new Avatar(*look_.avatarID, look_.avatarName,
                                look_.avatarFace.isEmpty() ? std::nullopt : std::optional(look_.avatarFace),
                                look_.avatarSize));
    } else if (look_.glyph) {
        glyph_ = new GlyphView(*look_.glyph, 22);
        h->addWidget(glyph_);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(look_.title);
    title_->setFont(uiFont(15.5));
    if (look_.centred) title_->setAlignment(Qt::AlignCenter);
    texts->addWidget(title_);
    if (!look_.subtitle.isEmpty()) {
        subtitle_ = new QLabel(look_.subtitle);
        subtitle_->setObjectName("subtitle");
        subtitle_->setProperty("role", "muted");
        subtitle_->setFont(uiFont(13));
        subtitle_->setWordWrap(true);
        texts->addWidget(subtitle_);
    }
    h->addLayout(texts, 1);
    if (!look_.trailing.isEmpty()) {
        trailing_ = new QLabel(look_.trailing);
        trailing_->setObjectName("trailing");
        trailing_->setFont(uiFont(14));
        h->addWidget(trailing_);
    }
    // Must come after the labels exist, as it writes to title_ without a check. The style sheets
    // hold fixed colour values, so a theme change has to run it again.
    recolour();
    themes().changed.watch(this, [this](quint64) { recolour(); });
}

QSize GroupRow::sizeHint() const {
    // At least 52 high: contents of 40 give 52, contents of 70 give 70, so a wrapped subtitle can
    // make the row grow.
    return {240, qMax(52, layout()->sizeHint().height())};
}

void GroupRow::recolour() {
    const Tg& tg = TgX::tg(this);
    QColor c = look_.tone == RowTone::accent ? tg.accent : look_.tone == RowTone::danger ? tg.danger : tg.textMain;
    // Being disabled overrides the tone, so even a danger row turns muted.
    if (!isEnabled()) c = tg.textMuted;
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
    // In a normal enabled row the glyph is muted beside a title in the main colour; with the
    // accent or danger tone both share one colour.
    if (glyph_) glyph_->setColor(look_.tone == RowTone::normal && isEnabled() ? tg.textMuted : c);
    if (trailing_) trailing_->setStyleSheet(QStringLiteral("color: %1;").arg(tg.accent.name()));
}

void GroupRow::changeEvent(QEvent* e) {
    // Callers may disable a row after building it, as the join mode row does, so the colours
    // chosen in the constructor have to be redone.
    if (e->type() == QEvent::EnabledChange) recolour();
    QAbstractButton::changeEvent(e);
}

void GroupRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Tg& tg = TgX::tg(this);
    // Paints only the background, as the labels are child widgets that draw themselves. A pressed
    // row gets the full fill colour, a hovered one half of it, and a disabled one none.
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
        // A checkable button has already flipped itself when clicked arrives, so this puts it
        // back. With on false, the press shows true, this line returns it to false, and flip(true)
        // asks for the change. Setting the state emits toggled and not clicked, so the handler
        // isn't entered again.
        sw->setChecked(on);
        flip(!on);
    });
    h->addWidget(sw, 0, Qt::AlignVCenter);
    return row;
}

// The heading and choices are taken by value, so they live in the coroutine's frame while the
// sheet is open.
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
        // The key is passed as a QString, the same type showSheet() is asked for below.
        QObject::connect(row, &QAbstractButton::clicked, row, [row, key] { closeModal(row, key); });
        col->addWidget(row);
    }
    auto showing = showSheet<QString>(context, sheet);
    co_return co_await std::move(showing);
}

QLabel* infoLabel(const QString& text, qreal size, int weight, const char* name, const char* role) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setFont(uiFont(size, weight));
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    // A null role leaves the property unset, so no role styling applies.
    if (role) label->setProperty("role", role);
    return label;
}

QToolButton* infoEditButton(QWidget* page) {
    auto* b = new QToolButton;
    b->setObjectName("editName");
    b->setToolTip(i18n::t("app.groups.groupInfoPage.editNameTip"));
    b->setAutoRaise(true);
    // Sized in device pixels to stay sharp: at a ratio of 2 the pixmap is 44 x 44, while the
    // drawing below still uses 22 x 22 logical units.
    QPixmap pix(QSize(22, 22) * page->devicePixelRatioF());
    pix.setDevicePixelRatio(page->devicePixelRatioF());
    // A new pixmap has undefined contents, so it is cleared before painting.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    me::paintMeGlyph(p, me::MeGlyph::Edit, QRectF(1, 1, 20, 20), TgX::tg(page).textMain);
    // Painting has to end before the pixmap is copied into the icon, as the painter would
    // otherwise still be active on it.
    p.end();
    b->setIcon(QIcon(pix));
    b->setIconSize({22, 22});
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace fenk::ui::groups

#include "moc_group_widgets.cpp"
