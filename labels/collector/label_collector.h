// The label collector: gathers, for one label refresh, the labels of every
// label source of a view into one BaseLabelHashMap (the labels manager's
// collect map). The standard, POI, road and subway scenes of the base map
// keep a cache each, so that the labels of tiles that are still loading
// survive from the previous collection; when two sources produce the same
// key, the insertion rule decides which label stays. The collector also
// restyles labels when the integer zoom level or the style changes.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "glyph/label_base/base_label_item.h"
#include "glyph/label_base/label_style_context.h"
#include "labels/manager/sources/label_collector_api.h"
#include "render/math/rectd.h"

namespace veld {

class LabelCollectorOwner;
class LabelSceneGrids;
struct LabelGridInfo;

class CZvLabelCollector : public ILabelCollector {
 public:
  // `owner` outlives the collector.
  explicit CZvLabelCollector(LabelCollectorOwner* owner);
  ~CZvLabelCollector() override;
  CZvLabelCollector(const CZvLabelCollector&) = delete;
  CZvLabelCollector& operator=(const CZvLabelCollector&) = delete;

  // One collection into `out`.
  void CollectLabels(BaseLabelHashMap& out) override;
  // The four base-map kinds.
  void CollectStandardLabels(BaseLabelHashMap& out, const vitrel::Rectd& rect);
  void CollectPoiLabels(BaseLabelHashMap& out, const vitrel::Rectd& rect);
  void CollectRoadLabels(BaseLabelHashMap& out, const vitrel::Rectd& rect);
  void CollectSubwayLabels(BaseLabelHashMap& out, const vitrel::Rectd& rect);
  // Restyles for the integer zoom level `level`.
  void UpdateLevelStyle(int32_t level) override;
  // Empties the four caches and the business labels.
  void Clear() override;
  // Appends the style elements manager's business labels (mode 1) and then
  // every business label of the collector not yet in `out`.
  void GatherBusinessLabels(std::vector<BaseLabelItemRef>* out);
  // The insertion rule; false when the label was not put into `out`.
  bool InsertLabel(BaseLabelHashMap& out, const BaseLabelItemRef& label, bool priority, bool count);

  // --- state
  int32_t GetLevel() const { return m_level; }
  bool IsAllReady() const override { return m_allReady != 0; }
  bool IsFirstFrame() const { return m_firstFrame != 0; }
  int32_t GetBusinessLabelCount() const { return m_businessCount; }
  int32_t GetDuplicateCount() const { return m_duplicateCount; }
  const BaseLabelHashMap& GetPoiCache() const { return m_poiCache; }
  const BaseLabelHashMap& GetStandardCache() const { return m_standardCache; }
  const BaseLabelHashMap& GetRoadCache() const { return m_roadCache; }
  const BaseLabelHashMap& GetSubwayCache() const { return m_subwayCache; }
  const std::vector<BaseLabelItemRef>& GetBusinessLabels() const { return m_businessLabels; }
  const LabelStyleContext& GetStyleContext() const { return m_styleContext; }

  // A label is displayable at `level` by its display zoom and own levels.
  static bool IsDisplayableAt(const BaseLabelItem& label, int32_t level);
  // The collect-rectangle test, with the world wrap around the camera's
  // origin x (`originX` null: no camera, x is not moved).
  static bool IsInCollectRect(const BaseLabelItem& label, const vitrel::Rectd& rect, const double* originX);

 private:
  struct KindSetup {
    int32_t sceneType;
    bool prepare;
    BaseLabelHashMap* cache;
    bool skipWhenFirstFrameNotReady;
  };
  void CollectKind(BaseLabelHashMap& out, const vitrel::Rectd& rect, const KindSetup& setup);
  // The grid walk; true when every grid was ready.
  bool WalkGrids(BaseLabelHashMap& out, LabelSceneGrids& grids, bool prepare, const vitrel::Rectd& rect,
                 int32_t sceneType);
  void FilterGridLabels(BaseLabelHashMap& out, std::vector<BaseLabelItemRef>& labels, const LabelGridInfo& grid,
                        bool prepare, const vitrel::Rectd& rect, int32_t sceneType);
  void KeepCache(BaseLabelHashMap& cache, BaseLabelHashMap& local);
  void CollectExtraScene(BaseLabelHashMap& out, const vitrel::Rectd& rect);
  void CollectBusinessLabels(BaseLabelHashMap& out);
  void CollectSmartMapComponentLabels(BaseLabelHashMap& out, bool variantA);
  void CollectSmartMapLabels(BaseLabelHashMap& out);
  void CollectProviderLabels(BaseLabelHashMap& out);
  void RecordShownLabels();
  void RestyleScene(int32_t sceneType, int32_t layerId, const LabelStyleContext& context);
  void Prepare(BaseLabelItem* label, const LabelStyleContext& context);

  LabelCollectorOwner* m_owner;
  BaseLabelHashMap m_poiCache;
  BaseLabelHashMap m_standardCache;
  BaseLabelHashMap m_roadCache;
  BaseLabelHashMap m_subwayCache;
  std::vector<BaseLabelItemRef> m_businessLabels;
  uint8_t m_allReady = 0;
  uint8_t m_firstFrame = 0;
  LabelStyleContext m_styleContext;
  int32_t m_level;
  int32_t m_businessCount = 0;
  int32_t m_duplicateCount = 0;
  // Scratch of one collection (kept to reuse their storage).
  std::vector<BaseLabelItemRef> m_scratch;
  BaseLabelHashMap m_localMap;
};

}  // namespace veld
