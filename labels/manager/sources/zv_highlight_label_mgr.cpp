#include "labels/manager/sources/zv_highlight_label_mgr.h"

size_t CZvHighLightLabelMgr::CollectNaviRouteNames(BaseLabelHashMap& labels) {
  (void)labels;
  return 0;
}
