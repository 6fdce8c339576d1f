#include "OrvoCommon/tile/gl_contour_line_layer.h"

#include <math.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/core/gl_overlay_worker.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_shape_kinds.h"
#include "OrvoCommon/line/gl_line_constants.h"
#include "app/geo_conversions.h"
#include "platform/log.h"

namespace {

constexpr char kContourLogTag[] = "mapcore";
constexpr char kContourLayerGoneMessage[] = "ContourLineLayerRenderer ~ContourLineLayerRenderer";
// What an immediate answer reports.
constexpr int32_t kContourAnswerStatus = 1;
// The worker's threads.
constexpr size_t kContourWorkerThreads = 1;

// The DEM's heights are world units lifted 1.5 times; this brings them back
// to metres.
double AltitudeScale() { return kTerrainHeightExaggeration * orvo_app::P20PerMetre(0.0); }

// The line program's height of every vertex over the plane.
constexpr double kContourVertexHeight = 1.0;
// Levels finer than the one whose pixels match the screen's where a tile
// shows: its lines are reduced at a fraction of the tolerance there, as
// lines on the relief stand nearer the eye than the plane the tile's size
// is measured on.
constexpr int32_t kReduceLevelMargin = 1;

// The level whose pixels are the screen's where the frame shows `coord`
// (its lines are reduced no finer than that, plus the margin): the tile's
// 256 pixels against the longest of its edges on the screen. The finest
// level when a corner lies behind the eye or the frame has no size.
int32_t ReduceLevelFor(GLOverlayMapContext* context, const TileCoord& coord) {
  const double* centre = context->GetMapCenter();
  const double* screen = context->GetScreenSize();
  const float* view = context->GetViewMatrix();
  const float* projection = context->GetProjectionMatrix();
  if (centre == nullptr || screen == nullptr || view == nullptr || projection == nullptr || !(screen[0] > 0.0) ||
      !(screen[1] > 0.0)) {
    return orvo_common::kLineMaxLevel;
  }
  const double span = ldexp(1.0, kContourWorldLevelBits - coord.z);
  double corners[4][2] = {};
  for (int32_t i = 0; i < 4; ++i) {
    const double in[4] = {(coord.x + (i & 1)) * span - centre[0], (coord.y + (i >> 1)) * span - centre[1],
                          kContourVertexHeight, 1.0};
    double eye[4] = {};
    double clip[4] = {};
    for (int32_t row = 0; row < 4; ++row) {
      for (int32_t k = 0; k < 4; ++k) eye[row] += static_cast<double>(view[k * 4 + row]) * in[k];
    }
    for (int32_t row = 0; row < 4; ++row) {
      for (int32_t k = 0; k < 4; ++k) clip[row] += static_cast<double>(projection[k * 4 + row]) * eye[k];
    }
    if (!(clip[3] > 0.0)) return orvo_common::kLineMaxLevel;
    corners[i][0] = clip[0] / clip[3] * screen[0] / 2.0;
    corners[i][1] = clip[1] / clip[3] * screen[1] / 2.0;
  }
  double longest = 0.0;
  constexpr int32_t kEdges[4][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}};
  for (const auto& edge : kEdges) {
    longest =
        std::max(longest, hypot(corners[edge[0]][0] - corners[edge[1]][0], corners[edge[0]][1] - corners[edge[1]][1]));
  }
  if (!(longest > 0.0) || !std::isfinite(longest)) return orvo_common::kLineMaxLevel;
  const double level = ceil(coord.z + log2(longest / kContourTilePixels)) + kReduceLevelMargin;
  return static_cast<int32_t>(std::clamp(level, static_cast<double>(orvo_common::kLineMinLevel),
                                         static_cast<double>(orvo_common::kLineMaxLevel)));
}

}  // namespace

void ContourTileProvider::RequestTile(const std::shared_ptr<TileRequestKey>& /*key*/, const TileRequestHandle& handle) {
  handle.OnLoaded(nullptr, kContourAnswerStatus);
}

void ContourTileProvider::CancelTile(const std::shared_ptr<TileRequestKey>& /*key*/, const TileRequestHandle& handle) {
  handle.OnLoaded(nullptr, kContourAnswerStatus);
}

GLContourTileOptions::GLContourTileOptions() : GLTileOverlayOptions(orvo_common::kTypeContourLine) {
  SetLevel(kContourTileOptionsLevel);
  SetTileProvider(std::make_shared<ContourTileProvider>());
}

