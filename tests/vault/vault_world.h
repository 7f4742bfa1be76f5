/*
 * Each test builds one world, opens one or more vault pages in it, drives their widgets by object
 * name, then checks the outcome on screen, in the counters or in the back end's data. Building a
 * world replaces process-wide state (the API origin, the picker and the save dialog) with values
 * that point into that world, and destroying it puts the hooks back and resets the origin, so
 * worlds must follow one another and not overlap. Helpers with an index i address windows in the
 * order open() made them, 0 being the first.
 */
#pragma once
// The local back end in process with alice and bob, and alice's vault page in
// a window with an overlay (dialogs, sheets, toasts). Sealed files go up to
// the back end's own file store with the user's IM token, as the IM core's
// upload sends them; the file picker and the save dialog answer from the test.
#include "api/biz_api.h"
#include "api/origin.h"
#include "backend/program/local_server.h"
#include "backend/program/program_state.h"
#include "support/await.h"
#include "support/ui_helpers.h"
#include "ui/composer/attach/attach_pickers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/media/media_save.h"
#include "ui/vault/vault_page.h"
#include "ui/vault/vault_temp.h"
#include "ui/vault/vault_tries.h"
#include "util/json_safe.h"

#include <qcoro/qcoronetworkreply.h>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <memory>

namespace fenk::test {

class VaultWorld {
public:
    VaultWorld() {
        const Json seed = {{"users",
                            {{{"userID", "u_alice"}, {"username", "alice"}, {"password", "alice-pw"}},
                             {{"userID", "u_bob"}, {"username", "bob"}, {"password", "bob-pw"}}}}};
        backend::applySeed(seed, server.accounts, server.pub, server.data);
        server.loadData();
        EXPECT_TRUE(server.listen());
        api::Origin::set(server.http.origin());
        // The tokens are kept by user ID so that envOf() can look them up; u_alice is issued hers
        // for the device "dev-u_alice".
        for (const char* user : {"u_alice", "u_bob"})
            tokens.insert(user, server.accounts.issueTokens(user, QStringLiteral("dev-") + user)->imToken);
        ui::vault::vaultTries().right();
        ui::vault::wipeVaultTemp();
        ui::attachPickers().pickMedia = [this](QWidget*, int) -> QCoro::Task<QStringList> {
            ++picks;
            co_return QStringList(picked);  // a copy: co_return of a member would move it away
        };
        // The suggested name is recorded and the answer lands in the temporary folder: "a.png" is
        // saved as "saved-a.png" there.
        ui::media_pages::savePathChooser() = [this](const QWidget*, QString name) -> QCoro::Task<std::optional<QString>> {
            savedName = name;
            co_return dir.filePath(QStringLiteral("saved-") + name);
        };
    }
    ~VaultWorld() {
        // The hooks go back first because the installed lambdas hold this world's address. The
        // windows are destroyed next, and pending deletions run while the server, network manager
        // and API objects still exist.
        ui::attachPickers() = pickersBefore;
        ui::media_pages::savePathChooser() = chooserBefore;
        for (auto& nav : navs) nav.reset();
        flushDeletes();
        api::Origin::reset();
    }

    // The environment carries only a raw pointer to its BizApi. The world owns the object in apis,
    // where growth of the vector moves the unique_ptr and not the object, so earlier pages keep a
    // valid pointer.
    ui::vault::VaultEnv envOf(const QString& user) {
        const QString token = tokens.value(user);
        auto biz = std::make_unique<api::BizApi>([token] { return token; }, [] { return QString(); });
        ui::vault::VaultEnv env;
        env.biz = biz.get();
        apis.push_back(std::move(biz));
        const QString origin = server.http.origin().toString();
        // The strings come by value because a coroutine keeps its parameters across the co_await.
        // The captures live in the lambda object instead, so that object and the world must
        // outlive a running upload.
        env.upload.uploadFile = [this, origin, token](std::string, std::string path, std::string name,
                                                      std::string) -> QCoro::Task<std::string> {
            QFile file(QString::fromStdString(path));
            if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the sealed file");
            QNetworkRequest request{QUrl(origin + "/im-api/third/upload?name=" + QString::fromStdString(name))};
            request.setRawHeader("token", token.toUtf8());
            QNetworkReply* reply = nam.post(request, file.readAll());
            co_await reply;
            // With exceptions switched off, a reply that isn't JSON gives a discarded value
            // instead of a throw.
            const Json answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
            reply->deleteLater();
            // Counted once a reply has arrived, whatever its status; a file that can't be opened
            // throws earlier and isn't counted.
            ++uploads;
            co_return jsafe::object(answer, "data").dump();
        };
        return env;
    }

