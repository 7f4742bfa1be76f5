#pragma once
// The layer above a navigator's routes: dialogs, sheets and menus (modal),
// lock screens above them, and toasts on top. While only toasts are shown the
// overlay lets pointer input through to the page below.
#include <QPointer>
#include <QWidget>

namespace fenk::ui {

class Overlay : public QWidget {
    Q_OBJECT
public:
    enum class Layer { Modal = 0, Lock = 1, Toast = 2 };

    // Covers host (usually a navigator) and follows its size.
    explicit Overlay(QWidget* host);
    ~Overlay() override;

    // Takes the entry, sizes it to the overlay and puts it on top of its layer.
    void insert(QWidget* entry, Layer layer);
    // Takes the entry out at once and deletes it from the event loop.
    void remove(QWidget* entry);

    bool hasModal() const;
    QList<QWidget*> entries(Layer layer) const;

    // The overlay for app-wide feedback seen from a view: the root navigator's.
    static Overlay* of(const QWidget* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> widget;
        Layer layer;
        QPointer<QWidget> focusBefore;
    };
    void restack();
    void prune();

    QList<Entry> entries_;
};

}  // namespace fenk::ui
