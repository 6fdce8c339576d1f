/*
 * Turns a tile's polylines into vertex and index data. For wide lines a set-up function derives
 * widths and texture coordinates from the style record, Configure hands the layout and half widths
 * to a mesh builder, and BuildPolyline runs the builder once per line. Types 500 to 504 append
 * each mesh to one shared batch, while 508 keeps the meshes as parts that Finish later joins and
 * sorts by group byte. Thin lines skip the builder and go straight into arrays sized by the
 * caller. Both index paths are bound by 16-bit values, so the vertex count decides what fits.
 */
#include "map_base/roads/effect/line_parsers.h"

#include <string.h>

#include <algorithm>
#include <cmath>

#include "map_base/geometry/line/line_mesh_builder.h"
#include "map_base/mesh/mesh_constants.h"
#include "map_base/roads/effect/line_effect_constants.h"

namespace maco {

namespace {

// The u range of the wide lines and the v of their segment.
constexpr float kWideUStart = -0.25f;
constexpr float kWideUEnd = 0.75f;
// Used for both v ends of a plain segment, which makes its v span zero; Init then sets the length
// per v to 1 and clears the span flags.
constexpr float kSegmentV = 0.5f;
constexpr float kCapVFar = 0.25f;
constexpr float kTexturedCapUEnd = 0.5f;
constexpr int32_t kTexturedCapModeValue = 1;
constexpr float kDashQuarter = 0.25f;
constexpr float kDashHalf = 0.5f;

// The half width is the mean of the two sides: 3 and 5 give a total of 8 and a half width of 4.
void SetWidths(LineBuilderSetup* setup, float w0, float w1) {
  setup->prepared = 1;
  setup->total_width = w0 + w1;
  setup->w0 = w0;
  setup->w1 = w1;
  setup->half_width = (w0 + w1) / 2.0f;
}

void SetCaps(LineBuilderSetup* setup, float u0, float u1, bool thin_cap) {
  const float caps[4][2] = {{u0, kSegmentV}, {u1, kCapVFar}, {u0, kSegmentV}, {u1, kCapVFar}};
  memcpy(setup->caps, caps, sizeof caps);
  if (thin_cap) {
    setup->caps[2][1] = kThinCapV;
    setup->caps[3][1] = kThinCapV;
  }
}

// A segment whose length per v unit is the pattern length over a unit v
// span, with both span flags.
void SetPatternSegment(LineSegmentDesc* segment, float u0, float v0, float u1, float v1, float pattern) {
  segment->u_start = u0;
  segment->v_start = v0;
  segment->u_end = u1;
  segment->v_end = v1;
  segment->pattern_length = pattern;
  segment->margin = 0;
  segment->length_per_v = pattern;
  // Fixed at 1 rather than computed, which holds because each caller passes v from 0 to 1.
  segment->v_span = 1.0f;
  segment->span_flag = true;
  segment->span_flag2 = true;
}

// Configures the mesh builder from the set-up: vertex layout and the
// half widths of the two sides.
void Configure(const LineBuilderSetup& setup, LineMeshBuilder* builder) {
  // The reset comes first so that it cannot undo the values set below. BuildPolyline resets again
  // for each line without setting them anew, so the code relies on them outlasting a reset.
  builder->Reset();
  builder->SetVertexLayoutId(setup.vertex_kind);
  builder->half_width_left = setup.w0;
  builder->half_width_right = setup.w1;
  builder->half_width = setup.half_width;
}

// The cast is unchecked: whoever fills the parameter must put a LineParseInput in its auxiliary
// pointer.
const LineParseInput* InputOf(vitrel::ParserParameter* param) {
  return param ? static_cast<const LineParseInput*>(param->auxiliary) : nullptr;
}

// Builds one polyline with the configured builder; true when it made a mesh.
bool BuildPolyline(const LinePolyline& line, LineMeshBuilder* builder, int32_t index_base) {
  // The index base is set again for each line. AssembleLines passes the vertices already in its
  // batch; the 508 parser passes 0, because Finish rebases the indexes later.
  builder->Reset();
  builder->GetMesh().index_base = index_base;
  float x, y, z;
  if (!line.PointAt(0, &x, &y, &z)) return false;
  builder->BeginLine(0, x, y, z);
  for (int32_t i = 1; i < line.point_count; ++i) {
    // Short coordinates end the line early instead of failing it: a count of 5 with data for 3
    // points builds a line of 3.
    if (!line.PointAt(i, &x, &y, &z)) break;
    builder->AddPoint(x, y, z);
  }
  return builder->BuildJoined();
}

}  // namespace

bool LinePolyline::PointAt(int32_t i, float* x, float* y, float* z) const {
  if (i < 0 || i >= point_count) return false;
  const size_t per = point_layout == kPointLayoutPairs ? 2 : 3;
  const size_t at = static_cast<size_t>(i) * per;
  // The whole point must be present. With pairs and 6 floats, point 2 ends at float 6 and is read,
  // while point 3 would end at 8 and is refused, leaving the outputs untouched.
  if (at + per > coordinates.size()) return false;
  *x = coordinates[at];
  *y = coordinates[at + 1];
  *z = per == 3 ? coordinates[at + 2] : 0.0f;
  return true;
}

void LineSegmentDesc::Init(float u0, float v0, float u1, float v1, float pattern, float margin_value) {
  u_start = u0;
  v_start = v0;
  u_end = u1;
  v_end = v1;
  pattern_length = pattern;
  margin = margin_value;
  v_span = v1 - v0;
  // A flat segment would divide by about zero below, so it gets a length of 1 and cleared flags
  // instead.
  if (std::fabs(v_span) <= kSegmentSpanTolerance) {
    length_per_v = 1.0f;
    span_flag = false;
    span_flag2 = false;
  } else {
    // Keeps the sign of the span: v from 1 to 0 with a pattern of 40 gives -40.
    length_per_v = pattern / v_span;
    span_flag = true;
    span_flag2 = true;
  }
}

LineBuilderSetup WideLineSetup(const LineStyleRecord& style) {
  LineBuilderSetup setup;
  setup.segment.Init(kWideUStart, kSegmentV, kWideUEnd, kSegmentV, 1.0f, 0.0f);
  SetCaps(&setup, kWideUStart, kWideUEnd, style.thin_cap != 0);
  setup.vertex_kind = style.vertex_kind;
  SetWidths(&setup, style.w0, style.w1);
  setup.mode_value = style.mode_value;
  return setup;
}

// Takes neither widths nor vertex kind from the style: the sides are 5 and 5, and the 3D flag
// picks the layout.
LineBuilderSetup FixedLineSetup(const LineStyleRecord& style) {
  LineBuilderSetup setup;
  setup.segment.Init(kWideUStart, kSegmentV, kWideUEnd, kSegmentV, 1.0f, 0.0f);
  SetCaps(&setup, kWideUStart, kWideUEnd, style.thin_cap != 0);
  setup.vertex_kind = style.three_d ? kVertexLayout3dExtrusionUv : kVertexLayoutPositionExtrusionUv;
  SetWidths(&setup, kFixedLineHalfWidth, kFixedLineHalfWidth);
  setup.mode_value = style.mode_value;
  return setup;
}

// Later steps override earlier ones: the widths give a default segment, then the cap mode may
// replace the caps, and last the line type may replace the segment.
LineBuilderSetup TexturedLineSetup(const LineStyleRecord& style) {
  LineBuilderSetup setup;
  setup.vertex_kind = style.vertex_kind;
  SetWidths(&setup, style.w0, style.w1);
  // The reset leaves the wide caps; the mode value is not changed.
  SetCaps(&setup, kWideUStart, kWideUEnd, false);
  const float w0 = style.w0;
  const float w1 = style.w1;
  float u0 = kWideUStart;
  float u1 = kWideUEnd;
  const float total = w0 + w1;
  // Unequal sides shift the u range but keep it 1 wide: widths 1 and 3 give -0.125 to 0.875. Equal
  // sides would give the default -0.25 to 0.75 anyway. The test on the total prevents a division
  // by zero.
  if (std::fabs(w1 - w0) > kLineWidthTolerance && total != 0.0f) {
    u0 = (1.0f - w0 / total) * 0.5f - 0.5f;
    u1 = (w1 / total) * 0.5f + 0.5f;
  }
  setup.segment.Init(u0, kSegmentV, u1, kSegmentV, 1.0f, 0.0f);
  if (style.cap_mode == kLineCapModeTextured) {
    SetCaps(&setup, 0.0f, kTexturedCapUEnd, false);
    setup.mode_value = kTexturedCapModeValue;
  }
  const float x = style.pattern_length;
  // The pattern length is scaled per type. A length of 80 gives 20 per v unit for types 4, 17 and
  // 18, 40 for types 8, 9, 11 and 12, and 80 for type 5. Types not listed keep the segment derived
  // from the widths.
  switch (style.line_type) {
    case 2:
      setup.segment.Init(0.0f, kSegmentV, kDashHalf, kSegmentV, 1.0f, 0.0f);
      break;
    // v runs backwards here, from 1 to 0, so Init derives a negative length per v.
    case 3:
      setup.segment.Init(0.0f, 1.0f, kDashHalf, 0.0f, x, 0.0f);
      break;
    case 4:
      SetPatternSegment(&setup.segment, 0.0f, 0.0f, kDashHalf, 1.0f, x * kDashQuarter);
      break;
    case 5:
      SetPatternSegment(&setup.segment, 0.0f, 0.0f, kDashHalf, 1.0f, x);
      break;
    case 8:
    case 9:
    case 11:
    case 12:
      SetPatternSegment(&setup.segment, 0.0f, 0.0f, kDashHalf, 1.0f, x * kDashHalf);
      break;
    case 17:
      SetPatternSegment(&setup.segment, -1.0f, 0.0f, 0.0f, 1.0f, x * kDashQuarter);
      break;
    case 18:
      SetPatternSegment(&setup.segment, 0.0f, 0.0f, 1.0f, 1.0f, x * kDashQuarter);
      break;
    default:
      break;
  }
  return setup;
}

std::unique_ptr<VertexBatchBuffer> AssembleLines(const LineBuilderSetup& setup,
                                                 const std::vector<const LinePolyline*>& polylines) {
  if (polylines.empty()) return nullptr;
  const int32_t bytes = setup.vertex_kind == kLineVertexKindLarge ? kLineVertexBytesLarge : kLineVertexBytesDefault;
  auto batch = std::make_unique<VertexBatchBuffer>(setup.vertex_kind, bytes);
  LineMeshBuilder builder;
  Configure(setup, &builder);
  for (const LinePolyline* line : polylines) {
    if (!line || line->point_count < 2) continue;
    // Read before the build, so that the new line's indexes start right after the vertices already
    // in the batch.
    const int32_t base = batch->GetVertexCount();
    if (!BuildPolyline(*line, &builder, base)) continue;
    // Index values are 16-bit: a line that would address past them is left
    // out rather than wrapped onto other lines' vertices.
    if (static_cast<uint32_t>(base) + static_cast<uint32_t>(builder.GetMesh().vertex_count) > kMaxIndex16 + 1) {
      // Skips this line without ending the loop, since a later, smaller one may still fit. At a
      // base of 65530, 6 vertices fit with 65535 as the last index, and 7 do not.
      continue;
    }
    // Must happen before the next turn, which resets the builder and reuses its mesh.
    batch->CopyFrom(&builder);
  }
  // When each line was skipped the batch is still returned, with no vertices, so a non-null result
  // does not prove there is geometry.
  return batch;
}

void AssembleThinLines(const std::vector<const LinePolyline*>& polylines, ThinLineResult* result) {
  if (!result) return;
  result->stride = kThinLineStride;
  result->points_written = 0;
  result->indexes_written = 0;
  result->complete = true;
  // Negative counts are treated as zero, which leaves the matching array null.
  const int32_t point_capacity = std::max(result->point_count, 0);
  const int32_t index_capacity = std::max(result->index_count, 0);
  result->points.reset(point_capacity ? new float[static_cast<size_t>(point_capacity) * 2]() : nullptr);
  result->indexes.reset(index_capacity ? new uint16_t[index_capacity]() : nullptr);
  uint32_t base = 0;
  for (const LinePolyline* line : polylines) {
    if (!line) continue;
    const int32_t n = line->point_count;
    // An empty line would give a pair count of -1 below. A line of one point passes and writes its
    // point but no indexes.
    if (n == 0) continue;
    const int32_t pairs = n - 1;
    // The whole polyline must fit both arrays and its indexes 16 bits.
    if (result->points_written + n > point_capacity || result->indexes_written + 2 * pairs > index_capacity ||
        base + static_cast<uint32_t>(n) - 1 > kMaxIndex16) {
      // The test runs before anything of this line is written, so the arrays end with the last
      // whole line.
      result->complete = false;
      return;
    }
    for (int32_t i = 0; i < n; ++i) {
      float x = 0, y = 0, z = 0;
      // The result is ignored on purpose of alignment: a point that cannot be read is written as
      // zeros, so the point count still matches the indexes.
      line->PointAt(i, &x, &y, &z);
      result->points[static_cast<size_t>(result->points_written) * 2] = x;
      result->points[static_cast<size_t>(result->points_written) * 2 + 1] = y;
      ++result->points_written;
    }
    for (int32_t j = 0; j < pairs; ++j) {
      // Each pair joins neighbours within one line. Lines of 3 and 2 points give 0 1, 1 2 and then
      // 3 4, with nothing linking 2 to 3.
      result->indexes[result->indexes_written++] = static_cast<uint16_t>(base + j);
      result->indexes[result->indexes_written++] = static_cast<uint16_t>(base + j + 1);
    }
    base += static_cast<uint32_t>(n);
  }
}

void* WideLineParser::DoParse(vitrel::ParserParameter* param) {
  const LineParseInput* input = InputOf(param);
  if (!input || !input->style) return nullptr;
  // Ownership leaves through an untyped pointer, so the receiver must cast it back to
  // VertexBatchBuffer before deleting it.
  return AssembleLines(WideLineSetup(*input->style), input->polylines).release();
}

void* WideLineParserB::DoParse(vitrel::ParserParameter* param) {
  const LineParseInput* input = InputOf(param);
  if (!input || !input->style) return nullptr;
  return AssembleLines(TexturedLineSetup(*input->style), input->polylines).release();
}

// Needs no style record, unlike the wide parsers. The result belongs to the input and is returned
// even when the arrays were too small, so check its complete flag.
void* ThinLineParser::DoParse(vitrel::ParserParameter* param) {
  const LineParseInput* input = InputOf(param);
  if (!input || !input->thin_result) return nullptr;
  AssembleThinLines(input->polylines, input->thin_result);
  return input->thin_result;
}

bool LineBatchGroup::Finish(bool parse_3d, double origin_x, double origin_y) {
  uint64_t total_vertices = 0;
  for (const LineGroupPart& part : parts) total_vertices += static_cast<uint64_t>(part.vertex_count);
  // Tested before anything changes, so a refused group still holds its parts. Exactly 65536
  // vertices pass, because the highest index is then 65535.
  if (total_vertices > kMaxIndex16 + 1) return false;
  vertices.clear();
  vertices.reserve(static_cast<size_t>(total_vertices) * vertex_size);
  int32_t vertex_base = 0;
  for (LineGroupPart& part : parts) {
    part.vertex_base = vertex_base;
    if (part.vertices) {
      vertices.insert(vertices.end(), part.vertices.get(),
                      part.vertices.get() + static_cast<size_t>(part.vertex_count) * vertex_size);
    }
    // The bytes now live in the joined array, so the part's copy is freed while its indexes stay.
    // A group can therefore be joined just once.
    part.vertices.reset();
    vertex_base += part.vertex_count;
  }
  group_index_counts.assign(256, 0);
  indexes.clear();
  write_order.clear();
  auto write_part = [this](int32_t number) {
    LineGroupPart& part = parts[number];
    part.index_start = static_cast<int32_t>(indexes.size());
    for (int32_t i = 0; i < part.index_count; ++i) {
      // A part whose vertices start at 4 has its indexes 0 1 2 written as 4 5 6.
      indexes.push_back(static_cast<uint16_t>(part.indexes[i] + part.vertex_base));
    }
    group_index_counts[part.group] += part.index_count;
    write_order.push_back(number);
  };
  // One pass per possible byte value keeps parts of equal group in their original order: groups 2,
  // 0, 2 are written as parts 1, 0, 2. The vertices are not moved.
  for (int32_t group = 0; group < 256; ++group) {
    for (size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].group == group) write_part(static_cast<int32_t>(i));
    }
  }
  // Box over the joined vertices.
  box_empty = vertices.empty();
  // Starts inverted, with minimum above maximum, so that the first vertex replaces both ends.
  const double empty[6] = {kEmptyBoxMin, kEmptyBoxMin, kEmptyBoxMin, kEmptyBoxMax, kEmptyBoxMax, kEmptyBoxMax};
  memcpy(box, empty, sizeof box);
  // Reads three floats from the start of each vertex, hence the 12-byte minimum; copying them out
  // avoids relying on the byte array's alignment.
  for (size_t at = 0; vertex_size >= 12 && at + vertex_size <= vertices.size(); at += vertex_size) {
    float p[3];
    memcpy(p, &vertices[at], sizeof p);
    for (int axis = 0; axis < (parse_3d ? 3 : 2); ++axis) {
      box[axis] = std::min(box[axis], static_cast<double>(p[axis]));
      box[axis + 3] = std::max(box[axis + 3], static_cast<double>(p[axis]));
    }
  }
  // The loop above skips z for flat parses, so without this the inverted start values would remain
  // there.
  if (!parse_3d) {
    box[2] = 0;
    box[5] = 0;
  }
  memcpy(world_box, box, sizeof box);
  // An empty box is not shifted, which keeps its inverted x and y values exact.
  if (!box_empty) {
    world_box[0] += origin_x;
    world_box[3] += origin_x;
    world_box[1] += origin_y;
    world_box[4] += origin_y;
  }
  return true;
}

