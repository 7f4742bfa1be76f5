// The feed's outside input: a client's Range header on the back end's file
// answers, music and collection records from the server, and note texts
// and search queries cut into topics. Any input gives an answer, never a
// crash, and ranges stay inside the file.
#include "backend/media/byte_ranges.h"
#include "feed/feed_helpers.h"

#include <cstdint>
#include <cstdlib>

using namespace fenk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qint64 fileSize = size ? qint64(data[0]) * 37 : 0;
    if (const auto span = backend::byte_ranges::rangeOf(bytes, fileSize)) {
        const bool unsatisfiable = span->first == -1 && span->second == -1;
        if (!unsatisfiable && (span->first < 0 || span->second >= fileSize || span->first > span->second)) std::abort();
    }
    (void)backend::byte_ranges::contentTypeOf(QString::fromUtf8(bytes));

    const Json j = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    (void)feed::NoteMusic::fromJson(j).toJson();
    (void)feed::CollRef::fromJson(j);
    (void)feed::Track::fromJson(j);
    (void)feed::_s(j);

    const QString text = QString::fromUtf8(bytes);
    (void)feed::topicRuns(text);
    (void)feed::searchText(text);
    (void)feed::draftTopics(text.split(QLatin1Char('\n')), text);
    (void)feed::addRecent({text}, text);
    return 0;
}
