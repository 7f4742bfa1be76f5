#pragma once
// The keyboard shortcuts: the six in-app actions (rebindable), the fixed
// keys shown for information, and the global screenshot hot key. A small
// recorder dialog captures a new combination.
#include "ui/me/me_page.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;

namespace fenk::ui::settings {

// The recorder dialog's content: takes the focus and every key; a key-down
// with a named key replaces the shown combination.
class ShortcutRecorder : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutRecorder(const QString& what, QWidget* parent = nullptr);
    std::optional<QString> combo() const { return combo_; }
    // The handler of a key-down: modifiers as held now.
    void record(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    std::optional<QString> combo_;
    QLabel* shown_;
    QPushButton* save_;
};

class ShortcutSettingsPage : public me::MePage {
    Q_OBJECT
public:
    explicit ShortcutSettingsPage(QWidget* parent = nullptr);

    // What a recorded combination does (the page's checks, then the setters).
    void applyBinding(int action, const QString& combo);
    QCoro::Task<> applyHotKey(QString combo);
    QCoro::Task<> reset();

private:
    void rebuild();
    QCoro::Task<> rebind(int action);
    QCoro::Task<> rebindHotKey();
    QCoro::Task<std::optional<QString>> record(QString what, bool global);

    QWidget* list_ = nullptr;
};

}  // namespace fenk::ui::settings
