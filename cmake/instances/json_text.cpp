// The one copy of the JSON reader's and writer's template code the shared
// header declares extern.
#include "cmake/fenk_json_instances.h"

FENK_JSON_TEXT_INSTANCES(template)
