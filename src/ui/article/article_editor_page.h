#pragma once
// Writing an article from a chat: a title and a body of paragraphs and
// pictures. Pictures upload while the user writes; Send publishes the article
// (POST "/articles") and closes the page with the article message made but
// not sent, which the chat then sends.
#include "ui/article/article_draft.h"
#include "imsdk/im_types.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace fenk {
class Im;
}

namespace fenk::ui::article {

// What the editor calls outside itself; tests put their own parts in.
struct ArticleEditorEnv {
    std::function<QStringList(QWidget* context)> pickImages;
    std::function<QCoro::Task<QString>(QString path)> upright;
    std::function<QCoro::Task<>()> untilReady;
    // The IM core's uploadFile: id, file, name, content type -> its reply text.
    std::function<QCoro::Task<std::string>(std::string, std::string, std::string, std::string)> upload;
    std::function<QCoro::Task<api::ArticleCardInfo>(QString title, QList<api::ArticleBlock> blocks)> publish;
    // createCustomMessage: data, description.
    std::function<QCoro::Task<imsdk::ImMessage>(std::string data, std::string description)> createMessage;
    std::function<qint64()> nowMs;
};
ArticleEditorEnv articleEditorEnvOf(Im& im);

class ArticleEditorPage : public Page {
    Q_OBJECT
public:
    explicit ArticleEditorPage(ArticleEditorEnv env, QWidget* parent = nullptr);

    const ArticleDraft& draft() const { return draft_; }
    QLineEdit* titleField() const { return title_; }
    QWidget* sendAction() const { return send_; }
    QLabel* counter() const { return counter_; }
    // The field of a paragraph block, or the view of a picture block.
    QWidget* blockView(int id) const;

    bool canClose() override;

    QCoro::Task<> _addImages();
    QCoro::Task<> _send();
    QCoro::Task<> _cancel();

private:
    QCoro::Task<> upload(int blockID, QString path);
    void rebuildBlocks();
    void changed();

    ArticleEditorEnv env_;
    ArticleDraft draft_;
    QLineEdit* title_ = nullptr;
    QWidget* send_ = nullptr;
    QWidget* insert_ = nullptr;
    QLabel* counter_ = nullptr;
    QVBoxLayout* blocks_ = nullptr;
    QHash<int, QWidget*> views_;
};

}  // namespace fenk::ui::article