bool LineParser508::Parse(LineParseInput* input, LineParse508Result* result) {
  if (!input || !input->style || !result) return false;
  const LineBuilderSetup setup = FixedLineSetup(*input->style);
  LineMeshBuilder builder;
  Configure(setup, &builder);
  LineBatchGroup* group = nullptr;
  for (const LinePolyline* line : input->polylines) {
    if (!line || line->point_count < 2) continue;
    if (!BuildPolyline(*line, &builder, 0)) continue;
    const MeshIndexArray& mesh = builder.GetMesh();
    const int32_t vertex_size = VertexBatchBuffer::VertexSizeOf(setup.vertex_kind);
    if (vertex_size <= 0 || mesh.vertex_count <= 0 || !mesh.vertices) continue;
    // The group is made when the first line yields a mesh, so input without usable lines adds
    // none.
    if (!group) {
      result->groups.push_back(std::make_unique<LineBatchGroup>());
      group = result->groups.back().get();
      group->vertex_kind = setup.vertex_kind;
      group->vertex_size = vertex_size;
      group->parts.reserve(input->polylines.size());
    }
    LineGroupPart part;
    part.vertex_count = mesh.vertex_count;
    part.index_count = mesh.index_count;
    part.group = line->group;
    const size_t vertex_bytes = static_cast<size_t>(mesh.vertex_count) * vertex_size;
    part.vertices.reset(new uint8_t[vertex_bytes]);
    // A copy is needed because the builder's mesh is reused for the next line.
    memcpy(part.vertices.get(), mesh.vertices, vertex_bytes);
    part.indexes.reset(new uint16_t[std::max(mesh.index_count, 1)]);
    for (int32_t i = 0; i < mesh.index_count; ++i) part.indexes[i] = static_cast<uint16_t>(mesh.indexes[i]);
    group->parts.push_back(std::move(part));
    ++group->counter;
  }
  // The parse consumes its input: the list of pointers is emptied and its memory given back, so a
  // second parse would find no lines.
  input->polylines.clear();
  input->polylines.shrink_to_fit();
  // Finish stands before the && below, so the remaining groups are still joined after one has
  // failed.
  bool ok = true;
  for (auto& g : result->groups)
    ok = g->Finish(input->parse_3d != 0, input->world_origin_x, input->world_origin_y) && ok;
  return ok;
}

void* LineParser508::DoParse(vitrel::ParserParameter* param) {
  if (!param) return nullptr;
  // Cast to a non-const input, unlike InputOf, because Parse empties the polyline list.
  auto* input = static_cast<LineParseInput*>(param->auxiliary);
  if (!input) return nullptr;
  if (input->style && input->result_508) Parse(input, input->result_508);
  return input->result_508;
}

}  // namespace maco
