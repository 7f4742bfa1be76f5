#pragma once
// The page of one article: loaded once (GET "/articles/<id>"), then its title,
// byline (author and date) and blocks; its author alone is offered Delete.
#include "api/records/article_records.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace fenk {
class Im;
}

namespace fenk::ui::article {

// Opens a picture of an article full size in the image viewer (tests swap it).
std::function<void(QWidget* context, QString url)>& openArticleImage();

class ArticlePage : public Page {
    Q_OBJECT
public:
    ArticlePage(Im& im, QString articleID, QWidget* parent = nullptr);

    const std::optional<api::Article>& article() const { return article_; }
    QString authorName() const { return authorName_; }
    QString errorText() const { return error_; }
    // The Delete action while it is offered, else null.
    QWidget* deleteAction() const { return delete_; }
    // The byline as shown: the author (or the default) and the date.
    QString byline() const;

private:
    QCoro::Task<> _load();
    QCoro::Task<> _remove();
    void rebuild();

    Im& im_;
    QString id_;
    std::optional<api::Article> article_;
    QString authorName_;
    QString error_;
    QWidget* delete_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace fenk::ui::article
