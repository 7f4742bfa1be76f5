/*
 * Builds a title with a muted note under it, either as a bare widget for tab bodies or inside a
 * Page.
 */
#include "ui/nav/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "services/i18n.h"

namespace fenk::ui {

QWidget* placeholderBody(const QString& title, QWidget* parent) {
    auto* body = new QWidget(parent);
    body->setObjectName("placeholderBody");
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(8);
    // This stretch and the equal one after the note share the spare height, which keeps both
    // labels in the vertical middle.
    layout->addStretch(1);
    auto* heading = new QLabel(title, body);
    heading->setObjectName("placeholderTitle");
    heading->setProperty("role", "title");
    heading->setAlignment(Qt::AlignCenter);
    auto* note = new QLabel(i18n::t("app.nav.placeholder.soon"), body);
    note->setObjectName("placeholderNote");
    note->setProperty("role", "muted");
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(note);
    layout->addStretch(1);
    return body;
}

PlaceholderPage::PlaceholderPage(const QString& title, const QString& surface, QWidget* parent)
    : Page(title, surface, parent) {
    // The title is used twice, for the Page itself and for the heading in its body.
    bodyLayout()->addWidget(placeholderBody(title, body()));
}

}  // namespace fenk::ui

#include "moc_placeholder_page.cpp"
