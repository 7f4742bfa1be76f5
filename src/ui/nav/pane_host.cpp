/*
 * Turns the current split::pane() value into widgets: a hint when there is no pane, or a fresh
 * Navigator with the pane's content as its first page. The constructor binds showPane to that
 * value. showPane retires the old navigator first, then builds the content and publishes the new
 * navigator through the pane's key, where split::paneNavigator() finds it.
 */
#include "ui/nav/pane_host.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/navigator.h"
#include "ui/theme/theme_controller.h"
#include "ui/nav/split.h"

namespace fenk::ui {

PaneHost::PaneHost(QWidget* parent) : QWidget(parent) {
    setObjectName("paneHost");
    setAttribute(Qt::WA_StyledBackground);
    setProperty("surface", "chat");
    auto* layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    empty_ = new QWidget(this);
    empty_->setObjectName("emptyPane");
    auto* center = new QVBoxLayout(empty_);
    auto* hint = new QLabel(i18n::t("components.emptyPane.hint"), empty_);
    hint->setObjectName("emptyPaneHint");
    center->addWidget(hint, 0, Qt::AlignCenter);
    layout->addWidget(empty_);
    // A capsule over the chat background, like the chat's date chips.
    themes().changed.bind(hint, [hint](const quint64&) {
        const Tg& tg = TgX::tg(hint);
        hint->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; "
                                           "border-radius: 12px; padding: 6px 14px; }")
                                .arg(tg.capsule.name(QColor::HexArgb)));
    });

    split::pane().bind(this, [this](const std::optional<split::Pane>& p) { showPane(p.has_value()); });
}

void PaneHost::showPane(bool hasPane) {
    if (!isOpen(this)) return;  // a closed home window's pane takes nothing
    auto* layout = static_cast<QStackedLayout*>(this->layout());
    if (navigator_) {
        // The carried-over page may already live elsewhere; only what is
        // still ours goes with the old navigator.
        Navigator* old = navigator_;
        // navigator_ is cleared before the teardown, and the old navigator is deleted from the
        // event loop, so code still running in one of its pages can return first.
        navigator_ = nullptr;
        layout->removeWidget(old);
        markClosed(old);
        old->hide();
        old->deleteLater();
    }
    const auto& pane = split::pane().get();
    QWidget* content = hasPane ? pane->build() : nullptr;
    // build() gives null when the pane's page has been destroyed and it holds no chat; the hint
    // then shows.
    if (!content) {
        layout->setCurrentWidget(empty_);
        return;
    }
    navigator_ = new Navigator(this);
    navigator_->setObjectName("paneNavigator");
    // Copies of a Pane share one key, so this single assignment reaches them all.
    pane->navigatorKey->navigator = navigator_;
    navigator_->push(content);
    layout->addWidget(navigator_);
    layout->setCurrentWidget(navigator_);
}

}  // namespace fenk::ui

#include "moc_pane_host.cpp"
