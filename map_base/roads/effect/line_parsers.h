// Parsers of the line data types: the wide-line parsers (500 to 504) build
// the tile's polylines into one vertex batch through the line mesh builder,
// the thin-line parser (506) writes point and index arrays, and the type-508
// parser builds grouped batches with fixed widths. Each parser reads a
// LineParseInput handed as the parser parameter's auxiliary object.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/mesh/vertex_batch_buffer.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {

// One polyline of a tile. Layout 2: two 32-bit floats per point (z 0);
// otherwise three (x, y, z).
struct LinePolyline {
  uint16_t point_count = 0;
  uint8_t point_layout = 0;
  uint8_t group = 0;  // the 508 parser's group byte
  std::vector<float> coordinates;
  // Point i; false past the end or when the coordinates are short.
  bool PointAt(int32_t i, float* x, float* y, float* z) const;
};

// The line style record of a tile's lines.
struct LineStyleRecord {
  float w0 = 0;
  float w1 = 0;
  float pattern_length = 0;
  int16_t vertex_kind = 0;
  int16_t line_type = 0;
  uint16_t cap_mode = 0;
  int16_t mode_value = 0;
  uint8_t thin_cap = 0;
  uint8_t three_d = 0;  // 508: vertex kind 2
};

// The thin-line result: point and index buffers sized by the caller's
// counts, filled by the parser.
struct ThinLineResult {
  std::unique_ptr<float[]> points;
  int32_t point_count = 0;
  int32_t stride = 0;
  std::unique_ptr<uint16_t[]> indexes;
  int32_t index_count = 0;
  // Points and indexes written (the parser never writes past the counts).
  int32_t points_written = 0;
  int32_t indexes_written = 0;
  // False when the counts were too small for the list or an index passed
  // the 16-bit range; the written prefix stays valid.
  bool complete = true;
};

// A segment description of the line mesh builder and its derived values.
struct LineSegmentDesc {
  float u_start = 0, v_start = 0, u_end = 0, v_end = 0;
  float pattern_length = 0;
  float margin = 0;
  float length_per_v = 0;
  float v_span = 0;
  bool span_flag = false;
  bool span_flag2 = false;
  // Sets the six inputs and derives the values: the length per v unit is
  // pattern length / (v end - v start), or 1 for a span of at most 1e-8.
  void Init(float u0, float v0, float u1, float v1, float pattern, float margin_value);
};

// How a parser configures the line mesh builder.
struct LineBuilderSetup {
  LineSegmentDesc segment;
  float caps[4][2] = {};
  uint8_t prepared = 0;
  int32_t vertex_kind = 0;
  float total_width = 0;
  float w0 = 0;
  float w1 = 0;
  float half_width = 0;
  int32_t mode_value = 0;
};

// Builder set-up of the types 500 and 502.
LineBuilderSetup WideLineSetup(const LineStyleRecord& style);
// Builder set-up of the type 504 (u range from the widths, segment by line type).
LineBuilderSetup TexturedLineSetup(const LineStyleRecord& style);
// Builder set-up of the type 508: fixed widths 5 + 5.
LineBuilderSetup FixedLineSetup(const LineStyleRecord& style);

// The input of a line parse.
struct LineParseInput {
  const LineStyleRecord* style = nullptr;
  std::vector<const LinePolyline*> polylines;
  ThinLineResult* thin_result = nullptr;
  // The type-508 parser's result (its batch groups).
  struct LineParse508Result* result_508 = nullptr;
  // 508: z in the group boxes; the world origin added to the box.
  uint8_t parse_3d = 0;
  double world_origin_x = 0;
  double world_origin_y = 0;
};

// Assembles polylines of two or more points into one vertex batch with the
// builder configured by `setup`; null for an empty list.
std::unique_ptr<VertexBatchBuffer> AssembleLines(const LineBuilderSetup& setup,
                                                 const std::vector<const LinePolyline*>& polylines);

// Writes the points and index pairs of the polylines into `result` (sized
// by its counts). Never writes past the counts; an index beyond 16 bits
// stops the walk (result incomplete).
void AssembleThinLines(const std::vector<const LinePolyline*>& polylines, ThinLineResult* result);

class WideLineParser : public vitrel::Parser {
 public:
  WideLineParser() = default;
  ~WideLineParser() override {}
  // The new vertex batch (ownership passes to the caller), or null without
  // a style record or polylines.
  void* DoParse(vitrel::ParserParameter* param) override;
};

class WideLineParserB : public vitrel::Parser {
 public:
  WideLineParserB() = default;
  ~WideLineParserB() override {}
  void* DoParse(vitrel::ParserParameter* param) override;
};

class ThinLineParser : public vitrel::Parser {
 public:
  ThinLineParser() = default;
  ~ThinLineParser() override {}
  // Fills the input's thin result and answers it.
  void* DoParse(vitrel::ParserParameter* param) override;
};

// One part of a 508 batch group: a polyline's vertices and indexes.
struct LineGroupPart {
  std::unique_ptr<uint8_t[]> vertices;
  std::unique_ptr<uint16_t[]> indexes;
  int32_t vertex_count = 0;
  int32_t index_count = 0;
  uint8_t group = 0;
  // Where the part's indexes start in the group's index array.
  int32_t index_start = 0;
  // The vertex offset the part's indexes were rebased by.
  int32_t vertex_base = 0;
};

// A 508 batch group: parts until finished, then one vertex array and one
// index array grouped by the parts' group bytes.
struct LineBatchGroup {
  int32_t vertex_kind = 0;
  int32_t vertex_size = 0;
  std::vector<LineGroupPart> parts;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indexes;
  // Index count per group byte (256 entries).
  std::vector<int32_t> group_index_counts;
  // The order parts were written in (part numbers).
  std::vector<int32_t> write_order;
  double box[6] = {0, 0, 0, 0, 0, 0};
  double world_box[6] = {0, 0, 0, 0, 0, 0};
  bool box_empty = true;
  int32_t counter = 0;
  // Joins the parts: vertices in part order, indexes group 0 first then by
  // ascending group byte; the part indexes are rebased onto the joined
  // vertices. False (group left unfinished) when the vertices pass the
  // 16-bit index range.
  bool Finish(bool parse_3d, double origin_x, double origin_y);
};

// The type-508 parser's result: its batch groups.
struct LineParse508Result {
  std::vector<std::unique_ptr<LineBatchGroup>> groups;
};

class LineParser508 : public vitrel::Parser {
 public:
  LineParser508() = default;
  ~LineParser508() override {}
  // With an input whose style record is set: builds the polylines into the
  // input's 508 result and answers it; otherwise the result unchanged.
  void* DoParse(vitrel::ParserParameter* param) override;
  // The parse itself (testable without a parameter).
  static bool Parse(LineParseInput* input, LineParse508Result* result);
};

}  // namespace maco
