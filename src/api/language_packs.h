#pragma once
// The back end's newer language packs ("/i18n/<code>.json"), fetched for the
// language-pack refresh through the shared client.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <optional>

namespace fenk::api {

// The body of a 200 reply; nullopt for any other status, no body or a failure.
QCoro::Task<std::optional<QByteArray>> fetchLanguagePack(QString lang);
// Hands fetchLanguagePack to the language packs (called once at start-up).
void installLanguagePackFetcher();

}  // namespace fenk::api
