#pragma once
// The account-bound social stores the IM session attaches after each login
// and detaches at sign-out and account switch: pairs, streaks, the Us circle
// and the channel book, with the moments store following the account by
// itself. Each is made on first use, so start-up pays nothing for them.
//
//   social::installSocialHooks(Im::I(), social::SocialStores::I());  // start-up
#include "im/channels/channel_book.h"
#include "im/circle/circle.h"
#include "im/pairs/pairs.h"
#include "im/streaks/streaks.h"

#include <QObject>

#include <memory>

namespace fenk {
class Im;
class Preferences;
}  // namespace fenk

namespace fenk::social {

class SocialStores : public QObject {
    Q_OBJECT
public:
    static SocialStores& I();
    // Stores over im; book: the channel book to start (none: ChannelBook::I()).
    SocialStores(Im& im, Preferences& prefs, channels::ChannelBook* book = nullptr, QObject* parent = nullptr);
    ~SocialStores() override;

    pairs::Pairs& pairs();
    streaks::Streaks& streaks();
    circle::CircleStore& circle();
    channels::ChannelBook& book();
    // Pair peers and circle groups as they are now.
    circle::UsMembers usMembers();

    void attach(const QString& userID);
    void detach();
    // The application came back to the front.
    void resumed();

private:
    Im& im_;
    Preferences& prefs_;
    channels::ChannelBook* book_;
    std::unique_ptr<pairs::Pairs> pairs_;
    std::unique_ptr<streaks::Streaks> streaks_;
    std::unique_ptr<circle::CircleStore> circle_;
};

// Sets the IM session's hooks (attach, detach, pairs reloads, pairs and
// moments notices) and the message kinds' couple-tip and channel readers.
void installSocialHooks(Im& im, SocialStores& stores);

}  // namespace fenk::social
