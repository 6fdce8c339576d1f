#include "labels/line/line_label_placement.h"
