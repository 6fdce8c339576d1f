#include "map_base/roads/road/road_bmd_observer.h"

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/geometry/batch/engine_values.h"
#include "map_base/roads/road/bmd_road_feature.h"
#include "map_base/roads/road/road_visibility.h"

namespace maco {
namespace {

// The pair (major part, class letter) of a feature code: bits 20-27 the
// class, bits 0-19 a six-digit number whose first two digits are the major
// part.
bool HasPair(uint32_t code, uint8_t major, uint8_t letter) {
  constexpr uint32_t kClassShift = 20;
  constexpr uint32_t kClassMask = 0xFF;
  constexpr uint32_t kNumberMask = 0xFFFFF;
  constexpr uint32_t kMajorDivisor = 10000;
  return ((code >> kClassShift) & kClassMask) == letter && (code & kNumberMask) / kMajorDivisor == major;
}

}  // namespace

uint8_t RoadDirectionOf(uint8_t direction) {
  return direction == bmd::kRoadForward || direction == bmd::kRoadBackward ? direction : bmd::kRoadBothWays;
}

CZvRoadBmdObserver::CZvRoadBmdObserver(vitrel::Framework* framework, std::unique_ptr<CZvBmdLineExpand> expander,
                                       RoadVisibility* visibility, uint64_t gridKey, bool keepPoints)
    : expander_(std::move(expander)),
      visibility_(visibility),
      gridKey_(gridKey),
      keepPoints_(keepPoints),
      showHiddenPair_(FrameSwitch(framework, kBoolShowHiddenPairRoads)) {
  const int32_t level = GridKeyLevel(gridKey_);
  tileSpan_ = static_cast<double>(1u << (kWorldLevelBits - std::min(level, kWorldLevelBits)));
  spans_[0] = spans_[1] = tileSpan_;
  // Road tiles may live in the longitude/latitude grid: the key's rectangle
  // gives the spans.
  GridRect rect{};
  if (GetGridKeyBounds(rect, gridKey_, false) && rect.right > rect.left && rect.bottom > rect.top) {
    spans_[0] = static_cast<double>(static_cast<int64_t>(rect.right) - rect.left);
    spans_[1] = static_cast<double>(static_cast<int64_t>(rect.bottom) - rect.top);
    tileSpan_ = spans_[0];
  }
  if (expander_) expander_->SetTileSpan(tileSpan_);
}

CZvRoadBmdObserver::~CZvRoadBmdObserver() {
  expander_.reset();
  visibility_ = nullptr;
}

bool CZvRoadBmdObserver::IsFailed() const { return failed_[0] && failed_[1]; }

void CZvRoadBmdObserver::OnError(int chapter, int code) {
  if (code == kReaderErrorCode && chapter >= 0 && chapter < kTrackedChapterKinds) failed_[chapter] = true;
}

void CZvRoadBmdObserver::OnMultiNames(const bmd::MultiLangNamesMapVec& names) {
  if (expander_) expander_->OnMultiNames(names);
}

void CZvRoadBmdObserver::OnChapterBegin(int chapter, const uint8_t* /*body*/, size_t /*length*/) {
  if (expander_) expander_->BeginBuilder(chapter);
  if (chapter >= 0 && chapter < kTrackedChapterKinds) failed_[chapter] = false;
}

bool CZvRoadBmdObserver::OnStyleBegin(int /*chapter*/, const bmd::StyleRecord& style) {
  style_ = style;
  featureCode_ = style.word0;
  return true;
}

int32_t CZvRoadBmdObserver::ToWorld(int32_t coordinate, int axis) const {
  // Tile-local coordinates run 0..bmd::kTileExtent along a tile side at
  // every level byte of the style (the level byte names the style's level,
  // not the coordinates' scale). The far edge is written as extent - 1; it
  // belongs to the extent.
  constexpr int32_t kExtent = bmd::kTileExtent;
  if (coordinate == kExtent - 1) coordinate = kExtent;
  return static_cast<int32_t>(static_cast<double>(coordinate) * spans_[axis == 1 ? 1 : 0] / kExtent);
}

bool CZvRoadBmdObserver::OnFeatureBegin(int /*chapter*/, const bmd::Feature& feature) {
  if (!expander_) return false;
  if (HasPair(featureCode_, kHiddenPairMajor, kHiddenPairClass) && !showHiddenPair_) return false;
  BeginBmdRoadRecord(feature, style_, &road_);
  road_.featureCode = featureCode_;
  // The tile's road class byte is the road's class, not its kind: a road
  // tile gives its roads no kind, so each is a plain one (kind 3 would put a
  // road in a 3D batch, whose pieces a flat tile's roads never draw).
  road_.kind = kRoadKindPlain;
  road_.direction = RoadDirectionOf(feature.direction);
  road_.kindFlag = (feature.flags & 0x01) != 0;
  if (!expander_->BeginRoad(road_, roadIndex_++)) return false;
  previousX_ = kResetPointX;
  previousY_ = kResetPointY;
  return true;
}

void CZvRoadBmdObserver::OnFeaturePoints(int /*chapter*/, const bmd::Coord* coords, size_t count) {
  AddBmdRoadPoints(expander_.get(), roadIndex_ - 1, coords, count, BmdZLevels::kFromPointValue, keepPoints_,
                   &previousX_, &previousY_,
                   [this](int32_t coordinate, int axis) { return ToWorld(coordinate, axis); });
}

void CZvRoadBmdObserver::OnChapterBytes(int flag, const uint8_t* bytes, size_t length) {
  if (expander_) expander_->TakeChapterBytes(flag, bytes, length);
}

void CZvRoadBmdObserver::FinishTile() {
  if (expander_) expander_->FinishTile();
}

}  // namespace maco
