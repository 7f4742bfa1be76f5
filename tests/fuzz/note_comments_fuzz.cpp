// A note's comments from outside: the server's comment list (and the change
// that moves their anchors) reads as records or none, never a crash; a record
// survives its own JSON, threads hold only their own replies, and a comment's
// text cut into mention pieces gives the text back.
#include "notes/comments/note_comment.h"
#include "notes/live/collab.h"
#include "util/json_safe.h"

#include <cstdint>
#include <cstdlib>

using namespace fenk;
using namespace fenk::notes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Json j = Json::parse(text, nullptr, false);
    const QList<NoteComment> comments = NoteComment::listFrom(j);
    qsizetype tops = 0;
    for (const NoteComment& c : comments) {
        if (c.id.isEmpty()) std::abort();
        if (!(NoteComment::fromJson(c.toJson()) == c)) std::abort();
        if (c.isTop()) ++tops;
        QString joined;
        for (const MentionSpan& s : collab::mentionSpans(c.text, c.mentions)) joined += s.text;
        if (joined != c.text) std::abort();
        (void)collab::mentionQuery(c.text, int(c.index % (c.text.size() + 2)));
    }
    const QList<CommentThread> threads = collab::commentThreads(comments);
    if (threads.size() != tops) std::abort();
    for (const CommentThread& t : threads)
        for (const NoteComment& r : t.replies)
            if (r.parent != t.root.id) std::abort();
    const Delta change = collab::deltaFromWire(jsafe::member(j, "change"));
    if (collab::shiftComments(comments, change).size() != comments.size()) std::abort();
    (void)NoteComment::fromJson(j).toJson().dump();
    return 0;
}
