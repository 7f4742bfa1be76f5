#pragma once
// The feedback every screen shares: the text of an error, the toast, the
// yes/no question and the one-line text question. A failed user action shows
// errText of its error as a toast.
#include <qcoro/qcorotask.h>
#include <QString>

#include <exception>
#include <optional>

class QWidget;

namespace fenk::ui {
class Overlay;
}

namespace fenk::common {

// The text shown for an error (server messages translated, transport
// failures as the network error text, labels of generic errors removed).
QString errText(const std::exception_ptr& error);
QString errText(const std::exception& error);

// One toast at a time, in the root overlay above context (nothing without one).
void toast(const QWidget* context, const QString& text);
// The same on a given overlay, for when the view that asked may be gone.
void toastOn(ui::Overlay* overlay, const QString& text);
// How long a toast of this text stays: 2 s plus 40 ms per UTF-16 unit, at most 5 s.
int toastLifetimeMs(const QString& text);

struct ConfirmOptions {
    QString body{};       // shown under the title when not empty
    QString ok{};         // OK label; "common.confirm" when empty
    bool danger = false;  // OK label in the danger colour
};
// True only when the user pressed OK.
QCoro::Task<bool> confirm(const QWidget* context, QString title, ConfirmOptions options = {});

struct PromptOptions {
    QString hint{};
    QString initial{};
};
// The trimmed text on confirm (possibly empty); nothing when cancelled or dismissed.
QCoro::Task<std::optional<QString>> prompt(const QWidget* context, QString title, int maxLength,
                                           PromptOptions options = {});

}  // namespace fenk::common
