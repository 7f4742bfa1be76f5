#pragma once
// Heavy headers shared by most translation units; kept small on purpose.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Last: declares the JSON type's common code extern (compiled once, in fenk_json).
#include "cmake/fenk_json_instances.h"
