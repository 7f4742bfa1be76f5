#pragma once
// What was shared in one conversation, in four tabs: pictures and videos,
// files, links and voice messages, each from the back end's search.
#include <qcoro/qcorotask.h>

#include <functional>

#include "api/records/msg_page.h"
#include "ui/kit/page.h"

class QStackedWidget;
class QTabBar;

namespace fenk::ui::shared_media {

class SharedKindTab;

class SharedMediaPage : public Page {
    Q_OBJECT
public:
    static inline const QStringList kKinds = {"media", "file", "link", "voice"};

    // A tab's search: (kind, cursor) -> one page.
    using Search = std::function<QCoro::Task<MsgPage>(QString kind, qint64 cursor)>;

    // groupID for a group, userID for a one-to-one chat; me: the signed-in user.
    SharedMediaPage(QString conversationID, QString groupID, QString userID, QString me, Search search,
                    QWidget* parent = nullptr);

    // The tab of kind, made when first shown.
    SharedKindTab* tab(const QString& kind);
    void select(int index);

private:
    QString conversationID_, groupID_, userID_, me_;
    Search search_;
    QTabBar* bar_;
    QStackedWidget* stack_;
    QList<SharedKindTab*> tabs_;
};

}  // namespace fenk::ui::shared_media
