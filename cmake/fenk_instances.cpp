// The one copy of the common template code the shared header declares extern
// (cmake/fenk_json_instances.h, cmake/fenk_qt_instances.h) and of the usual
// observable values (src/util/observable.h).
#include "cmake/fenk_json_instances.h"
#include "cmake/fenk_qt_instances.h"
#include "src/util/observable.h"

FENK_JSON_INSTANCES(template)
FENK_QT_INSTANCES(template)
FENK_OBSERVABLE_INSTANCES(template)
