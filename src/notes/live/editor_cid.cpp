/*
 * Makes a random editor id; qFatal ends the program if the draw fails, so unset bytes are never
 * used.
 */
#include "notes/live/collab.h"

#include "cryptokit/crypto_kit.h"

namespace fenk::notes {

QString newEditorCid() {
    unsigned char bytes[16];
    if (openssl().RAND_bytes(bytes, sizeof bytes) != 1) qFatal("no secure random source");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

}  // namespace fenk::notes
