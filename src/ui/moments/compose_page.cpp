/*
 * Runs the page on which a post is written and published. Text, media, audience and mentions are
 * kept apart, and their changes lead to refresh(), which rewrites the labels and enables the post
 * button through canPost(). post() turns this state into one request, gives the reply to the
 * moments store and closes the page with it. Pickers, questions and requests are coroutines that
 * check a QPointer to the page after waiting, as it may have been closed. Note mode should be set
 * before the page is first shown, because settleAudience() takes its starting audience then.
 */
#include "ui/moments/compose_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "api/biz_api.h"
#include "feed/square_state.h"
#include "feed/story_requests.h"
#include "im/moments/moment_texts.h"
#include "im/moments/moments_store.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/chats/chats_env.h"
#include "ui/moments/friend_picker.h"
#include "ui/kit/navigator.h"
#include "ui/moments/compose_grid.h"
#include "ui/moments/compose_media.h"
#include "ui/moments/compose_note.h"
#include "ui/moments/visibility_page.h"
#include "ui/widgets/common.h"
#include "ui/widgets/media_paste.h"
#include "util/detach.h"

namespace fenk::ui::moments {

using fenk::moments::Moments;
using fenk::moments::MomentPost;
using fenk::moments::MomentVisibility;

// Returns at most the given number of UTF-16 units, or one less when the cut would split a
// surrogate pair. With a limit of 2, the letter "a" followed by an emoji has size 3; the unit
// before the cut is the emoji's first half, so only "a" is kept.
QString clipToUnits(const QString& text, int units) {
    if (text.size() <= units) return text;
    int cut = units;
    // Never keep the first half of a pair without its second.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate()) --cut;
    return text.left(cut);
}

namespace {
QPushButton* rowButton(const QString& name) {
    auto* b = new QPushButton;
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    // A choice row (title over its current value), not the accent action button.
    b->setProperty("variant", "tonal");
    b->setStyleSheet(QStringLiteral("text-align:left; padding:10px 16px; border-radius:12px; font-weight:400;"));
    return b;
}
}  // namespace

ComposePage::ComposePage(ComposeStart start, QWidget* parent)
    : Page(i18n::t("app.moments.composePage.title"), "bg", parent), start_(start) {
    setObjectName("momentsComposePage");
    media_ = new ComposeMedia(this);
    post_ = new QPushButton(i18n::t("momentCompose.post"));
    post_->setObjectName("composePost");
    post_->setProperty("role", "primary");
    connect(post_, &QPushButton::clicked, this, [this] { post(); });
    addBarAction(post_);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col_ = col;
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(8);
    text_ = new QPlainTextEdit;
    text_->setObjectName("composeText");
    text_->setPlaceholderText(i18n::t("momentCompose.placeholder"));
    text_->setFrameShape(QFrame::NoFrame);
    text_->setMinimumHeight(80);
    text_->setMaximumHeight(220);
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        const QString now = text_->toPlainText();
        const QString kept = clipToUnits(now, fenk::moments::kMaxTextUnits);
        // Clipping only shortens, so comparing sizes is enough to see a change. Signals are
        // blocked because setPlainText() would run this handler again, and the cursor is moved
        // because setPlainText() puts it at the start.
        if (kept.size() != now.size()) {
            const QSignalBlocker block(text_);
            text_->setPlainText(kept);
            text_->moveCursor(QTextCursor::End);
        }
        refresh();
    });
    col->addWidget(text_);
    counter_ = new QLabel;
    counter_->setObjectName("composeCounter");
    counter_->setAlignment(Qt::AlignRight);
    counter_->setProperty("role", "muted");
    col->addWidget(counter_);
    grid_ = new ComposeGrid(*media_);
    connect(grid_, &ComposeGrid::addRequested, this, [this] { media_->add(); });
    col->addWidget(grid_);
    audience_ = rowButton("composeAudience");
    connect(audience_, &QPushButton::clicked, this, [this] {
        if (note_) {
            fenk::detach(noteVis(), "note audience");
            return;
        }
        // Captures nothing and takes the pointer as a parameter, which the coroutine's frame keeps
        // after this temporary lambda is gone.
        [](QPointer<ComposePage> self) -> QCoro::Task<> {
            auto* nav = Navigator::of(self);
            if (!nav) co_return;
            auto choosing = nav->pushFor<MomentVisibility>(new VisibilityPage(self->vis_));
            const auto chosen = co_await choosing;
            // An empty result keeps the audience as it was.
            if (self && chosen) self->setVisibility(*chosen);
        }(this);
    });
    col->addWidget(audience_);
    mention_ = rowButton("composeMention");
    connect(mention_, &QPushButton::clicked, this, [this] {
        [](QPointer<ComposePage> self) -> QCoro::Task<> {
            auto picking = pickFriends(self, i18n::t("momentCompose.mention"), self->mentions_);
            const auto picked = co_await picking;
            if (self && picked) self->setMentions(*picked);
        }(this);
    });
    col->addWidget(mention_);
    col->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Transparent, so the page's own surface shows in either appearance (the
    // scroll area's default is a light grey, also in the dark theme).
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    scroll->setWidget(content);
    // Ctrl+V over the composer may paste pictures or a video.
    bodyLayout()->addWidget(new MediaPaste([this] { return media_->paste(); }, scroll, body()));
    // An upload ends without any input from the user, so this signal is what lets the post button
    // follow it.
    connect(media_, &ComposeMedia::changed, this, [this] { refresh(); });
    // The audience and mention rows show names looked up in the store, so they are redrawn when
    // its people change.
    Moments::I().peopleTick.watch(this, [this](int) { refresh(); });
    if (Moments::I().tags.get().isEmpty()) Moments::I().loadTags();
    refresh();
}

