#include "ui/chats/folder_tabs.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <bit>

#include "services/i18n.h"
#include "ui/chats/badge.h"
#include "ui/chats/chat_rules.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui::chats {
namespace {
constexpr int kTabPad = 14;

// What the counts read of one conversation, taken in one pass over its
// record (the list is recounted with every change of 10,000 chats).
// plain is false when a field has an unusual form: the full rules decide then.
struct FolderTabsBrief {
    std::string_view id;
    qint64 type = 0, muted = 0, unread = 0;
    bool plain = true;
};

FolderTabsBrief folderTabsBriefOf(const Json& record) {
    FolderTabsBrief b;
    const auto integer = [&b](const Json& v) -> qint64 {
        if (v.is_number_integer()) return v.get<qint64>();
        if (!v.is_null()) b.plain = false;
        return 0;
    };
    bool hasID = false;
    // Keys are told apart by length first: most keys of a record match none.
    // The walk ends with the fourth wanted key (a record names each key once):
    // the records' later fields are never brought in from memory.
    int found = 0;
    for (auto it = record.begin(); it != record.end() && found < 4; ++it) {
        const std::string& key = it.key();
        switch (key.size()) {
            case 14:
                if (key == "conversationID") {
                    ++found;
                    hasID = it->is_string();
                    if (hasID) b.id = it->get_ref<const std::string&>();
                }
                break;
            case 16:
                if (key == "conversationType") {
                    ++found;
                    b.type = integer(*it);
                }
                break;
            case 10:
                if (key == "recvMsgOpt") {
                    ++found;
                    b.muted = integer(*it);
                }
                break;
            case 11:
                if (key == "unreadCount") {
                    ++found;
                    b.unread = integer(*it);
                }
                break;
            default: break;
        }
    }
    if (!hasID) b.plain = false;
    return b;
}

}  // namespace

// A folder's rule over briefs; the same decisions as folders::inFolder.
struct FolderTabsRule {
    const ChatFolder* folder;
    std::vector<std::string> include, exclude;
    explicit FolderTabsRule(const ChatFolder& f) : folder(&f) {
        for (const QString& id : f.include) include.push_back(id.toStdString());
        for (const QString& id : f.exclude) exclude.push_back(id.toStdString());
    }
    bool holds(const FolderTabsBrief& b) const {
        // A string_view comparison looks at the lengths before any character.
        const auto has = [&b](const std::vector<std::string>& ids) {
            return std::find(ids.begin(), ids.end(), b.id) != ids.end();
        };
        if (has(exclude)) return false;
        if (has(include)) return true;
        if (!(b.type == 3 ? folder->groups : folder->privates)) return false;
        if (folder->noMuted && b.muted != 0) return false;
        if (folder->noRead && b.unread == 0) return false;
        return true;
    }
};

FolderTabs::FolderTabs(QWidget* parent) : QWidget(parent), longPress_(new QTimer(this)) {
    setObjectName("folderTabs");
    setFixedHeight(kHeight);
    setMouseTracking(true);
    font_ = uiFont(15, 500);
    selectedFont_ = uiFont(15, 600);
    longPress_->setSingleShot(true);
    longPress_->setInterval(500);
    connect(longPress_, &QTimer::timeout, this, [this] {
        if (pressed_ < 0) return;
        longPressed_ = true;
        const QRect r = tabRect(pressed_);
        emit tabMenuRequested(tabs_[pressed_].id, mapToGlobal(r.topLeft()));
    });
    themes().changed.watch(this, [this](quint64) { update(); });
}

FolderTabs::~FolderTabs() = default;

FolderTabs::Counted FolderTabs::countedOf(const QList<ChatFolder>& folders,
                                          const imsdk::ImConversation& c) const {
    // Unread chats that are not muted count, in "all" and in each folder they belong to.
    Counted counted;
    const FolderTabsBrief b = folderTabsBriefOf(c.json());
    if (!b.plain) {
        if (c.unreadCount() <= 0 || c.recvMsgOpt() != 0) return counted;
        counted.unread = true;
        for (qsizetype i = 0; i < folders.size(); ++i)
            if (folders::inFolder(folders[i], c.json())) counted.folders |= uint64_t(1) << i;
        return counted;
    }
    if (b.unread <= 0 || b.muted != 0) return counted;
    counted.unread = true;
    for (size_t i = 0; i < rules_.size(); ++i)
        if (rules_[i].holds(b)) counted.folders |= uint64_t(1) << i;
    return counted;
}

