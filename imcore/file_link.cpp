// A file message's local files go to the server's upload before the message;
// the message then carries the URLs the receivers download from.
#include "imcore/link_ops.h"
#include "imcore/records.h"
#include "src/util/json_safe.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace fenk::imcore {
namespace {

// One local file of a message and the URL fields it fills.
struct Attachment {
    std::string path;
    std::vector<std::vector<std::string>> urlFields;  // paths inside the message
};

std::vector<Attachment> attachmentsOf(const Json& m) {
    auto pathAt = [&](const char* elem, const char* key) {
        return jsafe::text(jsafe::object(m, elem), key);
    };
    std::vector<Attachment> out;
    auto add = [&](std::string path, std::vector<std::vector<std::string>> fields) {
        if (!path.empty()) out.push_back({std::move(path), std::move(fields)});
    };
    switch (int(jsafe::integer(m, "contentType"))) {
        case kPicture:
            add(pathAt("pictureElem", "sourcePath"),
                {{"pictureElem", "sourcePicture", "url"},
                 {"pictureElem", "bigPicture", "url"},
                 {"pictureElem", "snapshotPicture", "url"}});
            break;
        case kSound:
            add(pathAt("soundElem", "soundPath"), {{"soundElem", "sourceUrl"}});
            break;
        case kVideo:
            add(pathAt("videoElem", "videoPath"), {{"videoElem", "videoUrl"}});
            add(pathAt("videoElem", "snapshotPath"), {{"videoElem", "snapshotUrl"}});
            break;
        case kFile:
            add(pathAt("fileElem", "filePath"), {{"fileElem", "sourceUrl"}});
            break;
        default:
            break;
    }
    return out;
}

Json* fieldAt(Json& m, const std::vector<std::string>& path) {
    Json* at = &m;
    for (const std::string& k : path) {
        if (!at->is_object()) *at = Json::object();
        at = &(*at)[k];
    }
    return at;
}

bool hasURL(Json& m, const Attachment& a) {
    const Json* url = fieldAt(m, a.urlFields.front());
    return url->is_string() && !url->get<std::string>().empty();
}

}  // namespace

Outcome uploadAttachments(Core& core, Json& message) {
    std::vector<Attachment> files = attachmentsOf(message);
    std::erase_if(files, [&](const Attachment& a) { return hasURL(message, a); });
    auto link = core.link();
    // Upload progress arrives on the link's thread: the send's sink goes with it.
    const std::function<void(int)> report = Core::sendProgress();
    const int count = static_cast<int>(files.size());
    for (int i = 0; i < count; ++i) {
        const Attachment& a = files[i];
        const std::string name = a.path.substr(a.path.find_last_of("/\\") + 1);
        // Each file's 0..100 is its share of the whole send's progress.
        const Outcome up = core.unlocked([&] {
            return link->upload(a.path, name, [report, i, count](int p) {
                if (report) report((i * 100 + std::clamp(p, 0, 100)) / count);
            });
        });
        if (up.errCode != 0) return up;
        if (auto e = needLogin(core)) return *e;
        const Json answer = parseLenient(up.data);
        const std::string url = answer.is_object() ? jsafe::text(answer, "url") : "";
        if (url.empty()) return Outcome::error(kErrNetwork, "the upload answered no URL");
        for (const auto& field : a.urlFields) *fieldAt(message, field) = url;
    }
    return Outcome::ok();
}

}  // namespace fenk::imcore
