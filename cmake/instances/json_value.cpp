// The one copy of the JSON value type's template code the shared header
// declares extern. The lists are split over a few files of libfenk_instances
// so that they compile side by side instead of as one long step.
#include "cmake/fenk_json_instances.h"

FENK_JSON_VALUE_INSTANCES(template)