void ContourLineTile::Publish(std::shared_ptr<GLContourLineOptions> options,
                              std::shared_ptr<GLContourLineOverlay> overlay) {
  options_ = std::move(options);
  overlay_ = std::move(overlay);
  built_.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// ContourDemInbox

void ContourDemInbox::Put(int64_t key, std::shared_ptr<const DemGrid> grid) {
  if (grid == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!grids_.emplace(key, Entry{next_, std::move(grid)}).second) return;
  ++next_;
  if (grids_.size() <= kContourDemCapacity) return;
  auto oldest = grids_.begin();
  for (auto it = grids_.begin(); it != grids_.end(); ++it) {
    if (it->second.order < oldest->second.order) oldest = it;
  }
  grids_.erase(oldest);
}

std::shared_ptr<const DemGrid> ContourDemInbox::Find(int64_t key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = grids_.find(key);
  return it != grids_.end() ? it->second.grid : nullptr;
}

void ContourDemInbox::Erase(int64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  grids_.erase(key);
}

void ContourDemInbox::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  grids_.clear();
}

size_t ContourDemInbox::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return grids_.size();
}

// ---------------------------------------------------------------------------
// ContourLineLayerRenderer

ContourLineLayerRenderer::ContourLineLayerRenderer()
    : inbox_(std::make_shared<ContourDemInbox>()),
      worker_(std::make_unique<OverlayWorker>(kContourWorkerThreads, kContourLayerWorkerName)) {}

ContourLineLayerRenderer::~ContourLineLayerRenderer() {
  // The layer going is ordinary: logged at info, not as an error.
  platform::LogPrint(platform::kLogInfo, kContourLogTag, "%s", kContourLayerGoneMessage);
  inbox_->Clear();
  // Finishes the build it runs; the queued ones are dropped.
  worker_.reset();
}

void ContourLineLayerRenderer::Draw() {
  drawnTiles_ = 0;
  GLOverlayMapContext* context = GetMapContext();
  if (context == nullptr) return;
  const float zoom = context->GetStableZoom();
  if (!(zoom >= kContourLayerMinZoom && zoom <= kContourLayerMaxZoom)) return;
  GLTileOverlay::Draw();
}

void ContourLineLayerRenderer::OnDemTile(const TerrainKey& key, const DemGrid& grid) {
  inbox_->Put(TileCoord(key.x, key.y, key.z).GetHash(), std::make_shared<const DemGrid>(grid));
}

void ContourLineLayerRenderer::ListenTo(TerrainTileOverlay* terrain) {
  if (terrain == nullptr) return;
  SetBandMode(terrain->BandMode());
  std::weak_ptr<ContourDemInbox> inbox = inbox_;
  terrain->AddTileListener(kContourLayerListenerName, [inbox](const TerrainKey& key, TerrainTile* tile) {
    std::shared_ptr<ContourDemInbox> alive = inbox.lock();
    if (alive == nullptr || tile == nullptr) return;
    alive->Put(TileCoord(key.x, key.y, key.z).GetHash(), std::make_shared<const DemGrid>(tile->grid));
  });
}

std::shared_ptr<TileLayerData> ContourLineLayerRenderer::LoadTileLayer(GLStandardTile* tile,
                                                                       const std::shared_ptr<TileRequestKey>& key) {
  auto* contour = dynamic_cast<ContourLineTile*>(tile);
  if (contour == nullptr || !contour->MarkRequested()) return nullptr;
  return GLTileOverlay::LoadTileLayer(tile, key);
}

