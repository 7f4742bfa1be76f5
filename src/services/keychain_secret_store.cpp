/*
 * Keeps secrets in the system keychain through QtKeychain, one job per operation, each awaited
 * until its finished signal. Failures surface as SecretStoreError, while a missing entry is an
 * ordinary result for read and remove.
 */
#include "services/secret_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace fenk {
namespace {

// Runs a QtKeychain job to its end; the job deletes itself afterwards.
template <typename JobT>
QCoro::Task<QKeychain::Error> runJob(JobT* job) {
    // Keeps the job alive past finished, so that error() can still be read after the wait;
    // deleteLater then frees it.
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto err = job->error();
    job->deleteLater();
    co_return err;
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString name) {
    // Does not go through runJob, because the value and the error text must be taken from the job
    // before it is released.
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(name);
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto err = job->error();
    const QString value = job->textData();
    const QString text = job->errorString();
    job->deleteLater();
    if (err == QKeychain::EntryNotFound) co_return std::nullopt;
    if (err != QKeychain::NoError) throw SecretStoreError(text.toStdString());
    co_return value;
}

QCoro::Task<void> KeychainSecretStore::write(QString name, QString value) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(name);
    job->setTextData(value);
    if (co_await runJob(job) != QKeychain::NoError) throw SecretStoreError("keychain write failed");
}

QCoro::Task<void> KeychainSecretStore::remove(QString name) {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(name);
    const auto err = co_await runJob(job);
    // Removing an entry that is not there counts as done.
    if (err != QKeychain::NoError && err != QKeychain::EntryNotFound)
        throw SecretStoreError("keychain delete failed");
}

QCoro::Task<bool> KeychainSecretStore::reachable() {
    try {
        // Only whether the read throws matters: a keychain without this entry still counts as
        // reachable.
        co_await read(QStringLiteral("sessions"));
        co_return true;
    } catch (const SecretStoreError&) {
        co_return false;
    }
}

}  // namespace fenk
