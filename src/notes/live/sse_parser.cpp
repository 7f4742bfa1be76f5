/*
 * Cuts chunks into lines and gathers data lines into events; the flags and the unfinished line
 * outlive a call, so chunks must come in stream order.
 */
#include "notes/live/sse_parser.h"

namespace fenk::notes {

void SseParser::takeLine(QStringView line, QStringList& out) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.isEmpty()) {
        // An event without data lines emits nothing, so repeated blank lines leave no trace.
        if (!data_.isEmpty() && !eventBroken_) out.append(data_.join(QLatin1Char('\n')));
        data_.clear();
        dataChars_ = 0;
        eventBroken_ = false;
        return;
    }
    if (line.size() > kMaxLineChars) {
        eventBroken_ = true;
        data_.clear();
        return;
    }
    if (!line.startsWith(QLatin1String("data:"))) return;
    QStringView value = line.mid(5);
    if (value.startsWith(QLatin1Char(' '))) value = value.mid(1);
    // The extra 1 stands for the joining line feed, so a flood of empty data lines reaches the
    // limit too.
    dataChars_ += value.size() + 1;
    if (dataChars_ > kMaxEventChars) {
        eventBroken_ = true;
        data_.clear();
        return;
    }
    if (!eventBroken_) data_.append(value.toString());
}

QStringList SseParser::add(const QString& chunk) {
    QStringList out;
    qsizetype from = 0;
    while (true) {
        const qsizetype lf = chunk.indexOf(QLatin1Char('\n'), from);
        if (lf < 0) break;
        if (skippingLine_) {
            skippingLine_ = false;  // the overlong line ends here
        } else if (pending_.isEmpty()) {
            takeLine(QStringView(chunk).mid(from, lf - from), out);
        } else {
            pending_ += QStringView(chunk).mid(from, lf - from);
            takeLine(pending_, out);
            pending_.clear();
        }
        from = lf + 1;
    }
    // The tail waits for its line feed in a later chunk; once too long, it is dropped and the flag
    // swallows the rest of that line.
    if (from < chunk.size() && !skippingLine_) {
        pending_ += QStringView(chunk).mid(from);
        if (pending_.size() > kMaxLineChars) {
            pending_.clear();
            skippingLine_ = true;
            eventBroken_ = true;
        }
    }
    return out;
}

}  // namespace fenk::notes
