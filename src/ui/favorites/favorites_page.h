#pragma once
// The favorites saved on the back end, with a text search and kind chips.
// Browse mode offers sending a favorite to a chat or deleting it; pick mode
// closes the page with the tapped favorite. Embedded: no title bar.
#include <qcoro/qcorotask.h>

#include "api/records/misc_records.h"
#include "imsdk/im_types.h"
#include "engine/clock.h"
#include "ui/kit/page.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace fenk {
class Im;
}

namespace fenk::ui::favorites {

class FavoritesList;

class FavoritesPage : public Page {
    Q_OBJECT
public:
    static constexpr int kSearchPauseMs = 300;

    FavoritesPage(Im& im, bool pickMode, bool embedded, QWidget* parent = nullptr);

    bool loading() const { return loading_; }
    QString kind() const { return kind_; }
    const QList<api::Favorite>& shown() const;
    FavoritesList* list() const { return list_; }

    void chooseKind(const QString& kind);
    // Runs the tap on the favorite at row (pick, or the browse sheet).
    void tapRow(int row);

private:
    void showBody();
    QCoro::Task<> load();
    QCoro::Task<> browse(api::Favorite favorite);
    QCoro::Task<> sendTo(imsdk::ImConversation conversation, api::Favorite favorite);

    Im& im_;
    bool pick_;
    QString query_, kind_;
    bool loading_ = true;
    TimerHandle searchTimer_;
    QLineEdit* search_ = nullptr;
    QList<QPushButton*> chips_;
    QStackedWidget* body_ = nullptr;
    QLabel* empty_ = nullptr;
    FavoritesList* list_ = nullptr;
};

// Opens the page in pick mode and answers the chosen favorite, or nothing.
QCoro::Task<std::optional<api::Favorite>> pickFavorite(const QWidget* context, Im& im);

}  // namespace fenk::ui::favorites
