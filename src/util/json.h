#pragma once
// The one JSON type of the app: insertion order is kept, several rules depend on it.
#include <QString>
#include <nlohmann/json.hpp>

namespace fenk {

using Json = nlohmann::ordered_json;

inline QString qstr(const std::string& s) { return QString::fromStdString(s); }
inline std::string sstr(const QString& s) { return s.toStdString(); }

}  // namespace fenk
