/*
 * Keeps a short list of [seq, ms] marks per reader and looks times up in it. note appends and at
 * scans from the front, so marks must be added in rising seq order.
 */
#include "backend/messaging/read_times.h"

namespace fenk::backend::read_times {

void note(Json& readTimes, const QString& conversationID, const QString& userID, qint64 seq, qint64 ms) {
    if (!readTimes.is_object()) return;
    Json& conv = readTimes[conversationID.toStdString()];
    if (!conv.is_object()) conv = Json::object();
    Json& marks = conv[userID.toStdString()];
    if (!marks.is_array()) marks = Json::array();
    marks.push_back(Json::array({seq, ms}));
    // Once the oldest mark is dropped, seqs it covered report the time of the oldest mark left.
    if (marks.size() > size_t(kMarksPerReader)) marks.erase(marks.begin());
}

// With marks [[3, 100], [7, 200]], seq 5 gives 200 and seq 8 gives 0.
qint64 at(const Json& readTimes, const QString& conversationID, const QString& userID, qint64 seq) {
    if (!readTimes.is_object()) return 0;
    const auto conv = readTimes.find(conversationID.toStdString());
    if (conv == readTimes.end() || !conv->is_object()) return 0;
    const auto marks = conv->find(userID.toStdString());
    if (marks == conv->end() || !marks->is_array()) return 0;
    // Marks grow with seq: the first that reaches seq is when it was read.
    for (const Json& m : *marks)
        if (m.is_array() && m.size() == 2 && m[0].is_number_integer() && m[1].is_number_integer() &&
            m[0].get<qint64>() >= seq)
            return m[1].get<qint64>();
    return 0;
}

}  // namespace fenk::backend::read_times