void ContourLineLayerRenderer::OnTileLayerLoaded(GLStandardTile* tile, const std::shared_ptr<TileLayerData>& /*layer*/,
                                                 const std::shared_ptr<TileRequestKey>& /*key*/) {
  auto* contour = dynamic_cast<ContourLineTile*>(tile);
  if (contour == nullptr || contour->Coord() == nullptr || contour->IsBuilt() || contour->IsBuilding()) return;
  const TileCoord coord = *contour->Coord();
  const int64_t key = TileCoord(coord.x, coord.y, coord.z).GetHash();
  std::shared_ptr<const DemGrid> grid = inbox_->Find(key);
  if (grid == nullptr) return;
  // The task holds the tile and the grid: the tile cache or the inbox may
  // drop either while it runs.
  std::shared_ptr<ContourLineTile> owned;
  for (const std::shared_ptr<GLStandardTile>& active : activeTiles_) {
    if (active.get() == tile) owned = std::static_pointer_cast<ContourLineTile>(active);
  }
  if (owned == nullptr || !owned->MarkBuilding()) return;
  std::shared_ptr<ContourDemInbox> inbox = inbox_;
  posted_.fetch_add(1, std::memory_order_relaxed);
  worker_->Post([owned, grid, coord, key, inbox] {
    std::shared_ptr<GLContourLineOptions> options;
    std::shared_ptr<GLContourLineOverlay> overlay;
    // Built without the map context: its redraw requests belong to the
    // render thread, which binds the lines when it first draws them.
    BuildTile(*grid, coord, nullptr, &options, &overlay);
    owned->Publish(std::move(options), std::move(overlay));
    inbox->Erase(key);
  });
}

void ContourLineLayerRenderer::SampleGrid(const DemGrid& grid, std::vector<double>* samples) {
  const double scale = AltitudeScale();
  for (int32_t x = 0; x < kContourSampleEnd; x += kContourSampleStep) {
    for (int32_t y = 0; y < kContourSampleEnd; y += kContourSampleStep) {
      float value = 0.0f;
      if (!TerrainTileOverlay::SampleHeight(grid, x, y, &value)) continue;
      samples->push_back(x);
      samples->push_back(y);
      samples->push_back(value / scale);
    }
  }
}

void ContourLineLayerRenderer::BuildTile(const DemGrid& grid, const TileCoord& coord, GLOverlayMapContext* context,
                                         std::shared_ptr<GLContourLineOptions>* options,
                                         std::shared_ptr<GLContourLineOverlay>* overlay) {
  auto made = std::make_shared<GLContourLineOptions>();
  SampleGrid(grid, &made->Samples());
  made->SetZoomRange(kContourLayerMaxZoom, kContourLayerMinZoom);
  made->SetAltitudeRange(kContourLayerMinAltitude, kContourLayerMaxAltitude);
  made->SetAltitudeStep((kContourLayerMaxAltitude - kContourLayerMinAltitude) / kContourLayerLevelCount);
  made->SetLineWidth(kContourLayerLineWidth);
  made->SetColor(kContourLayerColor);
  auto lines = std::make_shared<GLContourLineOverlay>();
  lines->SetOptions(made.get());
  lines->SetTile(coord);
  // The terrain lifts a sample's value (metres times its height scale) as it
  // is; the levels are metres of value / AltitudeScale().
  lines->SetReliefScale(AltitudeScale());
  lines->SetMapContext(context);
  lines->BuildContourLines();
  // A tile is built once: its samples are not read again.
  std::vector<double>().swap(made->Samples());
  *options = std::move(made);
  *overlay = std::move(lines);
}

void ContourLineLayerRenderer::DrawTiles() {
  GLOverlayMapContext* context = GetMapContext();
  std::lock_guard<std::mutex> list(tileListMutex_);
  for (const std::shared_ptr<GLStandardTile>& tile : activeTiles_) {
    auto* contour = static_cast<ContourLineTile*>(tile.get());
    if (!contour->IsBuilt() || contour->Lines() == nullptr) continue;
    GLContourLineOverlay* lines = contour->Lines().get();
    if (lines->GetMapContext() != context) lines->SetMapContext(context);
    // Far tiles of a tilted view keep no more points than the screen
    // shows of them.
    if (context != nullptr && contour->Coord() != nullptr) {
      lines->SetReduceLevelLimit(ReduceLevelFor(context, *contour->Coord()));
    }
    lines->Draw();
    ++drawnTiles_;
  }
}

std::shared_ptr<GLStandardTile> ContourLineLayerRenderer::CreateTile() { return std::make_shared<ContourLineTile>(); }

ContourLayerParts MakeContourLineLayer(GLOverlay* terrain) {
  ContourLayerParts parts;
  auto options = std::make_unique<GLContourTileOptions>();
  auto layer = std::make_unique<ContourLineLayerRenderer>();
  layer->ListenTo(dynamic_cast<TerrainTileOverlay*>(terrain));
  layer->ApplyOptions(options.get());
  parts.options = std::move(options);
  parts.layer = std::move(layer);
  return parts;
}
