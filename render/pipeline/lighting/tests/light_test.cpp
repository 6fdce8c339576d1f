// Lights: the per-frame record, its hand-off, the light list, the light grid
// and the main light's shadow data and shadow block.
#include "render/pipeline/lighting/light.h"

#include <gtest/gtest.h>
#include <math.h>

#include <chrono>
#include <vector>

#include "render/math/camera.h"

namespace vitrel {
namespace {

// Checks lights from their setters through to the values the render side reads. Setters mark a
// light dirty, UpdateRecordWithCamera turns its state into the write-side record and clears the
// mark, and PublishRecord followed by AcquireRecord makes that record the one RenderRecord
// returns. Further tests put lights into a LightList, alone or with a LightGrid that files them by
// position, and count references to show who holds them. The last tests set up ShadowData cascades
// and follow them into the shadow block, which PublishRecord fills.
SmartPtr<LightObj> LightMake(int32_t kind, int32_t id, double x, double y, double z) {
  SmartPtr<LightObj> light = MakeSmart<LightObj>(kind);
  light->SetId(id);
  light->SetWorldPosition(x, y, z);
  return light;
}

TEST(LightRecordTest, NewRecordAndUpdateFromTheCamera) {
  SmartPtr<LightObj> spot = MakeSmart<LightObj>(kLightSpot);
  const LightRecord& fresh = spot->WriteRecord();
  EXPECT_EQ(fresh.position[2], 0.5f);
  EXPECT_EQ(fresh.inv_range, 1.0f);
  EXPECT_EQ(fresh.direction[2], -1.0f);
  EXPECT_EQ(fresh.color[0], 1.0f);
  EXPECT_EQ(fresh.constant, 1.0f);
  EXPECT_EQ(fresh.specular, 0.5f);

  // The camera sits at (10, 0, 0) looking along +z: view space is world
  // moved by -10 on x.
  Camera camera;
  camera.LookAt(Vector3f(10, 0, 0), Vector3f(10, 0, 1), Vector3f(0, 1, 0));
  camera.UpdateMatrices();
  spot->SetWorldPosition(12, 3, 40);
  spot->SetRange(50.0f);
  spot->SetDirection(0, 0, 2);
  spot->SetColor(0.5f, 1.0f, 0.25f);
  spot->SetIntensity(2.0f);
  // The angle is in degrees and the cosine is taken of the whole angle: cos 60 = 0.5, where half
  // the angle would give about 0.866.
  spot->SetConeAngle(60.0f);
  spot->SetAngleAttenuation(3.0f);
  spot->SetLayerMask(0x5);
  spot->SetState(kLightHidden);
  EXPECT_NE(spot->GetDirty(), 0u);
  spot->UpdateRecordWithCamera(&camera);
  // r refers to the write-side record itself. Nothing is published in this test, so the same
  // record stays on the write side and r shows the results of the later updates too.
  const LightRecord& r = spot->WriteRecord();
  EXPECT_NEAR(r.position[0], 2.0f, 1e-4);
  EXPECT_NEAR(r.position[1], 3.0f, 1e-4);
  EXPECT_NEAR(r.position[2], 40.0f, 1e-4);
  EXPECT_FLOAT_EQ(r.inv_range, 0.02f);
  EXPECT_NEAR(r.direction[2], 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(r.color[0], 1.0f);
  EXPECT_FLOAT_EQ(r.color[1], 2.0f);
  EXPECT_FLOAT_EQ(r.color[2], 0.5f);
  EXPECT_FLOAT_EQ(r.constant, 3.14159274f);
  EXPECT_FLOAT_EQ(r.angle_attenuation, 3.0f);
  EXPECT_NEAR(r.cone_cosine, 0.5f, 1e-6);
  EXPECT_EQ(r.layer_mask, 0x5);
  EXPECT_EQ(r.kind, kLightSpot);
  EXPECT_EQ(r.state, kLightHidden);
  EXPECT_EQ(spot->GetDirty(), 0u);

  // A disabled light writes black and keeps the other words.
  spot->SetEnabled(0);
  spot->UpdateRecordWithCamera(&camera);
  EXPECT_EQ(r.color[0], 0.0f);
  EXPECT_EQ(r.color[1], 0.0f);
  EXPECT_NEAR(r.position[0], 2.0f, 1e-4);
  EXPECT_FLOAT_EQ(r.specular, 0.5f);

  // Positions and directions already in view space are copied.
  spot->SetViewSpace(1);
  spot->UpdateRecordWithCamera(&camera);
  // The camera is passed again but not applied: x stays 12, where the conversion above gave 12 -
  // 10 = 2.
  EXPECT_EQ(r.position[0], 12.0f);
}

TEST(LightRecordTest, DirectionalLightKeepsItsPositionWords) {
  SmartPtr<DirectionalLightObj> sun = MakeSmart<DirectionalLightObj>(true);
  // This position must not reach the record: position[2] below is still the 0.5 of a new record,
  // although the update ran.
  sun->SetWorldPosition(100, 100, 100);
  sun->SetDirection(1, 0, 0);
  sun->UpdateRecordWithCamera(nullptr);
  EXPECT_EQ(sun->WriteRecord().position[2], 0.5f);
  EXPECT_EQ(sun->WriteRecord().direction[0], 1.0f);
  EXPECT_EQ(sun->WriteRecord().kind, kLightDirectional);
  float out[4];
  ASSERT_TRUE(sun->GetMainDirection(out));
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[3], 1.0f);
  SmartPtr<DirectionalLightObj> other = MakeSmart<DirectionalLightObj>(false);
  EXPECT_FALSE(other->GetMainDirection(out));
  // A directional light is unbounded.
  EXPECT_LT(sun->GetBounds().minimum.x, -1e38);
  EXPECT_GT(sun->GetBounds().maximum.x, 1e38);
}

TEST(LightRecordTest, SetterEdgeValues) {
  SmartPtr<LightObj> light = MakeSmart<LightObj>(kLightPoint);
  // A zero vector cannot be scaled to unit length; it is stored as zero and not as the NaN that 0
  // / 0 would give.
  light->SetDirection(0, 0, 0);
  EXPECT_EQ(light->GetDirection()[2], 0.0f);
  light->SetDirection(3, 0, 4);
  EXPECT_FLOAT_EQ(light->GetDirection()[0], 0.6f);
  EXPECT_FLOAT_EQ(light->GetDirection()[2], 0.8f);
  light->SetConeAngle(90.0f);
  EXPECT_NEAR(light->GetConeCosine(), 0.0f, 1e-6);
  // The setter puts no lower limit on the range: the inverse becomes 1 / 0, which is infinity in
  // floating point.
  light->SetRange(0.0f);
  EXPECT_TRUE(isinf(light->GetInvRange()));
}

TEST(LightRecordTest, RecordsCrossThroughTheHandOff) {
  SmartPtr<LightObj> light = MakeSmart<LightObj>(kLightPoint);
  light->SetColor(0.25f, 0.25f, 0.25f);
  light->UpdateRecordWithCamera(nullptr);
  // Not published yet: the render side keeps the construction values.
  light->AcquireRecord(nullptr);
  EXPECT_EQ(light->RenderRecord().color[0], 1.0f);
  light->PublishRecord();
  light->AcquireRecord(nullptr);
  EXPECT_EQ(light->RenderRecord().color[0], 0.25f);
  // A later frame changes the write side only until it is published.
  light->SetColor(0.75f, 0.75f, 0.75f);
  light->UpdateRecordWithCamera(nullptr);
  // With nothing newly published, an acquire leaves the render side on the record it already had.
  light->AcquireRecord(nullptr);
  EXPECT_EQ(light->RenderRecord().color[0], 0.25f);
  light->PublishRecord();
  light->AcquireRecord(nullptr);
  EXPECT_EQ(light->RenderRecord().color[0], 0.75f);
}

TEST(LightRecordTest, BoundsAndCameraDistance) {
  Camera camera;
  camera.LookAt(Vector3f(1, 2, 3), Vector3f(1, 2, 4), Vector3f(0, 1, 0));
  camera.UpdateMatrices();
  SmartPtr<LightObj> point = LightMake(kLightPoint, 1, 5, 2, 3);
  point->SetRange(10.0f);
  point->UpdateBounds(&camera);
  EXPECT_NEAR(point->GetBounds().minimum.x, -5.0, 1e-5);
  EXPECT_NEAR(point->GetBounds().maximum.z, 13.0, 1e-5);
  // The stored distance is squared: the camera at (1, 2, 3) is 4 away from (5, 2, 3), and 4 * 4 =
  // 16.
  EXPECT_NEAR(point->GetCameraDistance(), 16.0, 1e-4);
  // A new range takes effect at the next update.
  point->SetRange(1.0f);
  point->UpdateBounds(&camera);
  EXPECT_DOUBLE_EQ(point->GetBounds().maximum.x, 6.0);
  // The base has no bounds of its own.
  SmartPtr<LightObj> bare = MakeSmart<LightObj>();
  bare->UpdateBounds(&camera);
  // An empty box is held inverted, its minimum above its maximum, so code that reads the bounds
  // has to expect that order.
  EXPECT_GT(bare->GetBounds().minimum.x, bare->GetBounds().maximum.x);
}

// --- light list and grid -------------------------------------------------------------

TEST(LightListTest, AddRemoveFindAndIds) {
  LightList list(true, nullptr);
  SmartPtr<LightObj> a = LightMake(kLightPoint, 7, 0, 0, 0);
  SmartPtr<LightObj> b = LightMake(kLightSpot, 7, 0, 0, 0);
  SmartPtr<LightObj> c = LightMake(kLightSpot, 8, 0, 0, 0);
  EXPECT_FALSE(list.Add(nullptr));
  EXPECT_TRUE(list.Add(a.Get()));
  EXPECT_FALSE(list.Add(b.Get()));  // same id: the first stays
  EXPECT_TRUE(list.Add(c.Get()));
  EXPECT_EQ(list.Size(), 2u);
  EXPECT_EQ(list.FindById(7), a.Get());
  EXPECT_EQ(list.FindById(9), nullptr);
  // kRefCountBias is the count of an object with a single holder, here the test's own pointer. The
  // list adds one for a, while the refused b gains none.
  EXPECT_EQ(a->GetRefCount(), kRefCountBias + 1);
  EXPECT_EQ(b->GetRefCount(), kRefCountBias);

  EXPECT_TRUE(list.Remove(a.Get()));
  EXPECT_EQ(a->GetState(), kLightRemoved);
  EXPECT_EQ(a->GetRefCount(), kRefCountBias);
  EXPECT_FALSE(list.Remove(a.Get()));
  EXPECT_FALSE(list.Remove(b.Get()));
  list.Clear();
  EXPECT_EQ(list.Size(), 0u);
  EXPECT_EQ(c->GetRefCount(), kRefCountBias);

  NextLightId();
  // The counter may already have been advanced elsewhere, so the check is on the step between two
  // calls and not on a fixed number.
  const int32_t id = NextLightId();
  EXPECT_EQ(NextLightId(), id + 1);
}

TEST(LightListTest, MainDirectionComesFromTheFirstMainLight) {
  LightList list(false, nullptr);
  SmartPtr<DirectionalLightObj> side = MakeSmart<DirectionalLightObj>(false);
  side->SetId(1);
  SmartPtr<DirectionalLightObj> main = MakeSmart<DirectionalLightObj>(true);
  main->SetId(2);
  main->SetDirection(0, 1, 0);
  main->UpdateRecordWithCamera(nullptr);
  float out[4] = {};
  list.Add(side.Get());
  // A directional light that is not a main light is passed over, so the list has no answer yet.
  // main is then found although it is second in the list.
  EXPECT_FALSE(list.GetMainDirection(out));
  list.Add(main.Get());
  ASSERT_TRUE(list.GetMainDirection(out));
  EXPECT_EQ(out[1], 1.0f);
}

TEST(LightGridTest, LightsFollowTheirCellAndLeaveWithTheList) {
  LightGrid grid;
  LightList list(true, &grid);
  SmartPtr<LightObj> light = LightMake(kLightPoint, 1, 100, 100, 0);
  ASSERT_TRUE(list.Add(light.Get()));
  // Cells are 5000 units wide. The key holds the column in its low 32 bits and the row in the high
  // 32, so (100, 100) is column 0, row 0 and key 0.
  const uint64_t first = LightGrid::CellKey(100, 100);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(grid.CountAt(first), 1u);
  EXPECT_EQ(light->GetRefCount(), kRefCountBias + 2);

  light->SetWorldPosition(4999, 4999, 0);  // same cell
  EXPECT_EQ(grid.CountAt(first), 1u);
  // Setting the position is enough to re-file the light; no call on the list or the grid is
  // needed. The unchanged reference count below shows that the old cell let go when the new one
  // took hold.
  light->SetWorldPosition(5000, 10000, 0);  // column 1, row 2
  const uint64_t moved = LightGrid::CellKey(5000, 10000);
  EXPECT_EQ(moved, 1u | (2ull << 32));
  EXPECT_EQ(grid.CountAt(first), 0u);
  EXPECT_EQ(grid.CountAt(moved), 1u);
  EXPECT_EQ(light->GetRefCount(), kRefCountBias + 2);

  // A removed light that moves is not filed again.
  ASSERT_TRUE(list.Remove(light.Get()));
  EXPECT_EQ(grid.CountAt(moved), 0u);
  light->SetWorldPosition(20000, 20000, 0);
  EXPECT_EQ(grid.CountAt(LightGrid::CellKey(20000, 20000)), 0u);
  EXPECT_EQ(light->GetRefCount(), kRefCountBias);

  // Coordinates west or south of the origin stay in their own half.
  EXPECT_EQ(LightGrid::CellKey(-6000, 5000) >> 32, 1u);
  // Here the negative row fills the high half, and the low half still reads column 5000 / 5000 =
  // 1. In the check before it, a sign-extended column would have overwritten the row.
  EXPECT_EQ(LightGrid::CellKey(5000, -6000) & 0xFFFFFFFFull, 1u);
}

TEST(LightGridTest, QueryCollectsActiveLightsOfTheWantedKinds) {
  LightGrid grid;
  LightList list(true, &grid);
  SmartPtr<LightObj> near_point = LightMake(kLightPoint, 1, 1000, 1000, 0);
  SmartPtr<LightObj> near_spot = LightMake(kLightSpot, 2, 6000, 1000, 0);
  SmartPtr<LightObj> hidden = LightMake(kLightPoint, 3, 1000, 2000, 0);
  hidden->SetState(kLightHidden);
  SmartPtr<LightObj> far_point = LightMake(kLightPoint, 4, 50000, 50000, 0);
  for (auto* l : {near_point.Get(), near_spot.Get(), hidden.Get(), far_point.Get()}) list.Add(l);
  // The quad spans columns 0 to 1 and row 0. far_point, in column 10 and row 10, lies outside;
  // hidden lies inside but is dropped for its state.
  const float quad[4][3] = {{0, 0, 0}, {9999, 0, 0}, {9999, 4999, 0}, {0, 4999, 0}};

  grid.ResetVisible();
  grid.Query(quad, nullptr, 64 | 128);
  EXPECT_TRUE(grid.IsChanged());  // a new cell range
  ASSERT_EQ(grid.GetCollected().size(), 2u);
  EXPECT_EQ(grid.GetCollected()[0].Get(), near_point.Get());
  EXPECT_EQ(grid.GetCollected()[1].Get(), near_spot.Get());
  EXPECT_EQ(near_point->IsVisible(), 1);
  EXPECT_EQ(near_point->GetDirty(), 0u);  // its record was updated
  // The result list holds a third reference beside those of the light list and the cell;
  // ResetVisible drops it again.
  EXPECT_EQ(near_point->GetRefCount(), kRefCountBias + 3);

  // Same range, nothing dirty: unchanged. Point lights only.
  grid.ResetVisible();
  EXPECT_EQ(near_point->GetRefCount(), kRefCountBias + 2);
  grid.Query(quad, nullptr, 64);
  // Leaving out spot lights shrinks the result from two lights to one, yet that does not count as
  // a change: the cell range is the same and no light is dirty.
  EXPECT_FALSE(grid.IsChanged());
  ASSERT_EQ(grid.GetCollected().size(), 1u);
  near_point->SetColor(1, 0, 0);
  grid.ResetVisible();
  grid.Query(quad, nullptr, 64);
  EXPECT_TRUE(grid.IsChanged());  // a dirty light
}

TEST(LightGridTest, HugeQuadVisitsOnlyFiledCellsInRowOrder) {
  LightGrid grid;
  LightList list(true, &grid);
  // The lights are added as a, b, c but come back as c, a, b, by row first and then by column. a
  // is in column 2.0e9 / 5000 = 400000 and b in row 1.5e9 / 5000 = 300000.
  SmartPtr<LightObj> a = LightMake(kLightPoint, 1, 2.0e9, 1000, 0);
  SmartPtr<LightObj> b = LightMake(kLightPoint, 2, 1000, 1.5e9, 0);
  SmartPtr<LightObj> c = LightMake(kLightPoint, 3, 7000, 1000, 0);
  for (auto* l : {a.Get(), b.Get(), c.Get()}) list.Add(l);
  const float quad[4][3] = {{0, 0, 0}, {3e38f, 0, 0}, {3e38f, 3e38f, 0}, {0, 3e38f, 0}};
  const auto start = std::chrono::steady_clock::now();
  // The rectangle around these three lights alone has more than 10^11 cells, so stepping through
  // the range cell by cell would miss the time limit below. The cost has to follow the filled
  // cells instead.
  grid.Query(quad, nullptr, 64);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(2));
  ASSERT_EQ(grid.GetCollected().size(), 3u);
  EXPECT_EQ(grid.GetCollected()[0].Get(), c.Get());  // row 0, column 1
  EXPECT_EQ(grid.GetCollected()[1].Get(), a.Get());  // row 0, column 400000
  EXPECT_EQ(grid.GetCollected()[2].Get(), b.Get());  // row 300000
  // A NaN quad is an empty-looking range, not a crash.
  const float nan = std::nanf("");
  const float bad[4][3] = {{nan, nan, 0}, {nan, nan, 0}, {nan, nan, 0}, {nan, nan, 0}};
  grid.ResetVisible();
  grid.Query(bad, nullptr, 64);
  // Which lights a NaN quad collects is left open; the call must return and report no more than
  // the three lights filed.
  EXPECT_LE(grid.GetCollected().size(), 3u);
}

// --- shadow data and the shadow block ----------------------------------------------------

TEST(ShadowDataTest, CascadeMatrixAndSplits) {
  SmartPtr<ShadowData> data = MakeSmart<ShadowData>();
  const Matrix4x4f id = Matrix4x4f::Identity();
  Matrix4x4f scale = Matrix4x4f::Identity();
  scale.m[0] = 2.0f;
  // The rectangle is given by its corners: min x, min y, max x, max y. The x scale is the width
  // 1.0 - 0.5 and the offset is the minimum, so clip x from -1 to 1 lands in 0.5 to 1.
  const float rect[4] = {0.5f, 0.0f, 1.0f, 0.5f};
  data->SetCascade(0, scale, id, id, rect, 30.0f);
  // x: 2x, then bias 0.5x + 0.5, then rect 0.5x + 0.5; depth passes as
  // the projection gives it (the casters store that same value).
  struct Case {
    Vector4f in;
    Vector3f out;
  };
  const Case cases[] = {
      {{1.0f, 1.0f, 1.0f, 1.0f}, {1.25f, 0.5f, 1.0f}},
      {{-0.5f, -1.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 0.0f}},
      {{0.0f, 0.0f, 0.25f, 1.0f}, {0.75f, 0.25f, 0.25f}},
  };
  // First row, x: 2 * 1 = 2, then 0.5 * 2 + 0.5 = 1.5, then 0.5 * 1.5 + 0.5 = 1.25.
  for (const Case& c : cases) {
    Vector4f out;
    Matrix4x4f::MultiplyVector4f(out, data->GetMatrix(0), c.in);
    EXPECT_FLOAT_EQ(out.x, c.out.x) << c.in.x;
    EXPECT_FLOAT_EQ(out.y, c.out.y) << c.in.y;
    EXPECT_FLOAT_EQ(out.z, c.out.z) << c.in.z;
  }
  // One cascade: its split fills all four.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(data->GetSplits()[i], 30.0f);

  ASSERT_TRUE(data->SetCascadeCount(2));
  data->SetCascade(0, id, id, id, rect, 10.0f);
  // Cascade 1 is the last of two, so its split is copied on to entries 2 and 3 as well.
  data->SetCascade(1, id, id, id, rect, 20.0f);
  EXPECT_EQ(data->GetSplits()[0], 10.0f);
  EXPECT_EQ(data->GetSplits()[3], 20.0f);
  ASSERT_TRUE(data->SetCascadeCount(4));
  data->SetCascade(2, id, id, id, rect, 25.0f);
  EXPECT_EQ(data->GetSplits()[2], 25.0f);
  // Cascade 2 is not the last of four, so it set its own entry alone. Entry 3 keeps the 20 filled
  // in earlier, because a new count does not reset the splits.
  EXPECT_EQ(data->GetSplits()[3], 20.0f);

  // Style data may ask for any count: only 1, 2 and 4 are taken.
  for (int32_t bad : {0, 3, 5, 8, -1}) EXPECT_FALSE(data->SetCascadeCount(bad));
  EXPECT_EQ(data->GetCascadeCount(), 4);
  data->CascadeRecord(3)[0] = 5.0;
  EXPECT_EQ(data->CascadeRecord(3)[0], 5.0);
}

TEST(ShadowDataDeathTest, CascadeIndexAboveThreeStops) {
  SmartPtr<ShadowData> data = MakeSmart<ShadowData>();
  const Matrix4x4f id = Matrix4x4f::Identity();
  const float rect[4] = {0, 0, 1, 1};
  // EXPECT_DEATH runs the statement in a child process and looks for the word in its error output,
  // so the stop does not end the test run.
  EXPECT_DEATH(data->SetCascade(4, id, id, id, rect, 1.0f), "cascade");
  EXPECT_DEATH(data->CascadeRecord(4), "cascade");
}

TEST(ShadowBlockTest, MainLightFillsTheShadowBlockFromItsData) {
  SmartPtr<DirectionalLightObj> sun = MakeSmart<DirectionalLightObj>(true);
  // Without shadow data only the split distances are written (zeros).
  for (int slot = 0; slot < 3; ++slot) {
    sun->PublishRecord();  // walks the slots; fill a marker into each write side
    sun->WriteShadowBlock().light_clamp[0] = 9.0f;
    sun->WriteShadowBlock().shadow_split_offsets[0] = 9.0f;
  }
  // This publish writes the split distances over the marker in its slot and leaves light_clamp
  // alone, so the 9 still shows there.
  sun->PublishRecord();
  sun->AcquireRecord(nullptr);
  EXPECT_EQ(sun->RenderShadowBlock().shadow_split_offsets[0], 0.0f);
  EXPECT_EQ(sun->RenderShadowBlock().light_clamp[0], 9.0f);

  ShadowData* data = sun->GetOrCreateShadowData(0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(sun->GetOrCreateShadowData(0), data);
  data->SetMapSize(1024.0f, 512.0f);
  ASSERT_TRUE(data->SetCascadeCount(2));
  Matrix4x4f m = Matrix4x4f::Identity();
  const float rect[4] = {0, 0, 1, 1};
  // The full rectangle gives scale 1, so shadow_matrix[1][0] below is the bias factor 0.5 alone.
  // These settings reach the block at the next publish, not before.
  data->SetCascade(1, m, m, m, rect, 42.0f);
  sun->SetShadowColor(0.1f, 0.2f, 0.3f);
  sun->SetShadowType(1);
  sun->PublishRecord();
  sun->AcquireRecord(nullptr);
  const DirectLightShadowBlock& b = sun->RenderShadowBlock();
  // The whole atlas is the valid area (a zero area leaves every pixel lit).
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b.light_clamp[i], kLightShadowValidArea[i]) << i;
  EXPECT_EQ(b.light_clamp[2], 1.0f);
  EXPECT_EQ(b.light_clamp[3], 1.0f);
  EXPECT_FLOAT_EQ(b.shadow_color_contact[2], 0.3f);
  EXPECT_EQ(b.shadow_color_contact[3], 0.0f);
  EXPECT_EQ(b.shadow_split_offsets[1], 42.0f);
  EXPECT_FLOAT_EQ(b.directional_shadow_pixel_size[0], 1.0f / 1024.0f);
  EXPECT_FLOAT_EQ(b.directional_shadow_pixel_size[1], 1.0f / 512.0f);
  EXPECT_EQ(b.pcss_param[0], 1.0f);
  EXPECT_EQ(b.pssm_count, 2);
  EXPECT_EQ(b.use_pssm_blend, 1);
  EXPECT_FLOAT_EQ(b.shadow_matrix[1][0], 0.5f);
  sun->ReleaseShadowData();
  EXPECT_EQ(sun->GetShadowData(), nullptr);
}

}  // namespace
}  // namespace vitrel