void ComposePage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // A page can be shown again, for instance when one pushed over it closes; the picker and the
    // audience request must start only once.
    if (started_) return;
    started_ = true;
    fenk::detach(settleAudience(), "composer audience");
    if (start_ == ComposeStart::text) {
        text_->setFocus(Qt::OtherFocusReason);
    } else {
        // After the first frame: the picker opens over the shown composer.
        QTimer::singleShot(0, this, [this] { media_->add(); });
    }
}

// Builds the note rows on the first call with true and never takes them away. A later false only
// clears note_, which keeps their values out of the request but leaves the rows and the audience
// in place.
void ComposePage::setNoteMode(bool on) {
    note_ = on;
    if (!on || noteRows_) return;
    setTitle(i18n::t("feed.publish.note"));
    // A note goes to the square unless the square turns out to be closed to the user.
    vis_ = MomentVisibility{.mode = QStringLiteral("square")};
    audience_->setObjectName("note-vis");
    noteRows_ = new ComposeNoteRows([this] { return media_->hasVideo(); });
    // The title goes above the body; topics, music and collection below the media.
    col_->insertWidget(0, noteRows_->titleField());
    // The index is looked up after the title went in at 0: title 0, text 1, counter 2, grid 3, so
    // the rows land at 4, just above the audience button.
    col_->insertWidget(col_->indexOf(grid_) + 1, noteRows_);
    refresh();
}

// Adjusts the starting audience once the square's answer about the user is known. Without an
// answer the audience stays as it is.
QCoro::Task<> ComposePage::settleAudience() {
    QPointer<ComposePage> self(this);
    const MomentVisibility starting = vis_;
    auto asking = fenk::square::refreshSquareMe([] { return fenk::stories::requests::squareMe(chats::im().biz()); });
    const auto me = co_await asking;
    // Only while the user has not chosen meanwhile.
    if (!self || !me || self->vis_ != starting) co_return;
    if (self->note_) {
        // A user who may not post on the square falls back to the default audience, the same value
        // noteVis() sets for friends only.
        if (!me->mayPost() && starting.mode == QLatin1String("square")) self->setVisibility(MomentVisibility{});
    } else if (me->mayPost() && starting.mode == QLatin1String("public") &&
               fenk::square::lastWasSquare(QStringLiteral("moment"))) {
        // An ordinary moment moves to the square only if the user may post there and
        // lastWasSquare() reports that for the previous moment.
        self->setVisibility(MomentVisibility{.mode = QStringLiteral("square")});
    }
}

QCoro::Task<> ComposePage::noteVis() {
    QPointer<ComposePage> self(this);
    auto asking = askNoteAudience(this, vis_.mode);
    const auto choice = co_await asking;
    if (!self || !choice) co_return;
    if (*choice == QLatin1String("square")) {
        // Reads the state already held and sends no request. While it is still empty the choice is
        // accepted; only a known refusal stops it.
        const auto& me = fenk::square::squareMe().get();
        if (me && !me->mayPost()) {
            common::toast(self, i18n::t("square.off"));
            co_return;
        }
        self->setVisibility(MomentVisibility{.mode = QStringLiteral("square")});
    } else if (*choice == QLatin1String("public")) {
        self->setVisibility(MomentVisibility{});
    } else if (*choice == QLatin1String("include")) {
        auto* nav = Navigator::of(self);
        if (!nav) co_return;
        // A chosen audience is reopened with its people for editing; from another mode the page
        // starts with an empty "include". vis_ changes only when the page returns a result.
        const MomentVisibility start = self->vis_.mode == QLatin1String("include")
                                           ? self->vis_
                                           : MomentVisibility{.mode = QStringLiteral("include")};
        auto choosing = nav->pushFor<MomentVisibility>(new VisibilityPage(start));
        const auto chosen = co_await choosing;
        if (self && chosen) self->setVisibility(*chosen);
    }
}

void ComposePage::setVisibility(MomentVisibility vis) {
    vis_ = std::move(vis);
    refresh();
}

void ComposePage::setMentions(QStringList ids) {
    mentions_ = std::move(ids);
    refresh();
}

// An upload in progress is passed on to canPublish(), and an audience that is not complete blocks
// posting even when text and media would do.
bool ComposePage::canPost() const {
    return !posting_ && fenk::moments::canPublish(int(media_->items().size()), text_->toPlainText(), media_->uploading()) &&
           vis_.complete();
}

