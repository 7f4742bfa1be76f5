#pragma once
// Dialogs, bottom sheets and menus on the root overlay, awaited for their
// result. Content calls closeModal(this, value) from any widget inside; a
// dismissible modal closes with nothing on Escape or a click outside.
#include <qcoro/qcorotask.h>
#include <QWidget>

#include <any>
#include <optional>

#include "ui/kit/completer.h"

namespace fenk::ui {

enum class ModalKind { Dialog, Sheet, Menu };

struct ModalOptions {
    bool dismissible = true;
    int maxWidth = 0;  // 0: the kind's default (dialog 400, sheet 560)
    QPoint anchor{};   // menus: top-left corner in overlay coordinates
};

class ModalRoute : public QWidget {
    Q_OBJECT
public:
    ModalRoute(ModalKind kind, QWidget* content, ModalOptions options);

    void close(std::any result);
    void dismiss() { close(std::any{}); }
    Completer<std::any> result() const { return result_; }
    QWidget* panel() const { return panel_; }
    // Sizes and positions the panel for the kind (called on resize).
    void place();
    // Menus: a new top-left corner (the content grew and was placed again).
    void setAnchor(QPoint anchor) {
        options_.anchor = anchor;
        place();
    }

    // The modal that holds view, or null.
    static ModalRoute* of(const QWidget* view);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    ModalKind kind_;
    ModalOptions options_;
    QWidget* panel_;
    Completer<std::any> result_;
    bool closed_ = false;
};

// Opens content in a modal above everything (the root navigator's overlay).
// Without an overlay above context, nothing is shown and the result is nothing.
Completer<std::any> openModal(const QWidget* context, ModalKind kind, QWidget* content,
                              ModalOptions options = {});

template <typename T>
QCoro::Task<std::optional<T>> showModal(const QWidget* context, ModalKind kind, QWidget* content,
                                        ModalOptions options = {}) {
    // Named, not temporaries: GCC 12 may destroy temporaries of a co_await
    // expression twice.
    Completer<std::any> modal = openModal(context, kind, content, options);
    QCoro::Task<std::any> future = modal.future();
    std::any result = co_await std::move(future);
    if (auto* v = std::any_cast<T>(&result)) co_return std::move(*v);
    co_return std::nullopt;
}

template <typename T>
QCoro::Task<std::optional<T>> showDialog(const QWidget* context, QWidget* content,
                                         ModalOptions options = {}) {
    return showModal<T>(context, ModalKind::Dialog, content, options);
}

template <typename T>
QCoro::Task<std::optional<T>> showSheet(const QWidget* context, QWidget* content,
                                        ModalOptions options = {}) {
    return showModal<T>(context, ModalKind::Sheet, content, options);
}

// Closes the modal that holds view with the result (nothing when std::any{}).
void closeModal(const QWidget* view, std::any result);

}  // namespace fenk::ui
