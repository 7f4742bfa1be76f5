/*
 * Puts four tabs over a stack of pages and builds each page's content only when it is first
 * selected. The tab bar, the stack, tabs_ and kKinds share one index, and empty placeholder
 * widgets keep the stack aligned until a real tab replaces them. Clicks and direct calls both go
 * through select.
 */
#include "ui/shared_media/shared_media_page.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "services/i18n.h"
#include "ui/shared_media/shared_kind_tab.h"
#include "ui/widgets/small_views.h"

namespace fenk::ui::shared_media {

SharedMediaPage::SharedMediaPage(QString conversationID, QString groupID, QString userID, QString me, Search search,
                                 QWidget* parent)
    : Page(i18n::t("chatSearch.shared"), "bg", parent),
      conversationID_(std::move(conversationID)),
      groupID_(std::move(groupID)),
      userID_(std::move(userID)),
      me_(std::move(me)),
      search_(std::move(search)) {
    setObjectName("sharedMediaPage");
    auto* tabs = bar_ = new QTabBar;
    tabs->setObjectName("sharedTabs");
    tabs->setExpanding(true);
    // The order must match kKinds, since a tab's index is used to look up its kind.
    for (const char* key : {"chatSearch.tabMedia", "chatSearch.tabFiles", "chatSearch.tabLinks", "chatSearch.tabVoice"})
        tabs->addTab(i18n::t(key));
    bodyLayout()->addWidget(new BarTabs(tabs));
    stack_ = new QStackedWidget;
    bodyLayout()->addWidget(stack_, 1);
    for (int i = 0; i < kKinds.size(); ++i) {
        tabs_.append(nullptr);
        stack_->addWidget(new QWidget);
    }
    // Connected only now because adding the first tab to the bar already emits currentChanged,
    // when the stack and tabs_ did not exist yet. That is also why tab 0 has to be selected by
    // hand.
    connect(tabs, &QTabBar::currentChanged, this, &SharedMediaPage::select);
    select(0);
}

// Returns null for an unknown kind.
SharedKindTab* SharedMediaPage::tab(const QString& kind) {
    const int i = int(kKinds.indexOf(kind));
    if (i < 0) return nullptr;
    if (!tabs_[i]) {
        // Copied so that the fetch function holds its own search and does not reach back into the
        // page.
        Search search = search_;
        auto* made = new SharedKindTab({.kind = kind,
                                        .conversationID = conversationID_,
                                        .groupID = groupID_,
                                        .userID = userID_,
                                        .me = me_,
                                        .fetch = [search, kind](qint64 cursor) { return search(kind, cursor); }});
        // The new tab goes in at i and pushes the placeholder to i + 1, so removing the
        // placeholder puts the later pages back in their places. Removal does not delete the
        // widget, hence deleteLater.
        QWidget* placeholder = stack_->widget(i);
        stack_->insertWidget(i, made);
        stack_->removeWidget(placeholder);
        placeholder->deleteLater();
        tabs_[i] = made;
    }
    return tabs_[i];
}

void SharedMediaPage::select(int index) {
    if (index < 0 || index >= kKinds.size()) return;
    tab(kKinds[index]);
    // When this changes the bar, its signal calls select again with the same index. That inner
    // call finds the tab made and the bar unchanged, so it goes no deeper.
    bar_->setCurrentIndex(index);
    stack_->setCurrentIndex(index);
}

}  // namespace fenk::ui::shared_media

#include "moc_shared_media_page.cpp"
