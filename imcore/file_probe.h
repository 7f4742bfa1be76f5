#pragma once
// What a create call reads from a local file: its size and, for pictures,
// the format and dimensions (read from the header, not decoded).
#include <cstdint>
#include <string>

namespace fenk::imcore {

struct FileFacts {
    int64_t size = 0;      // 0 when the file cannot be read
    int width = 0, height = 0;
    std::string format;    // "png", "jpeg", ... for pictures the reader knows
    std::string name;      // the last part of the path
};

FileFacts probeFile(const std::string& path);

}  // namespace fenk::imcore
