#pragma once
// What was shared in one conversation, in four tabs: pictures and videos,
// files, links and voice messages, each from the back end's search.
#include "ui/kit/page.h"

class QStackedWidget;

namespace fenk {
class Im;
}

namespace fenk::ui::shared_media {

class SharedKindTab;

class SharedMediaPage : public Page {
    Q_OBJECT
public:
    static inline const QStringList kKinds = {"media", "file", "link", "voice"};

    // groupID for a group, userID for a one-to-one chat.
    SharedMediaPage(Im& im, QString conversationID, QString groupID, QString userID, QWidget* parent = nullptr);

    // The tab of kind, made when first shown.
    SharedKindTab* tab(const QString& kind);
    void select(int index);

private:
    Im& im_;
    QString conversationID_, groupID_, userID_;
    QStackedWidget* stack_;
    QList<SharedKindTab*> tabs_;
};

}  // namespace fenk::ui::shared_media
