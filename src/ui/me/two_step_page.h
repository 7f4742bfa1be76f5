#pragma once
// Turns two-step verification of the account on or off. The back end keeps
// the setting; the page shows it and changes it after the account password.
#include <qcoro/qcorotask.h>

#include <optional>

#include "ui/me/me_page.h"
#include "util/json.h"

class QPushButton;

namespace fenk::ui::me {

class TwoStepPage : public MePage {
    Q_OBJECT
public:
    static constexpr int kHintMax = 32;

    explicit TwoStepPage(QWidget* parent = nullptr);
    const std::optional<Json>& state() const { return state_; }
    bool on() const;
    bool busy() const { return busy_; }
    void save();

    // The state after a toggle: the old one with every key of the reply over it.
    static Json merged(const Json& state, const Json& reply);

private:
    QCoro::Task<> load();
    QCoro::Task<> toggle();
    void build();

    std::optional<Json> state_;
    QLineEdit* hint_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* save_ = nullptr;
    bool busy_ = false;
};

}  // namespace fenk::ui::me
