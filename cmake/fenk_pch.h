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

// Last: declare the common template code extern (compiled once, in
// libfenk_instances).
#include "cmake/fenk_json_instances.h"
#include "cmake/fenk_qt_instances.h"
