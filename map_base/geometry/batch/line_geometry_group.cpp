/*
 * Collects roads into road lines, counts them against a point budget, and turns them into vertex
 * and index records that end up in a tile's staging buffers. A road enters through AddRoad, which
 * joins it to a matching line or makes a new one and then calls CountRoad. For strip and pattern
 * groups, BuildVertices sets the renderer's parameters, feeds it the lines and takes the result
 * into a record. AppendToMesh copies the records out and frees their arrays, leaving counts and
 * offsets; bounds are read from the arrays, so they have to be computed before it.
 */
#include "map_base/geometry/batch/line_geometry_group.h"

#include <float.h>
#include <string.h>

#include <algorithm>

#include "map_base/geometry/batch/road_line_renderer.h"
#include "map_base/geometry/contour/line_geometry.h"
#include "map_base/mesh/expansion_parameter.h"
#include "map_base/mesh/vertex_batch_buffer.h"

namespace maco {

void LineVertexSet::Free() {
  vertices.reset();
  vertexCount = 0;
  indices.reset();
  indexCount = 0;
}

LineGeometryGroup::LineGeometryGroup(int32_t type) : type_(type) {}

LineGeometryGroup::~LineGeometryGroup() = default;

namespace {

// Copies `size` bytes to the staging buffer at its running offset when they
// fit, advances the offset in every case and answers where it started.
uint32_t CopyToStaging(StagingBuffer* staging, const uint8_t* bytes, size_t size) {
  const uint32_t offset = staging->offset;
  // The sum is taken in 64 bits, since a 32-bit offset plus a size could wrap and pass the test.
  // Data that ends exactly at the buffer's end still fits.
  if (staging->data != nullptr && bytes != nullptr && static_cast<uint64_t>(offset) + size <= staging->size) {
    memcpy(staging->data + offset, bytes, size);
  }
  staging->offset = offset + static_cast<uint32_t>(size);
  return offset;
}

}  // namespace

bool LineGeometryGroup::AppendSet(LineVertexSet* set, StagingBuffer* meshVertices, StagingBuffer* meshIndices) {
  // Refusing before the first copy keeps the two buffers in step: a record with vertices but no
  // indices moves neither offset.
  if (!set->vertices || !set->indices || meshVertices == nullptr || meshIndices == nullptr) return false;
  const size_t vertexBytes = static_cast<size_t>(set->vertexCount) * set->vertexSize;
  set->vertexOffset = CopyToStaging(meshVertices, set->vertices.get(), vertexBytes);
  const size_t indexBytes = static_cast<size_t>(set->indexCount) * kIndexEntryBytes;
  set->indexOffset = CopyToStaging(meshIndices, reinterpret_cast<const uint8_t*>(set->indices.get()), indexBytes);
  set->vertices.reset();
  set->indices.reset();
  return true;
}

bool LineGeometryGroup::AppendToMesh(StagingBuffer* meshVertices, StagingBuffer* meshIndices) {
  if (!set0_.vertices || !set0_.indices || set0_.vertexCount == 0 || set0_.indexCount == 0) return false;
  return AppendSet(&set0_, meshVertices, meshIndices);
}

void LineGeometryGroup::AddCounts(uint32_t* vertexBytes, uint32_t* indexBytes) const {
  *vertexBytes += set0_.vertexCount * VertexSize();
  *indexBytes += set0_.indexCount * kIndexEntryBytes;
}

bool LineGeometryGroup::HasRoom(uint32_t pointCount) const {
  // The limit itself is excluded, so MaxPoints is one below it: a counter at 65000 takes 534 more
  // points but not 535.
  return static_cast<uint64_t>(vertexCounter_) + pointCount < kBaseGroupPointLimit;
}

uint32_t LineGeometryGroup::MaxPoints() const { return kBaseGroupPointLimit - 1; }

void LineGeometryGroup::CountRoad(CZvRoad* receiver, uint32_t /*pointCount*/) {
  // Adds the receiver's whole length, not just the new points, so joins make the counter run ahead
  // of the stored points. A line of 4 points that grows to 6 leaves it at 4 + 6 = 10, and the
  // group fills up sooner.
  vertexCounter_ += receiver->PointCount();
}

void LineGeometryGroup::SetupNewLine(CZvRoad* line, const LineGroupRoad& road) {
  line->SetName(road.name);
  line->SetOrigin(road.originX, road.originY, road.originXd, road.originYd);
  line->SetKind(road.kind, road.level);
}

CZvRoad* LineGeometryGroup::AddRoad(const LineGroupRoad& road) {
  if (road.points == nullptr || road.points->PointCount() == 0) return nullptr;
  for (size_t i = roads_.size(); i-- > 0;) {
    CZvRoad* line = roads_[i].Get();
    const float* first = nullptr;
    uint32_t count = 0;
    // Plain lines keep the default kind; the others join lines of their own kind.
    const int32_t kind = type_ == kGroupTypePlain ? line->Kind() : road.kind;
    // A named road is checked with its name, an unnamed one without. Either check hands back the
    // run to append, which can be shorter than the road: 3 points that start on a line's last
    // point lengthen it by 2.
    const int32_t direction = road.name != nullptr
                                  ? line->CheckJoinByName(kind, road.name, road.points, road.segment, &first, &count)
                                  : line->CheckJoin(kind, road.points, road.segment, &first, &count, true);
    if (direction == kRoadJoinNone) continue;
    // A refused append is not final: the search goes on to older lines, and with none left the
    // road gets a line of its own.
    if (line->AppendPoints(first, count, direction)) {
      CountRoad(line, count);
      return nullptr;
    }
  }
  vitrel::SmartPtr<CZvRoad> line = CZvRoad::Create(road.points, road.segment);
  if (!line) return nullptr;
  SetupNewLine(line.Get(), road);
  if (road.clearFirstFlag) line->ClearFirstFlag();
  CountRoad(line.Get(), line->PointCount());
  roads_.push_back(line);
  return line.Get();
}

void LineGeometryGroup::DropMarkedRoadLines() {
  // The remaining lines keep their order. The vertex counter is not lowered, so dropping lines
  // gives the group no new room.
  roads_.erase(std::remove_if(roads_.begin(), roads_.end(),
                              [](const vitrel::SmartPtr<CZvRoad>& line) { return line->FirstFlag() != 0; }),
               roads_.end());
}

void LineGeometryGroup::TakeBuffers(LineVertexSet* set, const VertexBatchBuffer& buffer) {
  set->Free();
  int32_t vertexBytes = 0;
  set->vertices = buffer.CopyVertexBytes(&vertexBytes);
  set->vertexCount = static_cast<uint32_t>(buffer.GetVertexCount());
  set->vertexSize = static_cast<uint32_t>(buffer.GetVertexSize());
  // Without indices the index array stays null and its count 0, which makes AppendToMesh pass the
  // record over later.
  const int32_t indexCount = buffer.GetIndexCount();
  if (indexCount > 0 && buffer.GetIndexes() != nullptr) {
    set->indices.reset(new uint16_t[static_cast<size_t>(indexCount)]);
    memcpy(set->indices.get(), buffer.GetIndexes(), static_cast<size_t>(indexCount) * kIndexEntryBytes);
    set->indexCount = static_cast<uint32_t>(indexCount);
  }
}

void LineGeometryGroup::ExtendBounds(const LineVertexSet& set, bool withZ) {
  // Positions are read as three leading floats, so a shorter vertex cannot be measured. A record
  // without vertices leaves the bounds untouched.
  if (!set.vertices || set.vertexSize < 3 * sizeof(float)) return;
  for (uint32_t i = 0; i < set.vertexCount; ++i) {
    float xyz[3];
    memcpy(xyz, set.vertices.get() + static_cast<size_t>(i) * set.vertexSize, sizeof(xyz));
    bounds_.minX = std::min(bounds_.minX, static_cast<double>(xyz[0]));
    bounds_.maxX = std::max(bounds_.maxX, static_cast<double>(xyz[0]));
    bounds_.minY = std::min(bounds_.minY, static_cast<double>(xyz[1]));
    bounds_.maxY = std::max(bounds_.maxY, static_cast<double>(xyz[1]));
    if (withZ) {
      bounds_.minZ = std::min(bounds_.minZ, static_cast<double>(xyz[2]));
      bounds_.maxZ = std::max(bounds_.maxZ, static_cast<double>(xyz[2]));
    }
  }
}

void LineGeometryGroup::ComputeBounds(bool withZ) {
  // Starting inverted lets the first vertex set both ends. With no vertices the minimum stays
  // above the maximum, and without z that pair stays inverted.
  bounds_.minX = bounds_.minY = bounds_.minZ = DBL_MAX;
  bounds_.maxX = bounds_.maxY = bounds_.maxZ = -DBL_MAX;
  ExtendBounds(set0_, withZ);
}

void LineGeometryGroup::Bounds2D() { ComputeBounds(false); }

void LineGeometryGroup::Bounds3D() { ComputeBounds(true); }

void LineGeometryGroup::OffsetBounds(double x, double y, double z) {
  bounds_.minX += x;
  bounds_.maxX += x;
  bounds_.minY += y;
  bounds_.maxY += y;
  bounds_.minZ += z;
  bounds_.maxZ += z;
}

void LineGeometryGroup::AddStrips(const std::vector<vitrel::SmartPtr<CZvRoad>>& roads, RoadLineRenderer* renderer,
                                  VertexBatchBuffer* buffer) {
  for (const auto& line : roads) {
    const uint16_t count = line->PointCount();
    const float* points = line->Points();
    if (count < 2 || points == nullptr) continue;
    const int32_t stride = line->Stride();
    renderer->BeginStrip(points, stride);
    // Point 0 has already gone into BeginStrip, so the loop starts at 1. The stride counts floats,
    // not bytes.
    for (uint16_t i = 1; i < count; ++i) renderer->AddStripPoint(points + static_cast<size_t>(i) * stride, stride);
    if (renderer->AcceptStrip()) renderer->CopyStrip(buffer);
  }
}

// Type 1.

PlainLineGroup::PlainLineGroup() : LineGeometryGroup(kGroupTypePlain) {}

void PlainLineGroup::AddCounts(uint32_t* vertexBytes, uint32_t* indexBytes) const {
  *vertexBytes += set0_.vertexCount * kPlainVertexBytes;
  *indexBytes += set0_.indexCount * kIndexEntryBytes;
}

bool PlainLineGroup::HasRoom(uint32_t pointCount) const {
  // At a counter of 32700 another 67 points fit, reaching 32767; 68 would not.
  return (static_cast<uint64_t>(vertexCounter_) + pointCount) * kPlainVerticesPerPoint < kIndexBudget;
}

// The largest count that passes HasRoom in an empty group: taking 1 off before dividing matches
// the strict comparison there.
uint32_t PlainLineGroup::MaxPoints() const { return (kIndexBudget - 1) / kPlainVerticesPerPoint; }

uint32_t PlainLineGroup::VertexSize() const { return kPlainVertexBytes; }

void PlainLineGroup::SetupNewLine(CZvRoad* line, const LineGroupRoad& road) { line->SetName(road.name); }

void PlainLineGroup::CountRoad(CZvRoad* /*receiver*/, uint32_t pointCount) {
  set0_.vertexCount += pointCount;
  // A run of n points has n - 1 segments with two entries each: runs of 5 and 3 points give 8 + 4
  // = 12. The run must hold at least one point, as the value is unsigned.
  set0_.indexCount += 2 * pointCount - 2;
  // The counter that HasRoom tests advances too, so that a group never
  // takes more points than its 16-bit indices can address.
  vertexCounter_ += pointCount;
}

// Type 3.

StripLineGroup::StripLineGroup() : LineGeometryGroup(kGroupTypeStrip) {}

bool StripLineGroup::HasRoom(uint32_t pointCount) const {
  return (static_cast<uint64_t>(vertexCounter_) + pointCount) * kStripVerticesPerPoint < kIndexBudget;
}

uint32_t StripLineGroup::MaxPoints() const { return (kIndexBudget - 1) / kStripVerticesPerPoint; }

void StripLineGroup::SetLineParameters(RoadLineRenderer* renderer, float value) const {
  // The renderer's own setup goes first; run later, it could overwrite the fixed values written
  // below.
  renderer->SetupParameters(value, kStripWidth, kStripWidth, 0);
  RoadLineParameters& p = renderer->Parameters();
  std::copy(kStripTexture, kStripTexture + kStripTextureFloats, p.texture);
  p.repeatScale = 1.0f;
  p.repeatOffset = 0.0f;
  p.lineValue = value;
  p.totalWidth = kStripTotalWidth;
  p.width1 = kStripWidth;
  p.width2 = kStripWidth;
  p.halfWidth = kStripWidth;
  p.active = 1;
  // Has to follow the copy of the table above, which would put the common values back in these two
  // places.
  if (mode_ == kLineGroupModeZLevel) {
    p.texture[kStripZLevelTextureA] = kStripZLevelTexture;
    p.texture[kStripZLevelTextureB] = kStripZLevelTexture;
  }
  if (mode_ == kLineGroupModeDefault || mode_ == kLineGroupModeZLevel) p.closing = 1;
}

void StripLineGroup::BuildVertices(RoadLineRenderer* renderer) {
  if (renderer == nullptr) return;
  SetLineParameters(renderer, 2.0f * flag3D_);
  VertexBatchBuffer buffer(renderer->VertexLayoutId(), 0);
  AddStrips(roads_, renderer, &buffer);
  TakeBuffers(&set0_, buffer);
}

// Type 4.

PatternLineGroup::PatternLineGroup() : LineGeometryGroup(kGroupTypePattern) {}

PatternLineGroup::~PatternLineGroup() { set1_.Free(); }

bool PatternLineGroup::AppendToMesh(StagingBuffer* meshVertices, StagingBuffer* meshIndices) {
  // Both results are stored before they are combined; a direct || would skip set 1 whenever set 0
  // was copied.
  const bool first = AppendSet(&set0_, meshVertices, meshIndices);
  const bool second = AppendSet(&set1_, meshVertices, meshIndices);
  return first || second;
}

void PatternLineGroup::AddCounts(uint32_t* vertexBytes, uint32_t* indexBytes) const {
  // One vertex size serves both sets, taken from set 1 when set 0 was not built and its size is
  // still 0.
  const uint32_t size = set0_.vertexSize != 0 ? set0_.vertexSize : set1_.vertexSize;
  *vertexBytes += size * (set0_.vertexCount + set1_.vertexCount);
  *indexBytes += (set0_.indexCount + set1_.indexCount) * kIndexEntryBytes;
}

bool PatternLineGroup::HasRoom(uint32_t pointCount) const {
  return (static_cast<uint64_t>(vertexCounter_) + pointCount) * kStripVerticesPerPoint < kIndexBudget;
}

uint32_t PatternLineGroup::MaxPoints() const { return (kIndexBudget - 1) / kStripVerticesPerPoint; }

void PatternLineGroup::SetLineParameters(RoadLineRenderer* renderer, uint32_t code) const {
  renderer->SetupParameters(0.0f, kPatternWidth, kPatternWidth, code);
  RoadLineParameters& p = renderer->Parameters();
  p.active = 1;
  p.lineValue = 0.0f;
  const float w1 = kPatternWidth;
  const float w2 = kPatternWidth;
  const float total = w1 + w2;
  p.totalWidth = total;
  p.width1 = w1;
  p.width2 = w2;
  p.halfWidth = total * 0.5f;
  // With equal widths each share is 0.5, so offset1 is 0.5 * 0.5 - 0.5 = -0.25 and offset2 is 0.5
  // * 0.5 + 0.5 = 0.75.
  p.offset1 = (1.0f - w1 / total) * 0.5f - 0.5f;
  p.offset2 = (w2 / total) * 0.5f + 0.5f;
  // Looks at the group's second code, not at the code being set up, so set 0 gets these values
  // too.
  if (secondCode_ == kLineKindCode2) {
    const float halves[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.25f};
    std::copy(halves, halves + 6, p.halves);
    p.closing = 1;
  }
  switch (code) {
    case 2:
      p.patternU = 0.5f;
      p.patternV = 0.5f;
      p.repeatU = 1;
      p.repeatV = 1;
      break;
    case 3:
      p.dashLength = pattern_;
      break;
    case 4:
    case 5:
    case 8:
    case 9:
    case 11:
    case 12:
    case 17:
    case 18: {
      // A pattern value of 4 gives a dash length of 1 for codes 4, 17 and 18, of 2 for codes 8, 9,
      // 11 and 12, and of 4 for code 5.
      float scale = kDashScaleDefault;
      if (code == 5) scale = kDashScaleFull;
      if (code == 8 || code == 9 || code == 11 || code == 12) scale = kDashScaleHalf;
      p.dashLength = pattern_ * scale;
      p.patternU = 0.5f;
      p.patternV = 1.0f;
      p.dashStart = 0.0f;
      if (code == 17) {
        p.patternU = 0.0f;
        p.dashStart = -1.0f;
      } else if (code == 18) {
        p.patternU = 1.0f;
      }
      break;
    }
    default:
      break;
  }
}

void PatternLineGroup::BuildVertexSet(RoadLineRenderer* renderer, int32_t setIndex) {
  if (renderer == nullptr) return;
  SetLineParameters(renderer, setIndex == 0 ? firstCode_ : secondCode_);
  VertexBatchBuffer buffer(renderer->VertexLayoutId(), kPatternBufferCapacity);
  AddStrips(roads_, renderer, &buffer);
  TakeBuffers(setIndex == 0 ? &set0_ : &set1_, buffer);
}

void PatternLineGroup::ComputeBounds(bool withZ) {
  // The base call resets the bounds and covers set 0, so it must come before set 1 is added.
  LineGeometryGroup::ComputeBounds(withZ);
  ExtendBounds(set1_, withZ);
}

void PatternLineGroup::BuildVertices(RoadLineRenderer* renderer) {
  BuildVertexSet(renderer, 0);
  BuildVertexSet(renderer, 1);
}

std::unique_ptr<LineGeometryGroup> MakeLineGeometryGroup(int32_t type) {
  switch (type) {
    case kGroupTypePlain:
      return std::make_unique<PlainLineGroup>();
    case kGroupTypeStrip:
      return std::make_unique<StripLineGroup>();
    case kGroupTypePattern:
      return std::make_unique<PatternLineGroup>();
    default:
      return nullptr;
  }
}

}  // namespace maco
