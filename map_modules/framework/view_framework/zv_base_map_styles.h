// The view's styles of the map data's features: the standard expansion's
// area and line styles and the road, traffic and subway expansions' line
// styles, answered from the style records of the style the view shows (the
// current style manager of its style framework). A feature's style id (the
// id of its tile's style record) names the style file record of the same
// style id: a polygon record for areas, a line record for lines. Each level
// item gives a level's record: areas their fill colour, lines their width,
// casing width (width plus twice the stroke width) and fill and casing
// colours. Line widths in a style are density-independent pixels: a line
// is drawn the style's width times the view's screen density across.
//
// The expansions run on the view's pool threads while the logic thread may
// install another style: the tables are built under the view's style
// framework lock and kept per style id until the current style changes.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

#include "map_base/areas/polygon/standard_tile_expansion.h"
#include "map_base/roads/road/road_line_expand.h"
#include "render/base/ref_counted.h"

namespace maco {
class StyleManager;
class StyleTable;
}  // namespace maco

// Runs the given function with the current style manager (null when none)
// while the style cannot change; false when the styles are gone.
using ZvStyleAccess = std::function<bool(const std::function<void(maco::StyleManager*)>&)>;
// The view's screen density (pixels per density-independent pixel).
using ZvDensitySource = std::function<float()>;

// The built styles by style id, shared by the two look-ups.
class CZvBaseMapStyleCache : public vitrel::RefCounted {
 public:
  // Without a density source the density is 1.
  explicit CZvBaseMapStyleCache(ZvStyleAccess access, ZvDensitySource density = ZvDensitySource());
  ~CZvBaseMapStyleCache() override;

  // The area style of a style record (kind kPolygonStyleKind, one record
  // per level of the style file record); false when the current style has
  // none.
  bool FindArea(uint32_t styleId, int32_t subId, maco::StandardStyle* style);
  // The line style of a style id (record kind kStyleKindLine per level);
  // false when the current style has none.
  bool FindLine(uint32_t styleId, maco::StandardStyle* style);

 private:
  // Builds or finds the style of (kind, styleId, subId); false for none.
  bool Find(int32_t kind, uint32_t styleId, int32_t subId, maco::StandardStyle* style);

  ZvStyleAccess m_access;
  ZvDensitySource m_density;
  std::mutex m_mutex;
  // The style manager, its contents (a mode switch fills the same manager
  // with another style: its style table and version change) and the
  // density the entries were built for. The table is held so that its
  // address cannot come back for other contents.
  const maco::StyleManager* m_builtFrom = nullptr;
  std::shared_ptr<const maco::StyleTable> m_builtTable;
  uint64_t m_builtVersion = 0;
  float m_builtDensity = 1.0f;
  // (kind, style id, sub-id) -> style; a style without a table marks
  // "none".
  std::map<std::tuple<int32_t, uint32_t, int32_t>, maco::StandardStyle> m_styles;
};

// The standard expansion's look-up: the code table keeps a tile's style
// pair and remembers which style id it belongs to; the pair's style is the
// style of that id (areas from polygon records, other lines from line
// records).
class CZvStandardStyles : public maco::StandardStyleLookup {
 public:
  explicit CZvStandardStyles(vitrel::SmartPtr<CZvBaseMapStyleCache> cache);
  ~CZvStandardStyles() override;

  bool CompletePair(int32_t kind, uint32_t style_id, uint32_t* first, uint32_t* second) override;
  bool FindStyle(uint64_t pair, maco::StandardStyle* style) override;

 private:
  vitrel::SmartPtr<CZvBaseMapStyleCache> m_cache;
  std::mutex m_mutex;
  // Pair -> (kind asked with, style id).
  std::map<uint64_t, std::pair<int32_t, uint32_t>> m_pairs;
};

// The road, traffic and subway expansions' look-up: a road's style is the
// line style of its style record's id.
class CZvRoadLineStyles : public maco::RoadLineStyleLookup {
 public:
  explicit CZvRoadLineStyles(vitrel::SmartPtr<CZvBaseMapStyleCache> cache);
  ~CZvRoadLineStyles() override;

  // The style words alone name no style id: false.
  bool FindLineStyle(uint32_t word0, uint32_t word1, maco::RoadExpandStyle* style) override;
  bool FindRoadStyle(const maco::BmdRoadRecord& road, maco::RoadExpandStyle* style) override;
  // The line table of the style id in the view's current style.
  vitrel::SmartPtr<maco::LayoutStyleTable> FindLineTable(int32_t style_id) override;

 private:
  vitrel::SmartPtr<CZvBaseMapStyleCache> m_cache;
};
