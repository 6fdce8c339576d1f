#include "map_base/state/state_controler.h"
