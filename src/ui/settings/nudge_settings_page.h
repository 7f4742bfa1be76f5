#pragma once
// Who may nudge the user and the text their nudges carry; held by the back
// end only ("/me/nudge"): read on opening, written by Done.
#include "ui/me/me_page.h"

#include <qcoro/qcorotask.h>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace fenk::ui::settings {

class SettingRow;

class NudgeSettingsPage : public me::MePage {
    Q_OBJECT
public:
    static constexpr int kMaxNudgeText = 200;

    explicit NudgeSettingsPage(QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> save();
    QString mode() const { return mode_; }

private:
    void showMode(const QString& mode);
    void refreshDone();

    QString mode_ = QStringLiteral("friends");
    QString defaultText_;
    bool saving_ = false;
    bool loaded_ = false;
    QList<SettingRow*> modeRows_;
    QWidget* content_;
    QPlainTextEdit* text_;
    QLabel* counter_;
    QPushButton* done_;
};

}  // namespace fenk::ui::settings