void ComposePage::refresh() {
    counter_->setText(QStringLiteral("%1/%2").arg(text_->toPlainText().size()).arg(fenk::moments::kMaxTextUnits));
    const auto nameOf = [](const QString& id) { return Moments::I().nameOf(id); };
    audience_->setText(i18n::t("momentCompose.whoCanSee") + QStringLiteral("\n") +
                       (note_ ? noteAudienceLine(vis_, nameOf)
                              : fenk::moments::visibilitySummary(vis_, Moments::I().tags.get(), nameOf)));
    const bool isPrivate = vis_.mode == QLatin1String("private");
    // mentions_ is kept while the audience is private, so the picked friends show again once it
    // changes; requestBody() leaves them out meanwhile.
    mention_->setEnabled(!isPrivate);
    QString mentionSub;
    if (isPrivate) {
        mentionSub = i18n::t("app.moments.composePage.privateNoMention");
    } else if (mentions_.isEmpty()) {
        mentionSub = i18n::t("app.moments.composePage.noMention");
    } else {
        QStringList names;
        for (const auto& id : mentions_) names << nameOf(id);
        mentionSub = names.join(i18n::t("im.moments.listSep"));
    }
    mention_->setText(i18n::t("momentCompose.mention") + QStringLiteral("\n") + mentionSub);
    post_->setEnabled(canPost());
    post_->setText(posting_ ? QStringLiteral("…") : i18n::t("momentCompose.post"));
    // Tells the layout that the grid's size hint may have changed with the number of items.
    grid_->updateGeometry();
}

// Empty text, media and mentions are left out, while "visibility" is always sent. The text is
// trimmed here, and the note rows get that same trimmed text to find topics in.
Json ComposePage::requestBody() const {
    Json out = Json::object();
    const QString text = text_->toPlainText().trimmed();
    if (!text.isEmpty()) out["text"] = text.toStdString();
    if (!media_->items().isEmpty()) {
        Json media = Json::array();
        for (const auto& item : media_->items()) media.push_back(item.media().toJson());
        out["media"] = media;
    }
    out["visibility"] = vis_.toJson();
    if (note_) out["note"] = true;
    if (!mentions_.isEmpty() && vis_.mode != QLatin1String("private")) {
        Json ids = Json::array();
        for (const auto& id : mentions_) ids.push_back(id.toStdString());
        out["mentions"] = ids;
    }
    if (note_ && noteRows_) noteRows_->fillRequest(out, text);
    return out;
}

QCoro::Task<> ComposePage::post() {
    if (!canPost()) co_return;
    QPointer<ComposePage> self(this);
    // Set before the wait, so a second click during the request fails canPost() and cannot publish
    // twice.
    posting_ = true;
    refresh();
    try {
        auto job = chats::im().biz().postMoment(requestBody());
        const Json reply = co_await job;
        const MomentPost made = MomentPost::fromJson(reply);
        // Comes before the check on the page: the post now exists even if the composer was closed
        // meanwhile, and the store must still learn of it.
        Moments::I().changed(made.id, made);
        if (!self) co_return;
        posting_ = false;
        // Set before finish(), so that canClose() lets the page go without asking about a draft
        // that is already published.
        leaving_ = true;
        finish(made);
    } catch (...) {
        if (!self) co_return;
        common::toast(this, common::errText(std::current_exception()));
        // Text, media and audience are untouched by a failure, so the user can press the button
        // again.
        posting_ = false;
        refresh();
    }
}

// The answer is needed at once but the question takes time, so a draft with content gets false
// now, and a later yes closes the page through finish(). Text of spaces alone counts as empty.
bool ComposePage::canClose() {
    if (leaving_ || (text_->toPlainText().trimmed().isEmpty() && media_->items().isEmpty())) return true;
    [](QPointer<ComposePage> self) -> QCoro::Task<> {
        auto asking = self->leave();
        const bool ok = co_await asking;
        if (self && ok) self->finish();
    }(this);
    return false;
}

QCoro::Task<bool> ComposePage::leave() {
    if (leaving_ || (text_->toPlainText().trimmed().isEmpty() && media_->items().isEmpty())) co_return true;
    QPointer<ComposePage> self(this);
    auto asking = common::confirm(this, i18n::t("app.moments.composePage.leaveTitle"),
                                  {.body = i18n::t("app.moments.composePage.leaveBody"),
                                   .ok = i18n::t("momentCompose.discardBtn"),
                                   .danger = true});
    const bool ok = co_await asking;
    if (!self) co_return false;
    // Remembers the consent, so the close that follows does not ask a second time.
    if (ok) leaving_ = true;
    co_return ok;
}

// Does nothing when the context is gone or has no navigator. Otherwise the task lasts until the
// composer closes, and its result is dropped because post() has already told the store.
QCoro::Task<> openComposer(QPointer<QWidget> context, ComposeStart start) {
    auto* nav = context ? Navigator::of(context) : nullptr;
    if (!nav) co_return;
    auto composing = nav->pushFor<MomentPost>(new ComposePage(start));
    co_await std::move(composing);
}

}  // namespace fenk::ui::moments

#include "moc_compose_page.cpp"
