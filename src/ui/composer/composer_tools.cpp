// The composer's tool row: which tools are offered, the strip in the
// layout's order, the "more" and screenshot options menus, running a tool.
#include "ui/composer/composer.h"
#include "desktop/desktop_bridge.h"
#include "im/kinds/im_message_rules.h"
#include "services/i18n.h"
#include "ui/composer/bot_command_list.h"
#include "ui/composer/composer_field.h"
#include "ui/composer/composer_keys.h"
#include "ui/composer/desktop_toolbar.h"
#include "ui/composer/tool_button.h"
#include "ui/composer/tool_icons.h"
#include "ui/composer/toolbar_customize.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/menu.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "ui/widgets/glyphs.h"
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace fenk::ui {

using composer_keys::ComposerKey;

// Decides whether a tool is offered right now; barTools and moreTools both filter through it. An
// id matched by no case gives false, so an unknown name in a layout is not shown.
bool Composer::offered(const QString& tool) const {
    const ComposerExtensions& ext = composerExtensions();
    const bool editing = args_.editing.has_value();
    if (tool == "emoji") return bool(ext.emojiPanel);
    if (tool == "screenshot") return bool(args_.onScreenshot);
    if (tool == "voice") return !editing && ext.startRecording;
    // A count of at least 1 is enough without either callback, since runTool then goes on to
    // onOpenScheduled.
    if (tool == "schedule")
        return !editing && (args_.onSchedule || args_.onChannelSchedule || args_.scheduledCount >= 1);
    if (tool == "translate") return args_.onToggleDraft && !editing;
    if (tool == "once") return args_.burnOffered && args_.onAttach;
    // Without onArticle the id falls through to attachKinds, where onAttach decides.
    if (tool == "article" && args_.onArticle) return true;
    static const QStringList attachKinds = {"media", "file", "camera", "location",
                                            "contact", "article", "favorite"};
    if (attachKinds.contains(tool)) return bool(args_.onAttach);
    return false;
}

// Reads the layout again on each call and keeps its order, so a changed layout or argument shows
// up at the next rebuildTools.
QStringList Composer::barTools() const {
    QStringList out;
    for (const QString& t : desktop_toolbar::desktopToolbar().get().bar)
        if (offered(t)) out << t;
    return out;
}

QStringList Composer::moreTools() const {
    QStringList out;
    for (const QString& t : desktop_toolbar::desktopToolbar().get().more)
        if (offered(t)) out << t;
    return out;
}

void Composer::rebuildTools() {
    if (!built_) return;
    // Rebuilt only when what the strip shows changes (rebuilds are frequent).
    const QString signature = barTools().join(',') + QString("|%1|%2|%3").arg(emojiOpen_).arg(args_.draftOn).arg(args_.scheduledCount);
    // Emoji and schedule on the bar, panel open, draft off and three scheduled give
    // "emoji,schedule|1|0|3". Anything else the buttons come to show has to join this string, or a
    // change to it would be skipped here.
    if (signature == toolSignature_) return;
    toolSignature_ = signature;
    // Deletion is deferred because the click that led here may come from one of these buttons: the
    // emoji tool goes through runTool back into rebuildTools. Hiding keeps the old buttons out of
    // sight until then.
    while (QLayoutItem* item = strip_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const QString& tool : barTools()) {
        QString icon = tool;
        if (tool == "emoji" && emojiOpen_) icon = "keyboard";
        auto* b = new ToolButton(icon, tool == "translate" ? i18n::t("translate.compose")
                                                           : desktop_toolbar::toolbarLabel(tool));
        b->setObjectName("tool_" + tool);
        b->setStrong((tool == "emoji" && emojiOpen_) || (tool == "translate" && args_.draftOn));
        b->setDot(tool == "translate" && args_.draftOn);
        if (tool == "schedule") b->setBadge(args_.scheduledCount);
        connect(b, &QAbstractButton::clicked, this, [this, tool] { runTool(tool); });
        strip_->addWidget(b);
        // The options arrow goes with the bar's screenshot button; when that tool sits in the More
        // menu there is no arrow.
        if (tool == "screenshot") {
            auto* options = new ToolButton("chevronDown", i18n::t("composer.desk.screenshotOptions"), 18);
            options->setObjectName("tool_screenshotOptions");
            connect(options, &QAbstractButton::clicked, this, [this, options] { showScreenshotOptions(options); });
            strip_->addWidget(options);
        }
    }
    // Added even when no tool is offered, so customizing the toolbar stays within reach.
    auto* more = new ToolButton("more", i18n::t("composer.desk.more"));
    more->setObjectName("tool_more");
    connect(more, &QAbstractButton::clicked, this, [this, more] { showMore(more); });
    strip_->addWidget(more);
}

void Composer::showMore(QWidget* anchor) {
    std::vector<MenuItem> items;
    const Tg& tg = TgX::tg(this);
    for (const QString& tool : moreTools()) {
        QPixmap pm(20, 20);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        tool_icons::paintToolIcon(p, tool, QRectF(0, 0, 20, 20), tg.textSoft);
        p.end();
        items.push_back({tool, desktop_toolbar::toolbarLabel(tool), QIcon(pm)});
    }
    if (!items.empty()) items.push_back({QString(), QString()});  // divider
    items.push_back({"customize", i18n::t("composer.desk.customize")});
    // The lambda captures nothing and takes what it needs as parameters, which the coroutine keeps
    // in its own frame; captures would be gone with the temporary lambda after the first
    // suspension.
    launch(this, [](Composer* self, QWidget* at, std::vector<MenuItem> entries) -> QCoro::Task<> {
        Alive alive(self);
        // Counted before entries is moved away: three tools, the divider and the customize entry
        // make 5, so the menu starts 8 + 5 * 40 = 208 px above the anchor's top.
        const QPoint pos = at->mapTo(self, QPoint(0, -8 - int(entries.size()) * 40));
        auto menu = showMenu(self, pos, std::move(entries));
        const auto chosen = co_await std::move(menu);
        // The composer may be gone by the time the menu closes, so self is touched only after this
        // check.
        if (!alive || !chosen) co_return;
        if (*chosen == "customize")
            self->openCustomize();
        else if (!chosen->isEmpty())
            self->runTool(*chosen);
    }(this, anchor, std::move(items)));
}

void Composer::showScreenshotOptions(QWidget* anchor) {
    desktop_toolbar::loadScreenshotHide();
    const bool hides = desktop_toolbar::screenshotHidesWindow().get();
    QPixmap check(20, 20);
    check.fill(Qt::transparent);
    if (hides) {
        QPainter p(&check);
        paintGlyph(p, Glyph::check, QRectF(0, 0, 20, 20), TgX::tg(this).accent);
    }
    std::vector<MenuItem> items{{"hide", i18n::t("composer.desk.screenshotHide"), QIcon(check)}};
    launch(this, [](Composer* self, QWidget* at, std::vector<MenuItem> entries, bool was) -> QCoro::Task<> {
        Alive alive(self);
        auto menu = showMenu(self, at->mapTo(self, QPoint(0, -8 - 40)), std::move(entries));
        const auto chosen = co_await std::move(menu);
        if (!alive || !chosen) co_return;
        // The menu has a single entry, so any choice flips the value it was opened with.
        desktop_toolbar::setScreenshotHide(!was);
    }(this, anchor, std::move(items), hides));
}

void Composer::openCustomize() {
    launch(this, showToolbarCustomize(this));
}

// Strip buttons and the More menu both end here. The offer was checked when they were built, not
// at the click, so callbacks are tested again before the call.
void Composer::runTool(const QString& tool) {
    const ComposerExtensions& ext = composerExtensions();
    if (tool == "emoji") {
        if (!ext.emojiPanel) return;
        emojiOpen_ = !emojiOpen_;
        if (!emojiOpen_) takeFocus();
        ext.emojiPanel(*this, emojiOpen_);
        // The changed emojiOpen_ alters the signature, so the strip is rebuilt with the other
        // emoji icon.
        rebuildTools();
    } else if (tool == "screenshot") {
        if (args_.onScreenshot) args_.onScreenshot();
    } else if (tool == "voice") {
        if (ext.startRecording) ext.startRecording(*this);
    } else if (tool == "schedule") {
        // Blank text counts as none: with two spaces, no onChannelSchedule and a count of 2, the
        // press goes to onOpenScheduled instead of onSchedule.
        const bool present = !text().trimmed().isEmpty();
        if (present && args_.onSchedule)
            args_.onSchedule();
        else if (args_.onChannelSchedule)
            args_.onChannelSchedule();
        else if (args_.scheduledCount < 1)
            common::toast(this, i18n::t("composer.desk.scheduleNeedText"));
        else if (args_.onOpenScheduled)
            args_.onOpenScheduled();
    } else if (tool == "translate") {
        if (args_.onToggleDraft) args_.onToggleDraft();
    } else if (tool == "article" && args_.onArticle) {
        args_.onArticle();
    } else if (args_.onAttach) {
        // The remaining ids, "once" among them, reach onAttach under their own name.
        args_.onAttach(tool);
    }
}

}  // namespace fenk::ui