void FolderTabs::setData(QList<ChatFolder> folders,
                         const std::vector<const imsdk::ImConversation*>& chats,
                         std::optional<QString> selected) {
    selected_ = std::move(selected);
    tabs_.clear();
    // What each chat counts for is kept while the folders stay as they are.
    if (folders != countedFolders_) {
        countedFolders_ = folders;
        counted_.clear();
        rules_.clear();
        for (const ChatFolder& f : countedFolders_) rules_.emplace_back(f);
    }
    int allUnread = 0;
    std::vector<int> unread(size_t(folders.size()), 0);
    const auto add = [&](const Counted& c) {
        if (!c.unread) return;
        ++allUnread;
        for (uint64_t bits = c.folders; bits; bits &= bits - 1) ++unread[size_t(std::countr_zero(bits))];
    };
    const auto count = [this](const imsdk::ImConversation& c) { return countedOf(countedFolders_, c); };
    if (size_t(folders.size()) <= kKeptFolders) {
        counted_.update(chats, count);
        for (const Counted& c : counted_.values()) add(c);
    } else {
        // More folders than a chat's bits hold: each is asked of every chat.
        for (const auto* c : chats) {
            if (c->unreadCount() <= 0 || c->recvMsgOpt() != 0) continue;
            ++allUnread;
            for (qsizetype i = 0; i < folders.size(); ++i)
                unread[size_t(i)] += folders::inFolder(folders[i], c->json());
        }
    }
    const auto countOf = [](int n) { return n > 0 ? chats_tab::cappedText(n) : QString(); };
    tabs_.append(Tab{std::nullopt, i18n::t("conversations.all"), countOf(allUnread)});
    for (size_t i = 0; i < unread.size(); ++i)
        tabs_.append(Tab{folders[qsizetype(i)].id, folders[qsizetype(i)].name, countOf(unread[i])});
    layoutTabs();
    update();
}

void FolderTabs::layoutTabs() {
    int x = 8;
    for (Tab& t : tabs_) {
        const bool sel = t.id == selected_;
        int w = QFontMetrics(sel ? selectedFont_ : font_).horizontalAdvance(t.label) + 2 * kTabPad;
        if (!t.count.isEmpty()) w += kBadgeGap + badgeWidth(t.count, badgeFont());
        t.left = x;
        t.width = w;
        x += w;
    }
}

QRect FolderTabs::tabRect(int tab) const {
    if (tab < 0 || tab >= tabs_.size()) return {};
    return QRect(tabs_[tab].left - scroll_, 0, tabs_[tab].width, height());
}

int FolderTabs::tabAt(QPoint pos) const {
    for (int i = 0; i < tabs_.size(); ++i)
        if (tabRect(i).contains(pos)) return i;
    return -1;
}

void FolderTabs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Tg& tg = TgX::tg(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont badge = badgeFont();
    for (int i = 0; i < tabs_.size(); ++i) {
        const Tab& t = tabs_[i];
        const QRect r = tabRect(i);
        if (r.right() < 0 || r.left() > width()) continue;
        const bool sel = t.id == selected_;
        if (i == hovered_ && !sel) p.fillRect(r.adjusted(2, 4, -2, -4), mixColor(tg.bg, tg.fill, 0.6));
        p.setFont(sel ? selectedFont_ : font_);
        p.setPen(sel ? tg.textMain : tg.textMuted);
        const int textW = QFontMetrics(p.font()).horizontalAdvance(t.label);
        const QRect text(r.left() + kTabPad, 0, textW, height() - 2);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, t.label);
        if (!t.count.isEmpty())
            paintBadge(p, text.right() + 1 + kBadgeGap + badgeWidth(t.count, badge), height() / 2 - 1,
                       t.count, sel ? tg.accent : tg.badgeMuted, sel ? tg.onAccent : tg.onBadgeMuted,
                       badge);
        if (sel) {
            p.setPen(Qt::NoPen);
            p.setBrush(tg.accent);
            p.drawRoundedRect(QRectF(r.left() + kTabPad - 4, height() - 2.5, r.width() - 2 * kTabPad + 8, 2),
                              1, 1);
        }
    }
    p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), tg.line);
}

void FolderTabs::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = tabAt(e->position().toPoint());
    longPressed_ = false;
    if (pressed_ >= 0) longPress_->start();
}

void FolderTabs::mouseReleaseEvent(QMouseEvent* e) {
    longPress_->stop();
    if (e->button() != Qt::LeftButton) return;
    const int tab = tabAt(e->position().toPoint());
    const int pressed = std::exchange(pressed_, -1);
    if (longPressed_ || tab < 0 || tab != pressed) return;
    emit tabClicked(tabs_[tab].id);
}

void FolderTabs::mouseMoveEvent(QMouseEvent* e) {
    const int tab = tabAt(e->position().toPoint());
    if (tab != pressed_) longPress_->stop();
    if (tab != hovered_) {
        hovered_ = tab;
        update();
    }
}

void FolderTabs::leaveEvent(QEvent*) {
    hovered_ = -1;
    update();
}

void FolderTabs::wheelEvent(QWheelEvent* e) {
    const int total = tabs_.isEmpty() ? 0 : tabs_.last().left + tabs_.last().width + 8;
    const int max = std::max(0, total - width());
    const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
    scroll_ = std::clamp(scroll_ - delta / 2, 0, max);
    update();
}

void FolderTabs::contextMenuEvent(QContextMenuEvent* e) {
    const int tab = tabAt(e->pos());
    if (tab >= 0) emit tabMenuRequested(tabs_[tab].id, e->globalPos());
}

}  // namespace fenk::ui::chats

#include "moc_folder_tabs.cpp"
