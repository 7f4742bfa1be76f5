/*
 * Builds the chat settings page from rows that open other pages, start a dialog or set the theme.
 * The mascot choice runs in a circle: pickMascot shows the dialog, a clicked option closes it with
 * the mascot's name, the name goes into Preferences, and showMascot reads it back into the row.
 * The row and the dialog's options are buttons that paint themselves, so whatever changes their
 * look has to ask for a repaint.
 */
#include "ui/settings/chat_settings_page.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "services/stickers.h"
#include "services/i18n.h"
#include "services/preferences.h"
#include "ui/chats/folders_page.h"
#include "ui/composer/toolbar_customize.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/modal.h"
#include "ui/me/me_row.h"
#include "ui/nav/nav.h"
#include "ui/settings/menu_settings_page.h"
#include "ui/settings/page_rows.h"
#include "ui/settings/settings_rows.h"
#include "ui/settings/shortcut_settings_page.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_choice.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/tokens.h"
#include "ui/widgets/small_views.h"
#include "ui/widgets/sticker_art.h"

namespace fenk::ui::settings {

using i18n::t;

namespace {

// Read by currentMascot and written by pickMascot; under another key, the choice already stored
// would no longer be found.
const QString kMascotKey = QStringLiteral("stickerMascot");

QPixmap mascotGreeting(const QString& mascot, int side) {
    return sticker_art::stickerPixmap(Sticker{mascot, QStringLiteral("hello")}, side);
}

// The mascot row: greeting picture, title and subtitle, the mascot's name at the end.
class MascotRow : public QAbstractButton {
public:
    explicit MascotRow(QWidget* parent = nullptr) : QAbstractButton(parent) {
        setObjectName("settings-sticker-mascot");
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(64);
    }
    // A plain field with no setter: whoever changes it must call update() for the new mascot to
    // appear.
    QString mascot;

protected:
    // Draws the name at the right end first, because its measured width decides how much room the
    // title and subtitle get.
    void paintEvent(QPaintEvent*) override {
        const Tg& tg = TgX::tg(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            QColor hover = tg.textMain;
            hover.setAlphaF(0.06);
            p.fillRect(rect(), hover);
        }
        const int pad = 16;  // the columns of the rows around it
        p.drawPixmap(QRect(pad, (height() - 24) / 2, 24, 24), mascotGreeting(mascot, 24));
        p.setFont(uiFont(14));
        const QString name = stickers::mascotName(mascot);
        const int nameWidth = p.fontMetrics().horizontalAdvance(name);
        p.setPen(tg.textMuted);
        p.drawText(QRect(width() - 12 - nameWidth, 0, nameWidth, height()), Qt::AlignVCenter, name);
        // With a width of 400 and a name 50 wide, the text starts at 52 and gets 270 pixels. It
        // ends at 322, and the name starts at 338. Only the subtitle is shortened with an ellipsis
        // when it does not fit.
        const int left = pad + 22 + 14, textWidth = width() - left - pad - nameWidth - 12;
        p.setFont(uiFont(15));
        p.setPen(tg.textMain);
        p.drawText(QRect(left, 10, textWidth, 24), Qt::AlignVCenter, t("sticker.setting"));
        p.setFont(uiFont(13));
        p.setPen(tg.textMuted);
        p.drawText(QRect(left, 34, textWidth, 20), Qt::AlignVCenter,
                   p.fontMetrics().elidedText(t("sticker.settingSub"), Qt::ElideRight, textWidth));
    }
    // The hover background is chosen in paintEvent from underMouse(), so entering and leaving only
    // need to request a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

// One option of the mascot dialog: picture, name, and a check on the current one.
class MascotOption : public QAbstractButton {
public:
    // The check mark is fixed at construction, which is enough because the dialog is built anew
    // for each pick and closes on the first click.
    MascotOption(const QString& mascot, bool current, QWidget* parent)
        : QAbstractButton(parent), mascot_(mascot), current_(current) {
        setObjectName("sticker-mascot-" + mascot);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(60);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Tg& tg = TgX::tg(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), underMouse() ? mixColor(tg.bg, tg.textMain, 0.05) : tg.bg);
        p.drawPixmap(QRect(24, 10, 40, 40), mascotGreeting(mascot_, 40));
        p.setFont(uiFont(16));
        p.setPen(tg.textMain);
        // Leaves the end of the row to the check mark: at a width of 400 the name may run from 76
        // to 356, and the mark covers about 362 to 375.
        p.drawText(QRect(24 + 40 + 12, 0, width() - 120, height()), Qt::AlignVCenter, stickers::mascotName(mascot_));
        if (current_) {
            p.setPen(QPen(tg.accent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c(width() - 32, height() / 2.0);
            // The mark is one stroke around c: from the left, down to the low point, then up to
            // the right.
            p.drawPolyline(QPolygonF({c + QPointF(-6, 0), c + QPointF(-1.5, 4.5), c + QPointF(7, -5)}));
        }
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QString mascot_;
    bool current_;
};

// Returns the dialog's content without a parent, ready for showDialog. The current mascot only
// decides which option carries the check mark.
QWidget* mascotDialog(const QString& current) {
    auto* box = new QWidget;
    box->setObjectName("mascotDialog");
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 18, 0, 10);
    col->setSpacing(0);
    auto* title = new QLabel(t("sticker.setting"), box);
    title->setFont(uiFont(17, 600));
    title->setContentsMargins(24, 0, 24, 10);
    col->addWidget(title);
    for (const QString& mascot : stickers::mascots()) {
        auto* option = new MascotOption(mascot, mascot == current, box);
        // The closing value must be a QString, the type pickMascot awaits from showDialog. The
        // name is captured by copy, as the loop variable is gone by the time of a click.
        QObject::connect(option, &QAbstractButton::clicked, box, [option, mascot] { closeModal(option, mascot); });
        col->addWidget(option);
    }
    return box;
}

}  // namespace

ChatSettingsPage::ChatSettingsPage(QWidget* parent) : MePage(t("me.chat"), parent) {
    setObjectName("chatSettingsPage");
    QVBoxLayout* col = column();
    col->addSpacing(8);
    auto* folders = new MeRow("chat-folders", SettingsIcon::weekColumns, t("settings.folders"));
    auto* menu = new MeRow("settings-message-menu", SettingsIcon::menu, t("msgMenu.title"));
    auto* mascot = new MascotRow;
    // Kept as a plain QWidget pointer because MascotRow is known only inside this source file;
    // showMascot casts it back.
    mascotRow_ = mascot;
    col->addWidget(meRowGroup({folders, menu, mascot}));
    col->addWidget(new SectionHeader(t("settings.desktopSection")));
    auto* toolbar = new MeRow("chat-toolbar", SettingsIcon::edit, t("me.toolbar"), {.sub = t("me.toolbarSub")});
    auto* keys = new MeRow("chat-shortcuts", SettingsIcon::keyboard, t("settings.shortcuts"));
    col->addWidget(meRowGroup({toolbar, keys}));
    col->addWidget(new SectionHeader(t("settings.theme")));
    // The keys become the rows' object names, and the click handler finds the rows by their
    // "theme-" prefix. A new entry needs that prefix to take part in the marking.
    const struct {
        const char* key;
        const char* label;
        ThemeMode mode;
    } themes[] = {{"theme-system", "settings.themeSystem", ThemeMode::System},
                  {"theme-light", "settings.themeLight", ThemeMode::Light},
                  {"theme-dark", "settings.themeDark", ThemeMode::Dark}};
    QList<QWidget*> themeRows;
    for (const auto& choice : themes) {
        auto* row = new SettingRow(choice.key, t(choice.label), {.end = RowEnd::check});
        row->setChecked(ThemeController::I().mode() == choice.mode);
        // A check row toggles itself on a click, so the handler sets every theme row anew from its
        // stored mode. After a click on the dark row, only the row whose property equals Dark is
        // checked, even if it was checked before.
        connect(row, &QAbstractButton::clicked, this, [this, mode = choice.mode] {
            chooseThemeMode(mode);
            for (auto* r : findChildren<SettingRow*>())
                if (r->objectName().startsWith("theme-"))
                    r->setChecked(r->property("themeMode").toInt() == int(mode));
        });
        // Read only when a row is clicked, so setting it after the connect is early enough.
        row->setProperty("themeMode", int(choice.mode));
        themeRows << row;
    }
    col->addWidget(meRowGroup(themeRows));
    col->addSpacing(24);

    connect(folders, &QAbstractButton::clicked, this, [this] { open(new chats::FoldersPage); });
    connect(menu, &QAbstractButton::clicked, this, [this] { open(new MessageMenuSettingsPage); });
    connect(keys, &QAbstractButton::clicked, this, [this] { open(new ShortcutSettingsPage); });
    connect(mascot, &QAbstractButton::clicked, this, [this] { launch(this, pickMascot()); });
    connect(toolbar, &QAbstractButton::clicked, this, [this] {
        // The page is passed as a parameter, which the coroutine keeps in its own frame; a capture
        // would be lost with the temporary lambda once the coroutine suspends.
        launch(this, [](const QWidget* from) -> QCoro::Task<> {
            QCoro::Task<void> showing = showToolbarCustomize(from);
            co_await std::move(showing);
        }(this));
    });
    // The row is created with an empty mascot name, so it has to be filled before the page is
    // first painted.
    showMascot();
}

// An empty stored string counts as no choice. Either way the name passes through validMascot, so
// callers get its answer and not the raw preference.
QString ChatSettingsPage::currentMascot() {
    const QString stored = Preferences::I().getString(kMascotKey);
    return stickers::validMascot(stored.isEmpty() ? std::nullopt : std::optional<QString>(stored));
}

// The cast holds because the constructor is the one place that sets mascotRow_, and it sets a
// MascotRow.
void ChatSettingsPage::showMascot() {
    static_cast<MascotRow*>(mascotRow_)->mascot = currentMascot();
    mascotRow_->update();
}

// Lets a click handler return at once while the push runs on as a coroutine. The new page comes
// without a parent and is handed to the navigator; the result it may close with is not used.
void ChatSettingsPage::open(QWidget* page) {
    launch(this, [](const QWidget* from, QWidget* p) -> QCoro::Task<> {
        QCoro::Task<std::optional<bool>> opening = nav::push(from, p);
        co_await std::move(opening);
    }(this, page));
}

// Awaits the dialog and stores the answer. A dismissed dialog gives no value, and picking the
// current mascot changes nothing, so both leave the preference untouched.
QCoro::Task<> ChatSettingsPage::pickMascot() {
    const QString current = currentMascot();
    Alive alive(this);
    QCoro::Task<std::optional<QString>> asking = showDialog<QString>(this, mascotDialog(current));
    const std::optional<QString> chosen = co_await std::move(asking);
    if (!chosen || *chosen == current) co_return;
    // Written before the Alive check, so the choice is kept even if the page was closed in the
    // meantime; only the repaint of the row needs the page.
    Preferences::I().setString(kMascotKey, *chosen);
    if (alive) showMascot();
}

}  // namespace fenk::ui::settings
