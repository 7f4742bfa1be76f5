#pragma once
// Start-up's wiring of the services that have no screen of their own yet:
// the chat folders store and the presence line fetch through the active
// account's client, activity pings run while someone is signed in, and the
// share-link hosts follow the back end's origin.
#include <QObject>

#include <functional>

namespace fenk {
class Im;
}

namespace fenk::app {

// The public web host of share links: FENK_WEB_HOST, else the brand's host.
QString webHostSetting();
// Accepts links on the back end's origin and on the public web host.
void configureLinkHosts();

// Folders and the presence fetch go through im's client of the moment.
void wireAccountStores(Im& im);

// Presence pings for the signed-in account: started at sign-in, stopped at
// sign-out and restarted for another account. Lives as long as its parent.
class ActivityReports : public QObject {
    Q_OBJECT
public:
    ActivityReports(Im& im, QObject* parent = nullptr);
    ~ActivityReports() override;
    bool running() const { return bool(stop_); }

private:
    void follow();

    Im& im_;
    QString reportingFor_;
    std::function<void()> stop_;
};

}  // namespace fenk::app
