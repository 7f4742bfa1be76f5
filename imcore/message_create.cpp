// The create functions: each builds a new outgoing message record at once.
#include "imcore/file_probe.h"
#include "imcore/records.h"
#include "src/util/json_safe.h"

namespace fenk::imcore {
namespace {

using Build = void (*)(Json& msg, const Json& args);

// Common path for the table's functions: newMessage supplies the fields shared by all messages and
// build adds the content element. A builder returns nothing, so it has no way to refuse bad
// arguments.
Outcome create(Core& core, int contentType, const Json& args, Build build) {
    // needLogin's error is not passed on: the caller gets a bare Outcome whose last field is true.
    // create_forward_message answers in the same way.
    if (auto e = needLogin(core)) return Outcome{0, {}, {}, {}, true};
    Json msg = newMessage(core, contentType);
    build(msg, args);
    return Outcome::okJson(msg);
}

// Only null is replaced by an empty object. Other JSON passes through unchanged, arrays included,
// which is how the list arguments below can use it too.
Json objectArg(const Json& args, const char* key) {
    Json j = jsonArg(args, key);
    return j.is_null() ? Json::object() : j;
}

// The file is probed once and the result serves as all three picture sizes, so they share one
// uuid, size and dimensions; no smaller picture is made here. The url stays empty because the file
// is still local at this point.
void picture(Json& m, const std::string& path) {
    const FileFacts f = probeFile(path);
    const Json pic = {{"uuid", randomHex(16)}, {"type", f.format}, {"size", f.size},
                      {"width", f.width},      {"height", f.height}, {"url", ""}};
    m["pictureElem"] = {{"sourcePath", path},
                        {"sourcePicture", pic},
                        {"bigPicture", pic},
                        {"snapshotPicture", pic}};
}
// The file supplies only its size. The duration is the caller's value and is not checked against
// the recording.
void sound(Json& m, const Json& a) {
    m["soundElem"] = {{"uuid", randomHex(16)},
                      {"soundPath", textArg(a, "soundPath")},
                      {"sourceUrl", ""},
                      {"dataSize", probeFile(textArg(a, "soundPath")).size},
                      {"duration", intArg(a, "duration")}};
}
// Two files are probed: the snapshot gives its size, width and height, the video only its size.
// Each has its own uuid and its own empty URL, since they are separate files.
void video(Json& m, const Json& a) {
    const FileFacts shot = probeFile(textArg(a, "snapshotPath"));
    m["videoElem"] = {{"videoPath", textArg(a, "videoPath")},
                      {"videoUUID", randomHex(16)},
                      {"videoUrl", ""},
                      {"videoType", textArg(a, "videoType")},
                      {"videoSize", probeFile(textArg(a, "videoPath")).size},
                      {"duration", intArg(a, "duration")},
                      {"snapshotPath", textArg(a, "snapshotPath")},
                      {"snapshotUUID", randomHex(16)},
                      {"snapshotSize", shot.size},
                      {"snapshotUrl", ""},
                      {"snapshotWidth", shot.width},
                      {"snapshotHeight", shot.height}};
}
// A name given by the caller wins over the one found by probing, so a file can be sent under a
// different name than it has on disk. An empty fileName falls back to the probed one.
void file(Json& m, const Json& a) {
    const FileFacts f = probeFile(textArg(a, "filePath"));
    const std::string name = textArg(a, "fileName");
    m["fileElem"] = {{"filePath", textArg(a, "filePath")},
                     {"uuid", randomHex(16)},
                     {"sourceUrl", ""},
                     {"fileName", name.empty() ? f.name : name},
                     {"fileSize", f.size}};
}

// Each row ties a function name to a content type and a builder. The lambdas capture nothing, so
// they convert to the plain function pointer Build; a builder that needs more state would not fit.
// Adding a create function normally means adding a row.
void registerAll() {
    struct Row {
        const char* fn;
        int type;
        Build build;
    };
    // Has to be static: the handlers registered below keep pointers into this array and run long
    // after registerAll has returned.
    static const Row rows[] = {
        {"create_text_message", kText,
         [](Json& m, const Json& a) {
             m["textElem"] = {{"content", textArg(a, "text")}};
         }},
        {"create_text_at_message", kAtText,
         [](Json& m, const Json& a) {
             // quoteMessage is read with jsonArg, so a null stays null, while a null list becomes
             // an empty object.
             m["atTextElem"] = {{"text", textArg(a, "text")},
                                {"atUserList", objectArg(a, "atUserIDList")},
                                {"atUsersInfo", objectArg(a, "atUserInfoList")},
                                {"quoteMessage", jsonArg(a, "quoteMessage")},
                                {"isAtSelf", false}};
         }},
        {"create_advanced_text_message", kAdvancedText,
         [](Json& m, const Json& a) {
             m["advancedTextElem"] = {{"text", textArg(a, "text")},
                                      {"messageEntityList", objectArg(a, "richMessageInfoList")}};
         }},
        {"create_quote_message", kQuote,
         [](Json& m, const Json& a) {
             m["quoteElem"] = {{"text", textArg(a, "quoteText")},
                               {"quoteMessage", jsonArg(a, "quoteMessage")}};
         }},
        {"create_advanced_quote_message", kQuote,
         [](Json& m, const Json& a) {
             // Shares both content type and element name with the plain quote, so only the extra
             // messageEntityList tells the two apart.
             m["quoteElem"] = {{"text", textArg(a, "quoteText")},
                               {"quoteMessage", jsonArg(a, "quoteMessage")},
                               {"messageEntityList", objectArg(a, "richMessageInfoList")}};
         }},
        {"create_image_message", kPicture,
         [](Json& m, const Json& a) { picture(m, textArg(a, "imagePath")); }},
        {"create_image_message_from_full_path", kPicture,
         [](Json& m, const Json& a) { picture(m, textArg(a, "imagePath")); }},
        {"create_image_message_by_url", kPicture,
         [](Json& m, const Json& a) {
             // No file is probed here. Sizes, dimensions and URLs are whatever the caller put into
             // its three picture objects.
             m["pictureElem"] = {{"sourcePath", textArg(a, "sourcePath")},
                                 {"sourcePicture", objectArg(a, "sourcePicture")},
                                 {"bigPicture", objectArg(a, "bigPicture")},
                                 {"snapshotPicture", objectArg(a, "snapshotPicture")}};
         }},
        {"create_sound_message", kSound, sound},
        {"create_sound_message_from_full_path", kSound, sound},
        {"create_sound_message_by_url", kSound,
         [](Json& m, const Json& a) { m["soundElem"] = objectArg(a, "soundElem"); }},
        {"create_video_message", kVideo, video},
        {"create_video_message_from_full_path", kVideo, video},
        {"create_video_message_by_url", kVideo,
         [](Json& m, const Json& a) { m["videoElem"] = objectArg(a, "videoElem"); }},
        {"create_file_message", kFile, file},
        {"create_file_message_from_full_path", kFile, file},
        {"create_file_message_by_url", kFile,
         [](Json& m, const Json& a) { m["fileElem"] = objectArg(a, "fileElem"); }},
        {"create_merger_message", kMerger,
         [](Json& m, const Json& a) {
             // The stored names differ from the argument names: summaryList becomes abstractList
             // and messageList becomes multiMessage.
             m["mergeElem"] = {{"title", textArg(a, "title")},
                               {"abstractList", objectArg(a, "summaryList")},
                               {"multiMessage", objectArg(a, "messageList")}};
         }},
        {"create_location_message", kLocation,
         [](Json& m, const Json& a) {
             m["locationElem"] = {{"description", textArg(a, "description")},
                                  {"longitude", jsafe::number(a, "longitude")},
                                  {"latitude", jsafe::number(a, "latitude")}};
         }},
        {"create_custom_message", kCustom,
         [](Json& m, const Json& a) {
             m["customElem"] = {{"data", textArg(a, "data")},
                                {"extension", textArg(a, "extension")},
                                {"description", textArg(a, "description")}};
         }},
        {"create_card_message", kCard,
         [](Json& m, const Json& a) { m["cardElem"] = objectArg(a, "cardMessage"); }},
        {"create_face_message", kFace,
         [](Json& m, const Json& a) {
             m["faceElem"] = {{"index", intArg(a, "index")}, {"data", textArg(a, "data")}};
         }},
    };
    for (const Row& r : rows) {
        // The lambda captures this pointer by value. It points at the array element itself, so it
        // stays valid after the loop moves on.
        const Row* row = &r;
        Core::addHandler(
            r.fn, [row](Core& c, const Json& a) { return create(c, row->type, a, row->build); });
    }
    // A forwarded copy: the original's content under a new id, sent by us.
    Core::addHandler("create_forward_message", [](Core& c, const Json& a) {
        if (needLogin(c)) return Outcome{0, {}, {}, {}, true};
        const Json original = jsonArg(a, "message");
        if (!original.is_object()) return Outcome{0, {}, {}, {}, true};
        // The copy keeps the original's content type, with kText as the fallback. Everything else
        // in the new record starts fresh from newMessage.
        Json msg = newMessage(c, int(jsafe::integer(original, "contentType", int(kText))));
        // Copies the keys that end in "Elem" and have something before it: "textElem" is taken,
        // while "sendID", "seq" and a bare "Elem" are not. The length test must come first,
        // because for a key shorter than four characters the subtraction would wrap around and
        // compare would throw. New element types are forwarded without a change here, as long as
        // they keep the suffix.
        for (auto it = original.begin(); it != original.end(); ++it)
            if (it.key().size() > 4 && it.key().compare(it.key().size() - 4, 4, "Elem") == 0)
                msg[it.key()] = it.value();
        return Outcome::okJson(msg);
    });
}

// The comma operator runs registerAll during static initialisation and then yields true for the
// bool.
const bool messageCreateRegistered = (registerAll(), true);

}  // namespace
}  // namespace fenk::imcore
