#include "labels/manager/sources/zv_highlight_label_mgr.h"
