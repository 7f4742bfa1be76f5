// The one copy of the JSON type's common code (see cmake/fenk_json_instances.h).
#include "cmake/fenk_json_instances.h"

FENK_JSON_INSTANCES(template)
