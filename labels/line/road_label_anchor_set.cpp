#include "labels/line/road_label_anchor_set.h"
