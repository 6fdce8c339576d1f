/*
 * Builds blobs and envelopes byte by byte with the writer helpers, runs them through
 * ParseJunctionBlob and ReadJunctionBuffer, and compares the decoded sections and result codes.
 * The cases separate three outcomes: a bad header or stream fails the parse and empties the model,
 * a truncated or unknown chunk ends the walk but keeps earlier sections, and a malformed model
 * chunk is dropped alone. The envelope tests at the end add the rule that one bad blob discards
 * them all.
 */
#include "junction/junction_blob.h"

#include <gtest/gtest.h>

#include "junction/cross_result_codes.h"
#include "junction/junction_buffer.h"
#include "junction/tests/junction_blob_writer.h"

namespace {

using junction_test::Blob;
using junction_test::Bytes;
using junction_test::Chunk;
using junction_test::Join;
using junction_test::ModelBody;
using junction_test::ModelSpec;

// The smallest useful model. Position deltas are summed as they are read, so 0, 1, 1 selects
// vertices 0, 1, 2: the origin, (10,0,0) and (0,10,0).
ModelSpec Triangle() {
  ModelSpec m;
  m.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  m.positionDeltas = {0, 1, 1};
  m.triangles = 1;
  m.classCode = 90001;
  m.subCode = 24;
  return m;
}

TEST(JunctionBlobTest, HeaderSizeAndInflateDecide) {
  svc::SvcModel model;
  const std::vector<uint8_t> blob = Blob(Chunk("CCFF", junction_test::CommonCamera(60, 30, 100, 0)));
  ASSERT_GE(blob.size(), svc::kJunctionBlobMinSize);
  EXPECT_TRUE(svc::ParseJunctionBlob(model, blob.data(), blob.size()));
  ASSERT_TRUE(model.commonCamera);

  // 111 bytes fail before inflating (and empty the object).
  std::vector<uint8_t> shortBlob(111, 0);
  // The same object still holds the camera from the successful parse, so the next check shows that
  // a failure clears old sections and does not merely leave new ones out.
  EXPECT_FALSE(svc::ParseJunctionBlob(model, shortBlob.data(), shortBlob.size()));
  EXPECT_FALSE(model.commonCamera);
  EXPECT_FALSE(svc::ParseJunctionBlob(model, nullptr, 200));

  // A stored size that differs from the stream's fails; so does a size over
  // the cap, and a damaged stream.
  const std::vector<uint8_t> body = Chunk("CCFF", junction_test::CommonCamera(60, 30, 100, 0));
  // One byte too many, one too few, and one past the cap. The first two show that the stored size
  // must match the inflated size exactly, not just bound it.
  for (int64_t raw : {static_cast<int64_t>(body.size()) + 1, static_cast<int64_t>(body.size()) - 1,
                      static_cast<int64_t>(svc::kJunctionBlobMaxRawLength) + 1}) {
    const std::vector<uint8_t> bad = Blob(body, junction_test::BlobFrame(), raw);
    EXPECT_FALSE(svc::ParseJunctionBlob(model, bad.data(), bad.size())) << raw;
    EXPECT_TRUE(model.body.empty());
  }
  std::vector<uint8_t> damaged = blob;
  // Inverts the first byte of the zlib stream. Its low four bits name the compression method, 8
  // for deflate, and become 7, so the stream is refused at its header.
  damaged[svc::kJunctionBlobHeaderSize] ^= 0xFF;
  EXPECT_FALSE(svc::ParseJunctionBlob(model, damaged.data(), damaged.size()));
}

TEST(JunctionBlobTest, ChunksAdvanceRoundedToFourAndUnknownTagsEndTheWalk) {
  // An "@CFF" of one payload byte takes 13 bytes: the camera starts 16 on.
  Bytes one;
  one.U8(0x7A);
  // The common data chunk after "ZZZZ" is well formed, so its absence from the model can only come
  // from the walk having stopped. The camera after "@CFF" is found only if the 13 bytes are
  // rounded up to 16.
  const std::vector<uint8_t> body =
      Join({Chunk("@CFF", one), Chunk("CCFF", junction_test::CommonCamera(45, 20, 80, 90)),
            Chunk("ZZZZ", Bytes().U32(0)), Chunk("ICFF", junction_test::CommonData("{}"))});
  ASSERT_EQ(body[16], 'C');
  const std::vector<uint8_t> blob = Blob(body);
  svc::SvcModel model;
  ASSERT_TRUE(svc::ParseJunctionBlob(model, blob.data(), blob.size()));
  ASSERT_TRUE(model.aux);
  EXPECT_EQ(model.aux->length, 1u);
  EXPECT_EQ(model.aux->data[0], 0x7A);
  ASSERT_TRUE(model.commonCamera);
  EXPECT_FLOAT_EQ(model.commonCamera->fov, 45);
  EXPECT_FLOAT_EQ(model.commonCamera->angle, 90);
  // The walk ended at "ZZZZ": the common data after it is not read.
  EXPECT_FALSE(model.commonData);
}

// Some counts are so large that their byte size does not fit 32 bits: 0x7FFFFFFF points of six
// bytes come to about 12.9 billion. A bound check on such a product must be done in 64 bits or by
// division.
TEST(JunctionBlobTest, TruncatedChunksEndTheWalkWithoutReadingPastTheBody) {
  // Counts that claim more than the body holds: each chunk is cut off,
  // what came before stays.
  const std::vector<std::vector<uint8_t>> truncated = {
      Chunk("ACFF", Bytes().U32(svc::kJunctionSizeCode6).U32(1000000)),
      Chunk("BCFF", Bytes().U32(svc::kJunctionSizeCode6).U32(0).U32(0x7FFFFFFF)),
      Chunk("FCFF", Bytes().U32(3)),
      Chunk("GCFF", Bytes().U32(0).U32(0).U32(0).U32(0xFFFFFFFF)),
      Chunk("HCFF", Bytes().U32(1).U32(0).U16(1).U16(2).U16(3).U32(0xFFFFFFF0)),
      Chunk("ICFF", Bytes(), 0),
      Chunk("@CFF", Bytes().U32(0), 4096),
      // Elements of 4 bytes cannot hold a 6-byte point.
      Chunk("DCFF", Bytes().U32(0).U32(0).U32(0).U32(svc::kJunctionSizeCode4).U32(2).U32(0).U32(0).U32(0)),
  };
  for (size_t i = 0; i < truncated.size(); ++i) {
    // The camera goes first because it must survive: this tells a walk that ended early, which
    // counts as success, from a parse that failed and emptied the model.
    const std::vector<uint8_t> blob =
        Blob(Join({Chunk("CCFF", junction_test::CommonCamera(60, 30, 100, 0)), truncated[i]}));
    svc::SvcModel model;
    ASSERT_TRUE(svc::ParseJunctionBlob(model, blob.data(), blob.size())) << i;
    EXPECT_TRUE(model.commonCamera) << i;
    EXPECT_FALSE(model.pointPairs || model.polylines || model.cameraKeys || model.ranges || model.labelIcons ||
                 model.commonData || model.aux || model.line)
        << i;
  }
}

TEST(JunctionBlobTest, SectionsDecode) {
  junction_test::BlobFrame frame;
  frame.quantMin[0] = 1000;
  // The step is the span divided by 65535, so x moves two units per stored step and a stored 4
  // decodes to 8. The minimum of 1000 tells offsets from absolute coordinates, which would give
  // 1008.
  frame.quantMax[0] = 1000 + 2 * 65535.0;  // two units per step in x
  const std::vector<uint8_t> body = Join({
      Chunk("DCFF", junction_test::Line(12.5f, 3.0f, {{1, 2, 3}, {4, 5, 6}})),
      Chunk("ACFF", junction_test::PointPairs({{1, 1, 0, 2, 2, 0}}, {{77, 4}})),
      Chunk("FCFF", junction_test::CameraKeys({{3, 7, 50, 40, 90, 10}})),
      Chunk("GCFF", Bytes().U32(1).U32(2).U32(3).U32(1).U32(9).U32(1).U16(0).U16(4)),
      Chunk("HCFF",
            Bytes().U32(1).U32(0x0201).U16(5).U16(6).U16(7).U32(1).U32(1).U32(2).U32(3).U16(4).U8(9).U32(2).Text("ab")),
      Chunk("ICFF", junction_test::CommonData("{\"showSky\":\"1\"}")),
  });
  const std::vector<uint8_t> blob = Blob(body, frame);
  svc::SvcModel model;
  ASSERT_TRUE(svc::ParseJunctionBlob(model, blob.data(), blob.size()));
  ASSERT_TRUE(model.line);
  ASSERT_EQ(model.line->points.size(), 2u);
  EXPECT_NEAR(model.line->points[1].x, 8.0f, 1e-3);  // offset from quantMin, two units per step
  EXPECT_NEAR(model.line->points[1].y, 5.0f, 1e-3);
  ASSERT_TRUE(model.pointPairs);
  ASSERT_EQ(model.pointPairs->records.size(), 1u);
  EXPECT_EQ(model.pointPairs->records[0].id, 77u);
  EXPECT_EQ(model.pointPairs->records[0].type, 4);
  // Pairs use the same frame as the line: the second point stores x = 2, which decodes to 4.
  EXPECT_NEAR(model.pointPairs->pairs[0].second.x, 4.0f, 1e-3);
  ASSERT_TRUE(model.cameraKeys);
  ASSERT_EQ(model.cameraKeys->size(), 1u);
  EXPECT_EQ((*model.cameraKeys)[0].crossIndex, 3);
  EXPECT_EQ((*model.cameraKeys)[0].arrowIndex, 7);
  EXPECT_FLOAT_EQ((*model.cameraKeys)[0].pitch, 40);
  EXPECT_DOUBLE_EQ((*model.cameraKeys)[0].boundMax[2], 5.0);
  ASSERT_TRUE(model.ranges);
  // The payload reads as the words 1, 2, 3, then a count of one and the word 9, then a count of
  // one and the range 0 to 4.
  ASSERT_EQ(model.ranges->ranges.size(), 1u);
  EXPECT_EQ(model.ranges->ranges[0].end, 4);
  ASSERT_TRUE(model.labelIcons);
  // The record is packed without padding: count, type, three u16 of point, item count, one 14-byte
  // item, the reserved byte, text length, text. The reserved byte sits at payload offset 32, so
  // the text length starts at 33 and has to be read unaligned.
  ASSERT_EQ(model.labelIcons->size(), 1u);
  EXPECT_EQ((*model.labelIcons)[0].type, 0x0201u);
  EXPECT_EQ((*model.labelIcons)[0].items.size(), 1u);
  EXPECT_EQ((*model.labelIcons)[0].reserved, 9);
  EXPECT_EQ(std::string((*model.labelIcons)[0].text.begin(), (*model.labelIcons)[0].text.end()), "ab");
  ASSERT_TRUE(model.commonData);
  EXPECT_EQ(model.commonData->format, svc::kSvcCommonDataJson);

  // A second parse replaces everything.
  const std::vector<uint8_t> other = Blob(Chunk("CCFF", junction_test::CommonCamera(1, 2, 3, 4)));
  // Parses into the object that still holds all the sections above; the line must go even though
  // the new blob has none to put in its place.
  ASSERT_TRUE(svc::ParseJunctionBlob(model, other.data(), other.size()));
  EXPECT_FALSE(model.line);
  EXPECT_TRUE(model.commonCamera);
}

TEST(JunctionBlobTest, ModelSubChunksDecode) {
  ModelSpec spec = Triangle();
  // One packed value per vertex. 0x7FFF holds three 5-bit fields of 31, and 31/16 - 1 = 0.9375; a
  // field of 0 gives -1. The values are not summed like deltas, or the second normal would equal
  // the first.
  spec.normals = {0x7FFF, 0, 0x7FFF};
  // Index deltas are summed modulo 65536, so 65535 acts as -1: 5, then 5 + 3 = 8, then 8 + 65535 =
  // 65543, which wraps to 7.
  spec.indexDeltas = {5, 3, 65535};
  const std::vector<uint8_t> blob = Blob(Chunk("ECFF", ModelBody(spec)));
  svc::SvcModel model;
  ASSERT_TRUE(svc::ParseJunctionBlob(model, blob.data(), blob.size()));
  ASSERT_EQ(model.models.size(), 1u);
  const svc::JunctionBlobModel& m = *model.models[0];
  EXPECT_EQ(m.classCode, 90001u);
  EXPECT_EQ(m.subCode, 24u);
  EXPECT_EQ(m.vertexCount, 3);
  EXPECT_EQ(m.triangleCount, 1);
  ASSERT_EQ(m.positions.size(), 3u);
  EXPECT_NEAR(m.positions[1].x, 10.0f, 1e-3);
  EXPECT_NEAR(m.positions[2].y, 10.0f, 1e-3);
  ASSERT_EQ(m.normals.size(), 3u);
  EXPECT_FLOAT_EQ(m.normals[0].x, 0.9375f);
  EXPECT_FLOAT_EQ(m.normals[0].y, 0.9375f);
  EXPECT_FLOAT_EQ(m.normals[0].z, 0.9375f);
  EXPECT_FLOAT_EQ(m.normals[1].x, -1.0f);
  EXPECT_FLOAT_EQ(m.normals[1].z, -1.0f);
  EXPECT_EQ(m.indexes, (std::vector<uint16_t>{5, 8, 7}));
  // The positions mask has several bits, so the test compares against the whole mask; a plain
  // non-zero check would pass with just one of them set.
  EXPECT_EQ(m.flags & svc::kJunctionModelFlagPositions, svc::kJunctionModelFlagPositions);
  EXPECT_NE(m.flags & svc::kJunctionModelFlagNormals, 0u);
}

TEST(JunctionBlobTest, MalformedModelsAreDroppedAloneAndTheRestKept) {
  // Puts a good model and a camera behind the malformed one. Both are reached only if the walk
  // steps over the bad chunk by its stated length, wherever decoding inside it stopped.
  auto withTail = [](Bytes body) {
    return Join({Chunk("ECFF", body), Chunk("ECFF", ModelBody(Triangle())),
                 Chunk("CCFF", junction_test::CommonCamera(60, 30, 100, 0))});
  };
  struct Case {
    const char* what;
    Bytes body;
  };
  std::vector<Case> cases;
  {
    Bytes b = ModelBody(Triangle());
    // Follows a complete model body, so everything before this sub-chunk decodes and the model is
    // still dropped as a whole.
    b.Tag("KCGG").U32(0);
    cases.push_back({"K sub-chunk", b});
  }
  {
    Bytes b;
    // Secondary positions need the secondary model that "ACGG" creates, so arriving before it
    // makes the chunk malformed.
    b.Tag("ICGG").U32(0);
    b.Raw(ModelBody(Triangle()).data());
    cases.push_back({"ICGG before ACGG", b});
  }
  {
    ModelSpec s = Triangle();
    // The running sum goes 0, 1, 3, while the list has only vertices 0 to 2.
    s.positionDeltas = {0, 1, 2};  // index 3 of three vertices
    cases.push_back({"position index past the vertex list", ModelBody(s)});
  }
  {
    ModelSpec s = Triangle();
    s.positionDeltas = {0, 0x8000};  // wraps to a negative index
    cases.push_back({"negative position index", ModelBody(s)});
  }
  {
    Bytes b = ModelBody(Triangle());
    b.Tag("HCGG").U32(1000);  // byte length past the chunk
    cases.push_back({"index bytes past the chunk", b});
  }
  for (const Case& c : cases) {
    const std::vector<uint8_t> blob = Blob(withTail(c.body));
    svc::SvcModel model;
    ASSERT_TRUE(svc::ParseJunctionBlob(model, blob.data(), blob.size())) << c.what;
    // The one model left is the well-formed triangle that follows the bad chunk.
    EXPECT_EQ(model.models.size(), 1u) << c.what;
    EXPECT_TRUE(model.commonCamera) << c.what;
  }

  // With "ACGG" first, the secondary model takes its own positions.
  Bytes b;
  // Announces a secondary model with three vertices, one triangle and the value 7.5. It must
  // precede the other secondary sub-chunks.
  b.Tag("ACGG").U32(3).U32(1).F32(7.5f);
  b.Raw(ModelBody(Triangle()).data());
  // Six bytes are three u16 deltas. They index the vertices supplied by the main model's body,
  // which is why this sub-chunk comes after it.
  b.Tag("ICGG").U32(6).U16(2).U16(65535).U16(65535);
  const std::vector<uint8_t> blob = Blob(Chunk("ECFF", b));
  svc::SvcModel model;
  ASSERT_TRUE(svc::ParseJunctionBlob(model, blob.data(), blob.size()));
  ASSERT_EQ(model.models.size(), 1u);
  ASSERT_TRUE(model.models[0]->secondary);
  EXPECT_FLOAT_EQ(model.models[0]->secondary->value, 7.5f);
  ASSERT_EQ(model.models[0]->secondary->positions.size(), 3u);
  // Deltas 2, -1, -1: vertices 2, 1, 0.
  EXPECT_NEAR(model.models[0]->secondary->positions[0].y, 10.0f, 1e-3);
  EXPECT_NEAR(model.models[0]->secondary->positions[1].x, 10.0f, 1e-3);
  EXPECT_NEAR(model.models[0]->secondary->positions[2].x, 0.0f, 1e-3);
}

TEST(JunctionBufferTest, EnvelopeVersionsAndCounts) {
  const std::vector<uint8_t> blob = Blob(Chunk("CCFF", junction_test::CommonCamera(60, 30, 100, 0)));
  std::vector<std::unique_ptr<svc::SvcModel>> models;
  struct Case {
    const char* what;
    std::vector<uint8_t> buffer;
    int32_t code;
    size_t models;
  };
  std::vector<std::vector<uint8_t>> nineteen(19, blob);
  std::vector<std::vector<uint8_t>> twenty(20, blob);
  // At 120 bytes this is longer than the 112-byte minimum, so the length check alone does not
  // reject it.
  const std::vector<uint8_t> corrupt(120, 0x11);
  std::vector<uint8_t> pastEnd = junction_test::SeveralBuffer({blob, blob});
  // With one byte gone, the second blob's stated length runs past the end. The first blob has
  // already parsed by then, so the expected count of 0 shows that it is discarded.
  pastEnd.resize(pastEnd.size() - 1);
  // "corrupt second of three" likewise fails after one model was stored. In "table past the end" a
  // count of 5 puts the table's end at 10 + 4 * 5 = 30, so the first blob is taken from 30 instead
  // of 14 and its length overruns the buffer.
  const Case cases[] = {
      {"version 0", junction_test::SingleBuffer(blob, 0), kCrossResultOk, 1},
      {"version 2", junction_test::SingleBuffer(blob, 2), kCrossResultOk, 1},
      {"version 1", junction_test::SingleBuffer(blob, 1), kCrossResultBadVersion, 0},
      {"version 4", junction_test::SingleBuffer(blob, 4), kCrossResultBadVersion, 0},
      {"count 0", junction_test::SeveralBuffer({}, 0), kCrossResultBadCount, 0},
      {"count 20", junction_test::SeveralBuffer(twenty), kCrossResultBadCount, 0},
      {"count 19", junction_test::SeveralBuffer(nineteen), kCrossResultOk, 19},
      {"count 1", junction_test::SeveralBuffer({blob}), kCrossResultOk, 1},
      {"corrupt second of three", junction_test::SeveralBuffer({blob, corrupt, blob}), kCrossResultBadBlob, 0},
      {"table past the end", junction_test::SeveralBuffer({blob}, 5), kCrossResultBadBlob, 0},
      {"blob past the end", pastEnd, kCrossResultBadBlob, 0},
      {"short single blob", junction_test::SingleBuffer(std::vector<uint8_t>(111, 0)), kCrossResultBadBlob, 0},
      {"under six bytes", std::vector<uint8_t>(5, 0), kCrossResultNoData, 0},
  };
  // All cases share `models`, so each also checks that the previous result is cleared: "count 1"
  // runs right after nineteen models were stored.
  for (const Case& c : cases) {
    EXPECT_EQ(svc::ReadJunctionBuffer(nullptr, c.buffer.data(), static_cast<uint32_t>(c.buffer.size()), &models),
              c.code)
        << c.what;
    EXPECT_EQ(models.size(), c.models) << c.what;
  }
  // Count 1 reads its blob from offset 14.
  const std::vector<uint8_t> one = junction_test::SeveralBuffer({blob});
  EXPECT_EQ(one.size(), 14 + blob.size());
  // The length of 10 would pass the size check, so the code returned here comes from the null
  // test.
  EXPECT_EQ(svc::ReadJunctionBuffer(nullptr, nullptr, 10, &models), kCrossResultNoData);
  // Six bytes is the shortest length that includes the flag byte at offset 5.
  EXPECT_TRUE(svc::JunctionBufferHasVectorFlag(one.data(), 6));
  // 0xFD sets every bit except 0x02, so the other flags must not count as the vector flag. The
  // temporary buffer lives until the end of the full expression, which covers the call.
  EXPECT_FALSE(svc::JunctionBufferHasVectorFlag(junction_test::SingleBuffer(blob, 0, 0xFD).data(), 200));
}

}  // namespace
