#pragma once
// The vault screen's one stateful view: loading the key record, the setup and
// unlock forms, the unlocked grid with its items, locking (by hand, when the
// screen goes, when the app goes to the background outside a system dialog),
// changing the password and resetting a forgotten vault. The vault key lives
// here as SecretBytes while unlocked and is wiped at every lock.
#include "api/records/vault_records.h"
#include "im/vault/secret_bytes.h"
#include "im/vault/vault_crypto.h"
#include "notes/media/note_upload.h"

#include <qcoro/qcorotask.h>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace fenk::api {
class BizApi;
}

namespace fenk::ui::vault {

class VaultGrid;
struct VaultChangeForm;

struct VaultEnv {
    api::BizApi* biz = nullptr;
    // Sealed files go up the way note media do (through the IM core).
    fenk::notes::media::NoteUploadEnv upload{};
};

class VaultView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { loading, loadFailed, setup, unlock, grid };

    explicit VaultView(VaultEnv env, int iterations = fenk::vault::kIterations, QWidget* parent = nullptr);
    ~VaultView() override;

    Mode mode() const;
    bool unlocked() const { return key_.has_value(); }
    const QList<api::VaultItem>& items() const { return items_; }
    QString busyText() const { return busyText_; }
    QString formError() const { return formError_; }
    qint64 generation() const { return generation_; }
    int awayCount() const { return awayCount_; }

    // Locks: wipes the key, drops the items and caches, wipes the temporary folder.
    void lock(bool rebuild = true);

    // The flows behind the controls (tests call them as the controls do).
    QCoro::Task<> loadKey();
    QCoro::Task<> setup();
    QCoro::Task<> unlock();
    QCoro::Task<> changePassword();
    QCoro::Task<> forgot();
    QCoro::Task<> add();
    QCoro::Task<> view(QString itemID);
    QCoro::Task<> save(QString itemID);
    QCoro::Task<> remove(QString itemID);
    QCoro::Task<> menu(QString itemID);

    // Cached per unlock; the first ask starts the work and repaints when it ends.
    // Outer none: not known yet; inner none: failed (or none).
    std::optional<std::optional<fenk::vault::VaultMeta>> metaOf(const QString& itemID);
    std::optional<std::optional<QImage>> thumbOf(const QString& itemID);

    // Runs an operation that opens a system dialog: the vault stays unlocked meanwhile.
    template <typename T>
    QCoro::Task<T> away(QCoro::Task<T> work);

signals:
    void stateChanged();

private:
    void buildForms();
    QWidget* formFrame(const QString& title, QWidget* controls);
    QWidget* buildSetupForm();
    QWidget* buildUnlockForm();
    QWidget* buildGridPage();
    void refresh();
    void setFormError(const QString& text);
    void onLifecycle(int state);

    QCoro::Task<> loadItems();
    QCoro::Task<> addOne(QString path, qint64 gen);
    QCoro::Task<QString> upload(QString path);
    QCoro::Task<QString> fetchToFile(QString url, qint64 limit);
    QCoro::Task<QString> openItem(api::VaultItem item, std::optional<fenk::vault::VaultMeta> meta);
    QCoro::Task<> loadMeta(api::VaultItem item, qint64 gen);
    QCoro::Task<> loadThumb(api::VaultItem item, qint64 gen);
    QCoro::Task<std::optional<QByteArray>> videoThumb(QString path);
    std::optional<api::VaultItem> itemOf(const QString& id) const;
    static QCoro::Task<> confirmChange(QPointer<VaultView> self, VaultChangeForm form);

    VaultEnv env_;
    int iterations_;
    std::optional<api::VaultKey> keyRecord_;
    std::optional<fenk::vault::SecretBytes> key_;
    bool loading_ = true;
    std::optional<QString> loadError_;
    QList<api::VaultItem> items_;
    QHash<QString, std::optional<fenk::vault::VaultMeta>> metaCache_;
    QHash<QString, std::optional<QImage>> thumbCache_;
    QSet<QString> metaPending_, thumbPending_;
    QString busyText_;
    int awayCount_ = 0;
    qint64 generation_ = 0;
    bool understood_ = false;
    bool working_ = false;
    QString formError_;
    int lifecycleObserver_ = 0;

    QStackedLayout* stack_ = nullptr;
    QWidget* loadingPage_ = nullptr;
    QWidget* errorPage_ = nullptr;
    QLabel* errorText_ = nullptr;
    QWidget* setupPage_ = nullptr;
    QWidget* unlockPage_ = nullptr;
    QWidget* gridPage_ = nullptr;
    QLineEdit* passwordField_ = nullptr;
    QLineEdit* confirmField_ = nullptr;
    QCheckBox* understoodBox_ = nullptr;
    QPushButton* setupButton_ = nullptr;
    QLabel* setupError_ = nullptr;
    QLineEdit* unlockField_ = nullptr;
    QPushButton* unlockButton_ = nullptr;
    QPushButton* forgotButton_ = nullptr;
    QLabel* unlockError_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QWidget* addButton_ = nullptr;
    QWidget* emptyBox_ = nullptr;
    QPushButton* emptyAdd_ = nullptr;
    VaultGrid* grid_ = nullptr;
};

template <typename T>
QCoro::Task<T> VaultView::away(QCoro::Task<T> work) {
    QPointer<VaultView> self(this);
    ++awayCount_;
    struct Lower {
        QPointer<VaultView> view;
        ~Lower() {
            if (view) --view->awayCount_;
        }
    } lower{self};
    if constexpr (std::is_void_v<T>) {
        co_await std::move(work);
    } else {
        T result = co_await std::move(work);
        co_return result;
    }
}

}  // namespace fenk::ui::vault
