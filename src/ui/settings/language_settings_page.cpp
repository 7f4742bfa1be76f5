/*
 * Holds the language page and, inside it, the translation section. The section keeps no settings
 * of its own: a click calls a setter on the shared Tr object, and refresh copies Tr's values back
 * into the rows, also when Tr reports a change from elsewhere. The page adds or removes the
 * section as translation becomes available or not. Picking an app language returns to the
 * navigator's first page and then switches the texts.
 */
#include "ui/settings/language_settings_page.h"

#include <QFontDatabase>
#include <QVBoxLayout>

#include "im/pipeline/tr_settings.h"
#include "services/i18n.h"
#include "services/i18n_packs.h"
#include "ui/chat/translate/draft_translation.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/me/me_row.h"
#include "ui/settings/page_rows.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/common.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::settings {

using i18n::t;

namespace {

// Gives the script a font must cover for the language. Codes are matched exactly and all others
// count as Latin, so a new language with its own script needs a line here, or it is judged by
// Latin fonts.
QFontDatabase::WritingSystem scriptOf(const QString& code) {
    if (code == QLatin1String("zh-CN")) return QFontDatabase::SimplifiedChinese;
    if (code == QLatin1String("zh-TW")) return QFontDatabase::TraditionalChinese;
    if (code == QLatin1String("ja")) return QFontDatabase::Japanese;
    if (code == QLatin1String("ko")) return QFontDatabase::Korean;
    if (code == QLatin1String("th")) return QFontDatabase::Thai;
    if (code == QLatin1String("vi")) return QFontDatabase::Vietnamese;
    return QFontDatabase::Latin;
}

}  // namespace

// Takes both a text pack and at least one installed font for the script: "ja" with a pack but no
// Japanese font is not offered.
bool languageOffered(const QString& code) {
    return i18n::hasPack(code) && !QFontDatabase::families(scriptOf(code)).isEmpty();
}

namespace {

// The key serves as the row's object name, by which pick() finds the rows again.
SettingRow* langCheckRow(const QString& key, const QString& title, const QString& subtitle = {}) {
    return new SettingRow(key, title, {.end = RowEnd::check, .subtitle = subtitle});
}

}  // namespace

TranslateSettings::TranslateSettings(QWidget* parent) : QWidget(parent) {
    setObjectName("translateSettings");
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new SectionHeader(t("translate.myLang")));
    follow_ = langCheckRow("lang-follow", t("translate.followApp"), i18n::langName(i18n::appLang()));
    QList<QWidget*> rows = {follow_};
    // Named as the draft bar names them: a script no installed font draws
    // reads as the language's English name, never as boxes.
    const QList<QFontDatabase::WritingSystem> scripts = QFontDatabase::writingSystems();
    for (const i18n::Language& lang : i18n::languages()) {
        SettingRow* row = langCheckRow("lang-" + lang.code, chat::translate::draftLangLabel(lang.code, scripts));
        // Carries the code on the row itself, so refresh and the click handlers need no second
        // list kept in the same order.
        row->setProperty("langCode", lang.code);
        langRows_ << row;
        rows << row;
    }
    col->addWidget(meRowGroup(rows));
    col->addWidget(new SectionHeader(t("translate.mode")));
    modeBoth_ = langCheckRow("mode-both", t("translate.modeBoth"));
    modeOnly_ = langCheckRow("mode-only", t("translate.modeOnly"));
    col->addWidget(meRowGroup({modeBoth_, modeOnly_}));
    col->addWidget(new MeFoot(t("translate.settingsFoot")));
    draftButton_ = new SettingRow("draft-button", t("translate.composeButton"), {.end = RowEnd::toggle});
    col->addWidget(meRowGroup({draftButton_}));
    col->addWidget(new MeFoot(t("translate.composeButtonFoot")));

    Tr& tr = Tr::I();
    // An empty language stands for following the app, and refresh checks this row on the same
    // condition.
    connect(follow_, &QAbstractButton::clicked, this, [this, &tr] { save(tr.setLang(QString())); });
    for (SettingRow* row : langRows_)
        connect(row, &QAbstractButton::clicked, this,
                [this, &tr, code = row->property("langCode").toString()] { save(tr.setLang(code)); });
    connect(modeBoth_, &QAbstractButton::clicked, this, [this, &tr] { save(tr.setMode(QStringLiteral("both"))); });
    connect(modeOnly_, &QAbstractButton::clicked, this, [this, &tr] { save(tr.setMode(QStringLiteral("only"))); });
    // The toggle has already flipped when this runs, so the new state is passed on as it is.
    connect(draftButton_, &QAbstractButton::clicked, this, [this, &tr](bool on) { save(tr.setDraftButton(on)); });
    // Connected before the load below starts, so the values it brings in reach the rows. The
    // refresh() that follows shows what Tr holds already, without waiting for the load.
    connect(&tr, &Tr::changed, this, [this] { refresh(); });
    refresh();
    launch(this, [](Tr& settings) -> QCoro::Task<> {
        QCoro::Task<bool> loading = settings.load(true);
        co_await std::move(loading);
    }(tr));
}