    // The user's vault page in a window of its own (a second device opens another).
    ui::vault::VaultView* open(const QString& user = QStringLiteral("u_alice"), int width = 420, int height = 640) {
        auto nav = std::make_unique<ui::Navigator>();
        auto* page = new ui::vault::VaultPage(envOf(user));
        nav->push(page);
        showSized(nav.get(), width, height);
        navs.push_back(std::move(nav));
        return page->view();
    }
    ui::Navigator& window(size_t i = 0) { return *navs.at(i); }

    QString toast(size_t i = 0) {
        const auto shown = window(i).overlay()->entries(ui::Overlay::Layer::Toast);
        return shown.isEmpty() ? QString() : shown.last()->accessibleName();
    }
    bool shown(const char* name, size_t i = 0) {
        QWidget* w = find(&window(i), name);
        return w && w->isVisible();
    }
    // The hue follows from the size, so pictures of different sizes can usually be told apart: 40
    // by 30 gives (280 + 30) % 360 = 310.
    QString picture(const QString& name, int w, int h, const char* format = "PNG") {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((w * 7 + h) % 360, 160, 220));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    // The file is closed, and so flushed, when f goes out of scope, before the caller can use the
    // returned path.
    QString rawFile(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // Sets up alice's vault through the form.
    void setUp(ui::vault::VaultView* view, const QString& password, size_t i = 0) {
        ASSERT_TRUE(waitUntil([&] { return view->mode() == ui::vault::VaultView::Mode::setup; }));
        find<QLineEdit>(&window(i), "vault-pwd")->setText(password);
        find<QLineEdit>(&window(i), "vault-pwd2")->setText(password);
        find<QCheckBox>(&window(i), "vault-understood")->setChecked(true);
        ASSERT_TRUE(click(&window(i), "vault-setup"));
        ASSERT_TRUE(waitUntil([&] { return view->mode() == ui::vault::VaultView::Mode::grid; }, 60'000));
    }
    // True only if the vault really opened: a missing field, a refusal, a vanished vault and a
    // timeout all give false.
    bool unlockWith(ui::vault::VaultView* view, const QString& password, size_t i = 0) {
        QLineEdit* field = find<QLineEdit>(&window(i), "vault-unlock-pwd");
        if (!field) return false;
        field->setText(password);
        const QString before = view->formError();
        click(&window(i), "vault-unlock");
        // Done when open, refused, or the vault turned out to be gone (the set-up form).
        return waitUntil([&] {
                   return view->unlocked() || !view->formError().isEmpty() ||
                          view->mode() == ui::vault::VaultView::Mode::setup;
               }, 60'000) &&
               view->unlocked();
    }
    // Decrypted files in the vault's folder (sealed downloads on their way are not).
    QStringList decryptedFiles() {
        return QDir(ui::vault::vaultTempDir()).entryList({"*.png", "*.jpg", "*.jpeg", "*.mp4", "*.part"}, QDir::Files);
    }
    const Json& storedVault(const char* user) { return jsafe::object(jsafe::object(server.data, "vault"), user); }

    backend::LocalServer server;
    QMap<QString, QString> tokens;
    QTemporaryDir dir;
    QStringList picked;
    int picks = 0;
    int uploads = 0;
    QString savedName;
    QNetworkAccessManager nam;
    std::vector<std::unique_ptr<api::BizApi>> apis;
    std::vector<std::unique_ptr<ui::Navigator>> navs;
    // Member initializers run before the constructor body, so these two copies hold the hooks as
    // they were before the world replaced them.
    ui::AttachPickers pickersBefore = ui::attachPickers();
    ui::media_pages::SavePathChooser chooserBefore = ui::media_pages::savePathChooser();
};

}  // namespace fenk::test
