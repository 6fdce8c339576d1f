#include "labels/line/line_label_style.h"
