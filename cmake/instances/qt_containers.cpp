// The one copy of the usual Qt containers' template code the shared header
// declares extern.
#include "cmake/fenk_qt_instances.h"

FENK_QT_INSTANCES(template)
