#include "ui/home/tab_settings_page.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "services/i18n.h"
#include "services/tab_prefs.h"
#include "ui/home/tab_order_list.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui {
namespace {

// One row of the start-tab choice: the label, and the radio mark at the end.
class ChoiceRow : public QAbstractButton {
public:
    ChoiceRow(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setCheckable(true);
        // A click on the chosen row keeps it chosen, like any radio group.
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(52);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Tg& tg = TgX::tg(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), underMouse() ? mixColor(tg.bg, tg.textMain, 0.04) : tg.bg);
        p.setPen(tg.textMain);
        p.setFont(uiFont(15));
        p.drawText(rect().adjusted(metrics::kListPaddingH, 0, -60, 0),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
        const QPointF c(width() - metrics::kListPaddingH - 10, height() / 2.0);
        p.setPen(QPen(isChecked() ? tg.accent : tg.textMuted, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 9, 9);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(tg.accent);
            p.drawEllipse(c, 5, 5);
        }
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

QLabel* note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setProperty("role", "muted");
    label->setContentsMargins(metrics::kListPaddingH, 14, metrics::kListPaddingH, 8);
    return label;
}

QWidget* card(QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setProperty("surface", "bg");
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return w;
}

}  // namespace

TabSettingsPage::TabSettingsPage(QWidget* parent)
    : Page(i18n::t("settings.tabBar"), "grouped", parent) {
    setObjectName("tabSettingsPage");
    auto* scroll = new QScrollArea(body());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_StyledBackground);
    content->setProperty("surface", "grouped");
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(0);

    layout->addWidget(note(i18n::t("settings.tabBarHint"), content));
    auto* listCard = card(content);
    list_ = new TabOrderList(listCard);
    listCard->layout()->addWidget(list_);
    layout->addWidget(listCard);
    layout->addWidget(note(i18n::t("settings.tabBarContactsHint"), content));
    layout->addWidget(note(i18n::t("settings.openOn"), content));

    auto* choices = card(content);
    const std::pair<const char*, const char*> opens[] = {{"chats", "components.tabBar.chats"},
                                                         {"us", "components.tabBar.us"},
                                                         {"square", "components.tabBar.square"},
                                                         {"last", "settings.openOnLast"}};
    for (const auto& [value, key] : opens) {
        auto* row = new ChoiceRow(i18n::t(key), choices);
        row->setObjectName(QString("open-") + value);
        row->setProperty("openValue", QString(value));
        choices->layout()->addWidget(row);
        openChoices_.append(row);
        connect(row, &QAbstractButton::clicked, this, [v = QString(value)] {
            const TabLayout& now = TabPrefs::layout().get();
            if (now.open != v) TabPrefs::save(now.withOpen(v));
        });
    }
    layout->addWidget(choices);
    layout->addSpacing(20);

    auto* resetCard = card(content);
    reset_ = new QPushButton(i18n::t("settings.tabBarReset"), resetCard);
    reset_->setObjectName("tabBarReset");
    reset_->setProperty("variant", "danger");
    themes().changed.bind(reset_, [this](const quint64&) {
        reset_->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding-left: 20px; border-radius: 0; "
                           "min-height: 52px; } QPushButton:disabled { background: transparent; "
                           "color: %1; }")
                .arg(TgX::tg(reset_).textSoft.name()));
    });
    resetCard->layout()->addWidget(reset_);
    layout->addWidget(resetCard);
    layout->addStretch(1);
    scroll->setWidget(content);
    bodyLayout()->addWidget(scroll);

    connect(list_, &TabOrderList::toggled, this, [](int tab, bool on) {
        TabPrefs::save(TabPrefs::layout().get().withHidden(tab, !on));
    });
    connect(list_, &TabOrderList::reordered, this, [](std::vector<int> order) {
        TabPrefs::save(TabPrefs::layout().get().withOrder(std::move(order)));
    });
    connect(reset_, &QPushButton::clicked, this, [] { TabPrefs::save(TabLayout{}); });
    TabPrefs::layout().bind(this, [this](const TabLayout&) { refresh(); });
}

void TabSettingsPage::refresh() {
    const TabLayout& l = TabPrefs::layout().get();
    std::vector<TabOrderList::Row> rows;
    for (int tab : l.order.value_or(tab_prefs::defaultOrder())) {
        const bool locked = tab == tabs::kChats || tab == tabs::kMe;
        rows.push_back({tab, locked, !l.isHidden(tab)});
    }
    list_->setRows(std::move(rows));
    for (auto* choice : openChoices_)
        choice->setChecked(choice->property("openValue").toString() == l.open);
    reset_->setEnabled(!l.isDefault());
}

}  // namespace fenk::ui

#include "moc_tab_settings_page.cpp"
