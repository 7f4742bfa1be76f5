#pragma once
// An honest page for a screen that is not built yet: its title and a short
// line saying so, nothing that looks like it works.
#include "ui/kit/page.h"

namespace fenk::ui {

class PlaceholderPage : public Page {
    Q_OBJECT
public:
    // surface: the page background token ("bg", "grouped" or "chat").
    explicit PlaceholderPage(const QString& title, const QString& surface = "bg",
                             QWidget* parent = nullptr);
};

// The same body without a page around it, for tab bodies.
QWidget* placeholderBody(const QString& title, QWidget* parent = nullptr);

}  // namespace fenk::ui
