#include "ui/notebook/add_to_note.h"

#include "api/origin.h"
#include "api/reply_reader.h"
#include "im/kinds/burn_rules.h"
#include "im/kinds/im_message_rules.h"
#include "im/session/im.h"
#include "imsdk/im_types.h"
#include "media/media_rules.h"
#include "notes/book/note_requests.h"
#include "notes/delta/note_document.h"
#include "notes/live/live_requests.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/notebook/notebook_env.h"
#include "ui/kit/menu.h"
#include "ui/widgets/common.h"

#include <QCursor>
#include <QDateTime>

#include <algorithm>

namespace fenk::ui::notebook {

using i18n::t;
namespace book = fenk::notes::book_requests;

namespace {

QString pictureUrl(const imsdk::ImMessage& m) {
    const Json elem = m.pictureElem();
    for (const char* key : {"sourcePicture", "bigPicture"}) {
        const Json& pic = api::member(elem, key);
        const Json& url = api::member(pic, "url");
        if (url.is_string())
            if (auto safe = media::safeMediaUrl(QString::fromStdString(url.get<std::string>()))) return *safe;
    }
    return {};
}

void line(Json& ops, QString text, Json attributes = nullptr) {
    text = fenk::notes::normalizedLineBreaks(std::move(text));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    Json op = {{"insert", text.toStdString()}};
    if (!attributes.is_null()) op["attributes"] = std::move(attributes);
    if (!text.isEmpty()) ops.push_back(std::move(op));
    ops.push_back({{"insert", "\n"}});
}

QString clipTime(qint64 ms) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    return t("im.timeline.monthDay", {{"m", at.date().month()}, {"d", at.date().day()}}) + QLatin1Char(' ') +
           at.toString(QStringLiteral("HH:mm"));
}

}  // namespace

QString NoteAppendContent::delta() const { return QString::fromStdString(Json{{"ops", ops}}.dump()); }

std::optional<NoteClip> clipOf(const imsdk::ImMessage& m, const QString& me) {
    if (m.status() != 2 || m.contentType() >= 1000) return std::nullopt;
    if (burn::isBurn(m.json()) || burn::isOnce(m.json())) return std::nullopt;
    NoteClip c;
    c.sender = QString::fromStdString(m.senderNickname());
    if (c.sender.isEmpty()) c.sender = QString::fromStdString(m.sendID());
    c.time = m.sendTime() > 0 ? m.sendTime() : m.createTime();
    const kinds::Me who = me.isEmpty() ? kinds::Me() : kinds::Me(me);
    switch (m.contentType()) {
    case 101:
    case 106:
    case 114:
    case 117:
        c.text = msg_rules::textOf(m);
        if (!c.text.isEmpty()) return c;
        break;
    case 102:
        c.url = pictureUrl(m);
        if (!c.url.isEmpty()) {
            c.image = true;
            return c;
        }
        break;
    default: break;
    }
    c.text = msg_rules::summaryOf(m, who);
    return c;
}

NoteAppendContent buildNoteContent(std::vector<NoteClip> clips, const QString& thumbHost) {
    std::stable_sort(clips.begin(), clips.end(), [](const NoteClip& a, const NoteClip& b) { return a.time < b.time; });
    NoteAppendContent out;
    QStringList plain;
    QString titleSource;
    for (const NoteClip& c : clips) {
        const QString from = t("noteShare.from", {{"name", c.sender}, {"time", clipTime(c.time)}});
        line(out.ops, from, {{"color", "#888888"}});
        plain << from;
        if (c.image) {
            out.ops.push_back({{"insert", {{"image", c.url.toStdString()}}}});
            out.ops.push_back({{"insert", "\n"}});
            // Only pictures the back end's file store serves make a thumbnail
            // it can show again.
            if (out.thumb.isEmpty() && c.url.startsWith(thumbHost + QStringLiteral("/im-api/third/files/")))
                out.thumb = c.url;
            if (titleSource.isEmpty()) titleSource = t("im.summary.image");
        } else {
            line(out.ops, c.text);
            if (!c.text.trimmed().isEmpty()) plain << c.text.trimmed();
            if (titleSource.isEmpty()) titleSource = c.text;
        }
    }
    const QList<uint> points = titleSource.simplified().toUcs4();
    out.title = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), std::min<qsizetype>(points.size(), 10));
    plain.removeAll(QString());
    out.text = plain.join(QLatin1Char('\n'));
    return out;
}

QCoro::Task<bool> addMessagesToNote(QWidget* context, std::vector<imsdk::ImMessage> messages) {
    Alive alive(context);
    const QString me = notebookMe();
    std::vector<NoteClip> clips;
    for (const auto& m : messages)
        if (auto c = clipOf(m, me)) clips.push_back(*c);
    if (clips.empty()) {
        common::toast(context, t("noteShare.nothingToAdd"));
        co_return false;
    }
    const NoteAppendContent content = buildNoteContent(clips, api::Origin::base());
    try {
        api::BizApi& biz = notebookBiz();
        auto own = book::notes(biz, {}, std::nullopt, 20);
        auto mine = co_await std::move(own);
        auto others = book::sharedNotes(biz, {});
        const auto shared = co_await std::move(others);
        if (!alive) co_return false;
        for (const auto& s : shared)
            if (s.role == QLatin1String("edit")) mine.append(s);
        std::vector<MenuItem> items{{QStringLiteral("new"), t("noteShare.addToNew")}};
        for (const auto& s : mine)
            items.push_back({QStringLiteral("n:") + s.id, s.title.isEmpty() ? t("notes.untitled") : s.title});
        auto choosing = showMenu(context, context->mapFromGlobal(QCursor::pos()), items);
        const auto chosen = co_await std::move(choosing);
        if (!alive || !chosen) co_return false;
        if (*chosen == QLatin1String("new")) {
            auto creating = fenk::notes::live_requests::createNote(biz, content.title, {}, content.delta(), content.text,
                                                                   content.thumb, std::nullopt);
            co_await std::move(creating);
        } else {
            auto appending = book::appendNote(biz, chosen->mid(2), content.delta(), content.text, content.thumb);
            co_await std::move(appending);
        }
        if (alive) common::toast(context, t("noteShare.added"));
        co_return true;
    } catch (const std::exception& e) {
        if (alive) common::toast(context, common::errText(e));
    }
    co_return false;
}

}  // namespace fenk::ui::notebook
