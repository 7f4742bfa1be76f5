#pragma once
// One tab of the shared media page: the back end's search for one kind of
// message in a conversation, paged 30 new messages at a time as the user
// scrolls; pictures and videos in a grid that opens the gallery, files,
// links and voice messages as rows; every entry can be shown in its chat.
#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "api/records/msg_page.h"
#include "ui/media/media_item.h"

class QLabel;
class QPushButton;
class QStackedLayout;

namespace fenk {
class MsgPager;
}

namespace fenk::ui::media_pages {
class MediaGrid;
}

namespace fenk::ui::shared_media {

class SharedRows;

struct SharedTabArgs {
    QString kind;  // "media", "file", "link" or "voice"
    QString conversationID;
    QString groupID{};
    QString userID{};
    QString me{};
    // cursor -> one page of the search.
    std::function<QCoro::Task<MsgPage>(qint64 cursor)> fetch{};
};

class SharedKindTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWant = 30;
    static constexpr int kPageLimit = 60;
    static constexpr int kNearEndPx = 400;

    explicit SharedKindTab(SharedTabArgs args, QWidget* parent = nullptr);
    ~SharedKindTab() override;

    MsgPager& pager() const { return *pager_; }
    const QString& kind() const { return args_.kind; }
    media_pages::MediaGrid* grid() const { return grid_; }
    SharedRows* rows() const { return rows_; }
    // More when the scroll position is within 400 pixels of the end.
    void onScroll(int value, int maximum);
    void openGallery(int index);
    QCoro::Task<> view(int index);

private:
    static QCoro::Task<std::pair<QList<media_pages::MediaItem>, bool>> loadOlder(QPointer<SharedKindTab> self);
    void refresh();
    void more();

    SharedTabArgs args_;
    MsgPager* pager_;
    QStackedLayout* stack_;
    QWidget* status_;
    QLabel* statusText_;
    QPushButton* retry_;
    QWidget* spinner_;
    media_pages::MediaGrid* grid_ = nullptr;
    SharedRows* rows_ = nullptr;
};

}  // namespace fenk::ui::shared_media
