#pragma once
// The app-lock password derivation: PBKDF2-HMAC-SHA256, 60,000 rounds, one
// 32-byte block, as 64 lower-case hex digits. The loop is ours over OpenSSL's
// HMAC; derive() runs it on a background worker so the UI thread never does.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>

namespace fenk::app_lock {

constexpr int kRounds = 60'000;

// The derived key of password (UTF-8, as typed) with salt.
QString pbkdf2Sha256(const QString& password, const QByteArray& salt, int rounds = kRounds);

// Hex pairs from the start; a last single character is ignored; a pair that
// is not hex throws std::invalid_argument.
QByteArray unhex(const QString& text);

// pbkdf2Sha256(password, unhex(saltHex)) on a worker thread; the format error
// of a bad salt reaches the awaiting caller.
QCoro::Task<QString> derive(QString password, QString saltHex);

}  // namespace fenk::app_lock
