/*
 * Builds the scrolling body for pages derived from MePage, and the hidden-text field for secrets.
 * The constructor nests a column layout in a scroll area, and derived pages fill it through
 * column(). A page that redraws calls clearColumn() first, which also takes away the spinner from
 * addLoading().
 */
#include "ui/me/me_page.h"

#include <QLayoutItem>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace fenk::ui::me {

MePage::MePage(const QString& title, QWidget* parent) : Page(title, "grouped", parent) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName("meScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Keeps the area, its viewport and the content transparent so that the page's grouped
    // background shows through.
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 8, 0, 24);
    column_->setSpacing(0);
    column_->setAlignment(Qt::AlignTop);
    scroll->setWidget(content);
    bodyLayout()->addWidget(scroll);
}

void MePage::clearColumn() {
    // takeAt() hands over the item but not its widget, so both are freed here; a spacing has no
    // widget and loses just the item.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the page at once (lookups and focus see only the new
            // rows); deleted later, as it may be the row being clicked.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

void MePage::addLoading() {
    auto* spinner = new QProgressBar;
    spinner->setObjectName("loading");
    // A range of 0 to 0 makes Qt show a busy bar without a percentage.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(120);
    column_->addSpacing(80);
    column_->addWidget(spinner, 0, Qt::AlignHCenter);
}

QLineEdit* meSecretField(const QString& key, const QString& label, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(key);
    field->setPlaceholderText(label);
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet("lineedit-password-character: 8226;");
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    return field;
}

}  // namespace fenk::ui::me

#include "moc_me_page.cpp"
