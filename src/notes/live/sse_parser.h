#pragma once
// Splits a server-sent-events stream into event texts. Chunks may cut lines
// and events anywhere; lines end at a line feed (a carriage return before it
// is dropped); "data:" lines are collected (one leading space dropped) and an
// empty line ends the event, emitting its values joined by line feeds. Every
// other line (comments, "event:", "id:", "retry:") is ignored. Made fresh for
// each connection, so a half-read event never leaks into the next one.
#include <QString>
#include <QStringList>

namespace fenk::notes {

class SseParser {
public:
    // A longer line, or an event with more data than this, is dropped whole
    // (the stream goes on with the next event).
    static constexpr qsizetype kMaxLineChars = 8 * 1024 * 1024;
    static constexpr qsizetype kMaxEventChars = 8 * 1024 * 1024;

    // The event texts that this chunk completes, in order (often none).
    QStringList add(const QString& chunk);

private:
    void takeLine(QStringView line, QStringList& out);

    QString pending_;       // an unfinished last line
    QStringList data_;      // the values of the event being read
    qsizetype dataChars_ = 0;
    bool skippingLine_ = false;  // the rest of an overlong line is ignored
    bool eventBroken_ = false;   // the event lost a line: dropped at its end
};

}  // namespace fenk::notes
