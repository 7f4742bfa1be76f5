#pragma once
// The app language (upper half) and, while the back end offers translation,
// the user's translation settings (TranslateSettings, lower half).
#include "ui/me/me_page.h"

#include <qcoro/qcorotask.h>

namespace fenk::ui::settings {

class SettingRow;

// The app language list offers a language only when it has texts of its own
// and the system has a font for its script.
bool languageOffered(const QString& code);

// The translation half: target language, display mode, the composer button.
// Follows Tr and reloads it (forced) each time it is created.
class TranslateSettings : public QWidget {
    Q_OBJECT
public:
    explicit TranslateSettings(QWidget* parent = nullptr);

private:
    void refresh();
    // Awaits one setter; its failure shows as a toast while the section is shown.
    void save(QCoro::Task<> setter);

    SettingRow* follow_;
    QList<SettingRow*> langRows_;
    SettingRow* modeBoth_;
    SettingRow* modeOnly_;
    SettingRow* draftButton_;
};

class LangTranslatePage : public me::MePage {
    Q_OBJECT
public:
    explicit LangTranslatePage(QWidget* parent = nullptr);

    // Chooses the app language (empty: follow the system).
    QCoro::Task<> pick(QString code);

private:
    void refreshTranslate();

    QWidget* translateSlot_;
    TranslateSettings* translate_ = nullptr;
};

}  // namespace fenk::ui::settings
