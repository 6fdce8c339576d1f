#include "OrvoCommon/tile/gl_contour_line_layer.h"

#include <utility>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/core/gl_overlay_worker.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_shape_kinds.h"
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
  platform::LogPrint(platform::kLogError, kContourLogTag, "%s", kContourLayerGoneMessage);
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