// Sets every row from Tr, which also undoes the toggling a check row does by itself when clicked.
// With Tr's language at "ja", the follow row is cleared and only the "ja" row is checked. A mode
// other than "only" shows as both.
void TranslateSettings::refresh() {
    const Tr& tr = Tr::I();
    follow_->setChecked(tr.lang.isEmpty());
    for (SettingRow* row : langRows_) row->setChecked(row->property("langCode").toString() == tr.lang);
    modeBoth_->setChecked(tr.mode != QLatin1String("only"));
    modeOnly_->setChecked(tr.mode == QLatin1String("only"));
    draftButton_->setChecked(tr.draftButton);
}

// Takes a setter that is already running, since a QCoro task starts when it is called, and waits
// for the rest of it only to report a failure. The toast is skipped when the section has been
// removed by then.
void TranslateSettings::save(QCoro::Task<> setter) {
    refresh();  // the rows follow Tr, which the setter changed at once
    launch(this, [](TranslateSettings* section, QCoro::Task<> task) -> QCoro::Task<> {
        Alive alive(section);
        try {
            co_await std::move(task);
        } catch (...) {
            if (alive) common::toast(section, common::errText(std::current_exception()));
        }
    }(this, std::move(setter)));
}

LangTranslatePage::LangTranslatePage(QWidget* parent) : MePage(t("me.lang"), parent) {
    setObjectName("langTranslatePage");
    QVBoxLayout* col = column();
    col->addWidget(new SectionHeader(i18n::langTitle()));
    // An empty choice means automatic, which is the state the first row stands for.
    const QString chosen = i18n::langChoice();
    auto* autoRow = langCheckRow("lang-auto", t("lang.auto"), i18n::langName(i18n::systemLang()));
    autoRow->setChecked(chosen.isEmpty());
    connect(autoRow, &QAbstractButton::clicked, this, [this] { launch(this, pick(QString())); });
    QList<QWidget*> rows = {autoRow};
    // A chosen language stays listed even if its pack or font is missing, otherwise no row would
    // show the current choice.
    for (const i18n::Language& lang : i18n::languages()) {
        // Only languages with their own texts and a font to show them.
        if (!languageOffered(lang.code) && chosen != lang.code) continue;
        SettingRow* row = langCheckRow("app-lang-" + lang.code, lang.name);
        row->setChecked(chosen == lang.code);
        connect(row, &QAbstractButton::clicked, this, [this, code = lang.code] { launch(this, pick(code)); });
        rows << row;
    }
    col->addWidget(meRowGroup(rows));
    // An empty holder keeps the section's place above the bottom spacing, so it can be added or
    // taken away later without touching the other rows.
    translateSlot_ = new QWidget;
    auto* slot = new QVBoxLayout(translateSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    col->addWidget(translateSlot_);
    col->addSpacing(24);
    // Availability may become known only after a load, so both signals lead to the same check, and
    // the direct call below covers a value that is there already.
    connect(&Tr::I(), &Tr::changed, this, [this] { refreshTranslate(); });
    connect(&Tr::I(), &Tr::loadEnded, this, [this] { refreshTranslate(); });
    refreshTranslate();
}

// Acts only when availability and the section's presence differ, so frequent change signals do not
// rebuild it.
void LangTranslatePage::refreshTranslate() {
    const bool show = Tr::I().available;
    if (show && !translate_) {
        translate_ = new TranslateSettings(translateSlot_);
        translateSlot_->layout()->addWidget(translate_);
    } else if (!show && translate_) {
        // Deleted later because one of the section's own handlers may still be running. The
        // pointer is cleared now, so that the next call can create a new section.
        translate_->deleteLater();
        translate_ = nullptr;
    }
}

// Ends early when the choice is unchanged, restoring the check marks without leaving the page. An
// empty code selects the automatic row.
QCoro::Task<> LangTranslatePage::pick(QString code) {
    if (code == i18n::langChoice()) {
        // A check row toggles itself on a click: show the choice again.
        for (auto* row : findChildren<SettingRow*>())
            if (row->objectName() == "lang-auto" || row->objectName().startsWith("app-lang-"))
                row->setChecked(row->objectName() == (code.isEmpty() ? QString("lang-auto") : "app-lang-" + code));
        co_return;
    }
    // Leaving first may close this page, so what follows uses only the code, which the coroutine
    // keeps in its own frame. Without a navigator the language is switched in place.
    if (Navigator* nav = Navigator::of(this)) nav->popToFirst();
    QCoro::Task<void> switching = i18n::setLang(code);
    co_await std::move(switching);
}

}  // namespace fenk::ui::settings

#include "moc_language_settings_page.cpp"
