// The one copy of the usual observable values' code (src/util/observable.h).
#include "src/util/observable.h"

FENK_OBSERVABLE_INSTANCES(template)
