/*
 * Lets the user write an article, uploads its pictures and closes with a message made from the
 * published result. The draft holds the state: edits go into it first, then rebuildBlocks() brings
 * the block views in line and changed() the buttons and the counter. Uploading, sending and asking
 * run as coroutines, which hold an Alive and check it after waiting, before they touch the page
 * again. Failures come back as toasts and leave the page open.
 */
#include "ui/article/article_editor_page.h"

#include "ui/article/article_editor_views.h"

#include "api/biz_api.h"
#include "im/kinds/rich.h"
#include "im/session/im.h"
#include "imsdk/im_manager.h"
#include "imsdk/message_manager.h"
#include "media/media_rules.h"
#include "media/upright.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "ui/widgets/small_views.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace fenk::ui::article {
namespace {

// The address in the IM core's upload reply: a JSON object, or a JSON text of one.
std::optional<QString> uploadedUrlOf(const std::string& reply) {
    // Parsing without exceptions: broken text gives a value that is neither string nor object and
    // so ends as no address.
    Json j = Json::parse(reply, nullptr, false);
    // A reply wrapped in quotes, such as "{\"url\":\"x\"}", is unwrapped once here to reach the
    // object inside.
    if (j.is_string()) j = Json::parse(j.get<std::string>(), nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto it = j.find("url");
    if (it == j.end() || !it->is_string()) return std::nullopt;
    // An address turned down here counts as none, which upload() reports as a failed upload.
    return media::safeMediaUrl(QString::fromStdString(it->get<std::string>()));
}

// Gives a reply without a usable address the same way out as a thrown upload error: the catch in
// upload(), with a translated text.
struct UploadRefused : std::runtime_error {
    UploadRefused() : std::runtime_error(i18n::t("app.settingsTab.uploadFailed").toStdString()) {}
};

}  // namespace

// The functions keep a reference to im, so it must outlive the page that holds them.
ArticleEditorEnv articleEditorEnvOf(Im& im) {
    ArticleEditorEnv env;
    env.pickImages = [](QWidget* context) {
        return QFileDialog::getOpenFileNames(context, QString(), QString(),
                                             QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    };
    env.upright = [](QString path) { return upright::uprightImage(std::move(path)); };
    env.untilReady = [&im] { return im.untilReady(); };
    env.upload = [&im](std::string id, std::string path, std::string name, std::string type) {
        return im.client().uploadFile(id, path, name, type);
    };
    env.publish = [&im](QString title, QList<api::ArticleBlock> blocks) {
        return im.biz().createArticle(std::move(title), std::move(blocks));
    };
    env.createMessage = [&im](std::string data, std::string description) {
        return im.client().messageManager().createCustomMessage(data, std::string(), description);
    };
    env.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    return env;
}

ArticleEditorPage::ArticleEditorPage(ArticleEditorEnv env, QWidget* parent)
    : Page(i18n::t("articleEditor.title"), "bg", parent), env_(std::move(env)) {
    setObjectName("articleEditorPage");
    auto* send = new BarButton(i18n::t("common.send"), [this] { launch(this, _send()); });
    send->setObjectName("articleSend");
    send_ = send;
    addBarAction(send_);

    auto* scroll = new QScrollArea;
    scroll->setObjectName("articleEditorScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(20, 12, 20, 16);
    col->setSpacing(10);
    title_ = new QLineEdit;
    title_->setObjectName("articleTitleField");
    title_->setPlaceholderText(i18n::t("articleEditor.titlePlaceholder"));
    // The limit and the count shown beside the field both use UTF-16 units, so an emoji made of a
    // surrogate pair takes two of the 60.
    title_->setMaxLength(kArticleTitleMax);
    title_->setFrame(false);
    QFont tf = title_->font();
    tf.setPixelSize(22);
    tf.setWeight(QFont::Bold);
    title_->setFont(tf);
    auto* titleCount = new QLabel(QStringLiteral("0/%1").arg(kArticleTitleMax));
    titleCount->setObjectName("articleTitleCount");
    titleCount->setProperty("role", "muted");
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(title_, 1);
    titleRow->addWidget(titleCount);
    col->addLayout(titleRow);
    connect(title_, &QLineEdit::textChanged, this, [this, titleCount](const QString& t) {
        draft_.title = t;
        titleCount->setText(QStringLiteral("%1/%2").arg(t.size()).arg(kArticleTitleMax));
        changed();
    });
    blocks_ = new QVBoxLayout;
    blocks_->setSpacing(10);
    col->addLayout(blocks_);
    auto* foot = new QLabel(i18n::t("articleEditor.foot"));
    foot->setObjectName("articleFoot");
    foot->setProperty("role", "soft");
    foot->setWordWrap(true);
    QFont ff = foot->font();
    ff.setPixelSize(13);
    foot->setFont(ff);
    col->addWidget(foot);
    col->addStretch(1);
    scroll->setWidget(column);
    bodyLayout()->addWidget(scroll, 1);

    auto* bar = new QWidget;
    bar->setObjectName("articleEditorBar");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 16, 6);
    auto* insert = new QPushButton(QStringLiteral("🖼  ") + i18n::t("articleEditor.insertImage"));
    insert->setObjectName("articleInsertImage");
    insert->setProperty("variant", "text");
    insert->setCursor(Qt::PointingHandCursor);
    connect(insert, &QPushButton::clicked, this, [this] { launch(this, _addImages()); });
    insert_ = insert;
    row->addWidget(insert);
    row->addStretch(1);
    counter_ = new QLabel;
    counter_->setObjectName("articleCounter");
    QFont cf = counter_->font();
    cf.setPixelSize(13);
    counter_->setFont(cf);
    row->addWidget(counter_);
    bodyLayout()->addWidget(bar);

    // Both need the widgets made above: the first fills blocks_ with the draft's opening
    // paragraph, the second sets the state of send_, insert_ and counter_.
    rebuildBlocks();
    changed();
}

// Null for an id without a view.
QWidget* ArticleEditorPage::blockView(int id) const { return views_.value(id); }

// To be called after each change to draft_ that can affect sending or the count. It leaves the
// block views alone; those are the work of rebuildBlocks().
void ArticleEditorPage::changed() {
    send_->setEnabled(draft_.canSend());
    // send_ is kept as a plain QWidget, so the cast relies on the constructor having put a button
    // there.
    static_cast<QPushButton*>(send_)->setText(i18n::t(draft_.sending ? "articleEditor.sending" : "common.send"));
    insert_->setEnabled(!draft_.sending);
    const int count = draft_.textCount();
    counter_->setText(QStringLiteral("%1 / %2").arg(count).arg(kArticleTextMax));
    const Tg& tg = TgX::tg(this);
    QPalette pal = counter_->palette();
    // The limit itself is still fine: 20000 shows muted, 20001 in the danger colour.
    pal.setColor(QPalette::WindowText, count > kArticleTextMax ? tg.danger : tg.textMuted);
    counter_->setPalette(pal);
    counter_->setProperty("over", count > kArticleTextMax);
}

// Moves the views of the draft's blocks from views_ to kept, so that what remains in views_
// belongs to removed blocks. With views 1, 2 and 3 and block 2 dropped, the loop takes 1 and 3,
// and view 2 is left over to be deleted.
void ArticleEditorPage::rebuildBlocks() {
    // Views are kept per block, so fields keep their caret and undo history.
    QHash<int, QWidget*> kept;
    for (const DraftBlock& b : draft_.blocks()) {
        QWidget* view = views_.take(b.id);
        if (!view) {
            if (b.picture) {
                // The callbacks get the id, not the block: a reference into the list would not
                // survive later additions and removals.
                const int id = b.id;
                view = new EditorPicture(b.path, [this, id] {
                    draft_.remove(id);
                    rebuildBlocks();
                    changed();
                });
            } else {
                auto* field = new ParagraphField;
                // Filled before the signal is connected, so this text doesn't come back as an
                // edit.
                field->setPlainText(b.text);
                const int id = b.id;
                connect(field, &QPlainTextEdit::textChanged, this, [this, field, id] {
                    draft_.setText(id, field->toPlainText());
                    changed();
                });
                view = field;
            }
        }
        if (auto* picture = qobject_cast<EditorPicture*>(view)) picture->setUploading(b.uploading);
        // Taking each view out and adding it at the end, in draft order, leaves the layout in that
        // order too.
        blocks_->removeWidget(view);
        blocks_->addWidget(view);
        kept.insert(b.id, view);
    }
    for (QWidget* gone : std::as_const(views_)) {
        blocks_->removeWidget(gone);
        gone->hide();
        // The removal may come from a click on this view's own button, so the view has to live
        // until that signal has been handled. Hiding it makes it vanish at once all the same.
        gone->deleteLater();
    }
    views_ = kept;
}

// The answer can't be awaited here, so a dirty draft refuses the close for now, and _cancel()
// finishes the page once the user agrees.
bool ArticleEditorPage::canClose() {
    if (!draft_.dirty()) return true;
    launch(this, _cancel());
    return false;
}

QCoro::Task<> ArticleEditorPage::_cancel() {
    Alive alive(this);
    if (draft_.dirty()) {
        auto asking = common::confirm(this, i18n::t("articleEditor.discardAsk"),
                                      {.ok = i18n::t("articleEditor.discard"), .danger = true});
        const bool sure = co_await std::move(asking);
        if (!alive || !sure) co_return;
    }
    // Ends without a message, unlike the finish in _send().
    finish();
}

// Handles the picked files strictly one by one: each is turned upright, checked, added and
// uploaded before the next begins.
QCoro::Task<> ArticleEditorPage::_addImages() {
    Alive alive(this);
    const QStringList picked = env_.pickImages ? env_.pickImages(this) : QStringList();
    for (const QString& file : picked) {
        auto turning = env_.upright(file);
        const QString path = co_await std::move(turning);
        if (!alive) co_return;
        // Measures the file that upright returned, since that is the one uploaded. A refusal skips
        // only this file.
        if (const auto refusal = media::checkSize(QStringLiteral("image"), QFileInfo(path).size())) {
            common::toast(this, *refusal);
            continue;
        }
        // Added before the upload starts, so the picture shows under its veil meanwhile and
        // canSend() holds the article back.
        const int id = draft_.addPicture(path);
        rebuildBlocks();
        changed();
        auto uploading = upload(id, path);
        co_await std::move(uploading);
        if (!alive) co_return;
    }
}

// Whatever goes wrong inside the try leaves url unset. That alone marks failure afterwards: the
// block is dropped and the user sees the reason.
QCoro::Task<> ArticleEditorPage::upload(int blockID, QString path) {
    Alive alive(this);
    std::optional<QString> url;
    QString failure;
    try {
        auto ready = env_.untilReady();
        co_await std::move(ready);
        if (!alive) co_return;
        // The type and name follow the picture's real format, not always JPEG.
        const PictureType type = pictureTypeOf(path);
        // With a clock at 1700000000000 and a PNG, the id is "article-1700000000000" and the name
        // "article-1700000000000.png".
        const std::string id = "article-" + std::to_string(env_.nowMs());
        auto sending = env_.upload(id, path.toStdString(), id + type.extension.toStdString(),
                                   type.contentType.toStdString());
        const std::string reply = co_await std::move(sending);
        url = uploadedUrlOf(reply);
        if (!url) throw UploadRefused();
    } catch (...) {
        failure = common::errText(std::current_exception());
    }
    // Covers both ways out of the try; up to here only local values were touched after the last
    // wait.
    if (!alive) co_return;
    // A picture removed during its upload leaves nothing to update on success. A failure still
    // goes on to the toast.
    if (!draft_.uploadEnded(blockID, url) && url) co_return;
    rebuildBlocks();
    changed();
    if (!url) common::toast(this, i18n::t("articleEditor.imageUploadFailed", {{"err", failure}}));
}

// Publishes the article, then makes the message that points to it. These two steps can fail
// separately, which is why the draft remembers the first.
QCoro::Task<> ArticleEditorPage::_send() {
    if (!draft_.canSend()) co_return;
    Alive alive(this);
    // Set before the first wait, so a second click stops at canSend().
    draft_.sending = true;
    changed();
    try {
        // Title and body are fixed here. Edits made during the waits change neither what is
        // published nor the signature it is stored under.
        const QString title = draft_.title.trimmed();
        const QList<api::ArticleBlock> body = draft_.body();
        // An article published by a try whose message failed is sent, not published again.
        std::optional<api::ArticleCardInfo> card = draft_.publishedFor(title, body);
        if (!card) {
            auto publishing = env_.publish(title, body);
            api::ArticleCardInfo made = co_await std::move(publishing);
            if (!alive) co_return;
            // Stored before the next step can fail. If createMessage then throws, another Send
            // with the same title and body finds this card and skips publish.
            draft_.setPublished(title, body, made);
            card = std::move(made);
        }
        auto ready = env_.untilReady();
        co_await std::move(ready);
        if (!alive) co_return;
        // Built from the returned card, not from the draft, so the message carries the id, title,
        // summary and cover that publishing gave.
        const std::string data = rich::articleData({card->id, card->title, card->summary, card->cover});
        const std::string description = i18n::t("im.summary.article", {{"title", card->title}}).toStdString();
        auto creating = env_.createMessage(data, description);
        imsdk::ImMessage message = co_await std::move(creating);
        if (!alive) co_return;
        draft_.sending = false;
        finish(std::any(std::move(message)));
        co_return;
    } catch (...) {
        if (alive) common::toast(this, common::errText(std::current_exception()));
    }
    if (!alive) co_return;
    // Reached only after a failure: Send and the insert button become usable again for another
    // try.
    draft_.sending = false;
    changed();
}

}  // namespace fenk::ui::article

#include "moc_article_editor_page.cpp"
