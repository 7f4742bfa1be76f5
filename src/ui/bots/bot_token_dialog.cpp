/*
 * Builds the token dialog by hand, shows it and waits until it is closed. The label holds the
 * token for display, and the copy button reads it back from there, so the handlers need no copy of
 * their own. The coroutine returns nothing; callers learn only that the dialog has ended.
 */
#include "ui/bots/bot_token_dialog.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/i18n.h"
#include "ui/kit/modal.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"

namespace fenk::ui::bots {

using i18n::t;

QCoro::Task<> showBotToken(const QWidget* context, QString token) {
    auto* frame = new QWidget;
    frame->setObjectName("botTokenDialog");
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(t("bots.tokenTitle"));
    title->setProperty("role", "headline");
    col->addWidget(title);
    auto* warn = new QLabel(t("bots.tokenOnce"));
    warn->setObjectName("tokenOnce");
    warn->setWordWrap(true);
    // The theme is looked up through context because the frame has no parent yet at this point.
    warn->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(TgX::tg(context).danger.name()));
    col->addSpacing(10);
    col->addWidget(warn);
    auto* text = new QLabel(token);
    text->setObjectName("token");
    text->setWordWrap(true);
    // Lets the user mark and copy the text by hand as well as with the button.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    text->setFont(mono);
    col->addSpacing(12);
    col->addWidget(text);
    col->addSpacing(20);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* copy = new QPushButton(t("bots.copyToken"));
    copy->setObjectName("copyToken");
    copy->setProperty("variant", "text");
    auto* done = new QPushButton(t("bots.tokenDone"));
    done->setObjectName("tokenDone");
    done->setProperty("variant", "text");
    row->addWidget(copy);
    row->addWidget(done);
    col->addLayout(row);
    QObject::connect(copy, &QPushButton::clicked, copy, [copy, text] {
        QGuiApplication::clipboard()->setText(text->text());
        common::toast(copy, t("common.copied"));
    });
    // The value true only satisfies the dialog's result type; the wait below discards it.
    QObject::connect(done, &QPushButton::clicked, done, [done] { closeModal(done, true); });
    auto dialog = showDialog<bool>(context, frame, {.dismissible = false});
    co_await std::move(dialog);
}

}  // namespace fenk::ui::bots
