#include "ui/notebook/note_log_page.h"
#include "ui/theme/theme_controller.h"

#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "notes/book/note_requests.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/notebook/notebook_env.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace fenk::ui::notebook {

using i18n::t;

QString noteLogTime(qint64 ms) {
    if (ms <= 0) return {};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    if (at.date() == QDate::currentDate()) return at.toString(QStringLiteral("HH:mm"));
    if (at.date().year() == QDate::currentDate().year()) return at.toString(QStringLiteral("MM-dd HH:mm"));
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

void NoteLogList::paintRow(QPainter& p, int row, const QRect& rect, RowState) {
    const Tg& tg = TgX::tg(this);
    const auto& e = entries[row];
    const QString who = e.kind == QLatin1String("public") ? t("noteShare.logPublic") : moments::Moments::I().nameOf(e.user);
    const QString what = t(e.kind == QLatin1String("edit") ? "noteShare.logEdit" : "noteShare.logView");
    QString line = who + QStringLiteral(" · ") + what;
    if (e.n > 1) line += QStringLiteral(" ×%1").arg(e.n);
    p.setPen(tg.textMain);
    p.drawText(rect.adjusted(16, 0, -120, 0), Qt::AlignLeft | Qt::AlignVCenter, line);
    p.setPen(tg.textMuted);
    p.drawText(rect.adjusted(0, 0, -16, 0), Qt::AlignRight | Qt::AlignVCenter, noteLogTime(e.at));
    p.setPen(tg.line);
    p.drawLine(rect.left() + 16, rect.bottom(), rect.right(), rect.bottom());
}

void NoteLogList::paintEmpty(QPainter& p, const QRect& rect) {
    const Tg& tg = TgX::tg(this);
    p.setPen(tg.textMuted);
    p.drawText(rect.adjusted(0, 60, 0, 0), Qt::AlignHCenter | Qt::AlignTop, emptyText);
}

void NoteLogList::scrollContentsBy(int dx, int dy) {
    PaintedList::scrollContentsBy(dx, dy);
    if (verticalScrollBar()->value() >= verticalScrollBar()->maximum() - 100) emit nearEnd();
}

NoteLogPage::NoteLogPage(QString noteID, QWidget* parent)
    : Page(t("noteShare.log"), "bg", parent), noteID_(std::move(noteID)), list_(new NoteLogList) {
    setObjectName(QStringLiteral("note-log-page"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->emptyText = QStringLiteral("…");
    bodyLayout()->addWidget(list_);
    connect(list_, &NoteLogList::nearEnd, this, [this] { fenk::detach(more(), "note log"); });
    moments::Moments::I().peopleTick.watch(list_, [l = list_](int) { l->viewport()->update(); });
    fenk::detach(more(), "note log");
}

QCoro::Task<> NoteLogPage::more() {
    if (busy_ || end_) co_return;
    Alive alive(this);
    busy_ = true;
    try {
        auto loading = fenk::notes::book_requests::noteLog(notebookBiz(), noteID_, int(list_->entries.size()));
        const auto page = co_await std::move(loading);
        if (!alive) co_return;
        end_ = page.size() < 50;
        QStringList people;
        for (const auto& e : page)
            if (!e.user.isEmpty()) people << e.user;
        if (!people.isEmpty()) moments::Moments::I().ensurePeople(people);
        list_->entries += page;
        list_->emptyText = t("noteShare.logEmpty");
        list_->changed();
    } catch (const std::exception& e) {
        if (alive) common::toast(this, common::errText(e));
    }
    if (!alive) co_return;
    busy_ = false;
    emit pageLoaded();
}

}  // namespace fenk::ui::notebook

#include "moc_note_log_page.cpp"
