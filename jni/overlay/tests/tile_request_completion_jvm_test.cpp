// "finishTileReqTask" over Java task handles: raw and bitmap tiles, the
// status, the terrain overlay's fixed id, and the registry of requests in
// flight that makes unknown, late and repeated finishes harmless.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_tile_data.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/engine/library_load.h"
#include "jni/network/java_tile_provider.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/overlay/tests/overlay_jvm_fixtures.h"

namespace orvo_jni {
namespace {

using namespace overlay_fixtures;

// Keeps every result it gets.
class RecordingRequest : public TileRequestCallback {
 public:
  // Both vectors grow together, so successes[i] belongs to results[i]. The stored copy also holds
  // the shared pointer to the tile data, which lets a test inspect the data after the finish call
  // has returned.
  void OnTileResult(const TileResult& result, bool success) override {
    results.push_back(result);
    successes.push_back(success);
  }
  std::vector<TileResult> results;
  std::vector<bool> successes;
};

// File() puts a request into TileRequestsInFlight() and returns its id, Handle() writes that id
// into a Java task handle together with a tile, and Finish() sends the handle through the layer's
// GetProperty. The layer takes the request with that id out of the registry and calls
// OnTileResult, so a test reads the outcome from its RecordingRequest.
class TileRequestCompletionJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    ASSERT_EQ(0, env_->PushLocalFrame(256));
    peer_ = std::make_unique<NativeGlOverlayLayer>(1, &container_, nullptr);
  }
  void TearDown() override {
    // The layer goes first, while the local frame and the base fixture are still in place and the
    // container it points to still exists.
    peer_.reset();
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }
  // A handle of `task` with a tile of the given make.
  jobject Handle(int64_t task, int32_t status, bool isBitmap, jobject descriptor, const std::vector<jbyte>* bytes) {
    jobject tile = NewObjectOf(env_, "com/orvo/api/maps/model/Tile");
    // Width and height differ, so swapping them would show. They belong to the tile and are
    // independent of the size of any bitmap in the descriptor.
    env_->SetIntField(tile, FieldOf(env_, tile, "width", "I"), 256);
    env_->SetIntField(tile, FieldOf(env_, tile, "height", "I"), 128);
    env_->SetBooleanField(tile, FieldOf(env_, tile, "isBitmap", "Z"), isBitmap ? JNI_TRUE : JNI_FALSE);
    SetObjectField(env_, tile, "bitmapDescriptor", "Lcom/orvo/api/maps/model/BitmapDescriptor;", descriptor);
    // With null the data field is left unset, while an empty vector stores an array of length 0;
    // the table below tests the two separately.
    if (bytes != nullptr) {
      jbyteArray array = env_->NewByteArray(static_cast<jsize>(bytes->size()));
      env_->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes->size()), bytes->data());
      SetObjectField(env_, tile, "data", "[B", array);
    }
    jobject handle = NewObjectOf(env_, "com/tessarin/base/qx/tarn/bean/TileReqTaskHandle");
    // This field carries the registry id, which is what links the Java handle to the waiting
    // native request.
    env_->SetLongField(handle, FieldOf(env_, handle, "nativeObj", "J"), task);
    env_->SetIntField(handle, FieldOf(env_, handle, "status", "I"), status);
    SetObjectField(env_, handle, "tile", "Lcom/orvo/api/maps/model/Tile;", tile);
    return handle;
  }
  // The task is finished through the general GetProperty call: the second string selects the
  // action, and the parameter is expected to be an array holding one handle.
  jobject Finish(const char* id, jobject parameter) {
    jobject idRef = env_->NewStringUTF(id);
    jobject nameRef = env_->NewStringUTF("finishTileReqTask");
    return peer_->GetProperty(&idRef, &nameRef, &parameter);
  }
  // An empty vector gives an array of length 0 and a null entry stays a null element, so malformed
  // parameters can be built here as well.
  jobjectArray Array(std::vector<jobject> elements) {
    jobjectArray array =
        env_->NewObjectArray(static_cast<jsize>(elements.size()), env_->FindClass("java/lang/Object"), nullptr);
    for (size_t i = 0; i < elements.size(); ++i) env_->SetObjectArrayElement(array, static_cast<jsize>(i), elements[i]);
    return array;
  }
  // The owner is what ties a request to an overlay for later withdrawal; without one, a request
  // ends by being finished or taken.
  int64_t File(const std::shared_ptr<RecordingRequest>& request, const void* owner = nullptr) {
    return TileRequestsInFlight().Add(request, owner);
  }

  // Declared before peer_, which gets its address, so the container is destroyed after the layer.
  GLOverlayContainer container_{nullptr, nullptr};
  std::unique_ptr<NativeGlOverlayLayer> peer_;
};

TEST_F(TileRequestCompletionJvmTest, TheTileReachesTheWaitingRequestOnce) {
  const std::vector<jbyte> none;
  const std::vector<jbyte> three = {1, 2, 3};
  struct Case {
    const char* what;
    int32_t status;
    bool isBitmap;
    const char* bitmap;  // config of the descriptor's bitmap; "" a descriptor without one; null none
    const std::vector<jbyte>* bytes;
    bool success;
    bool data;
    int32_t rawLength;  // -1: bitmap data
  };
  // Status 0 is reported as a failure, 1 and 2 as success. Success and data are independent: a
  // failed tile still delivers its three bytes, and a bitmap that can't be used arrives as a
  // success without data. Raw tiles with null bytes count as having data, with length 0.
  const Case cases[] = {
      {"no raw bytes", 1, false, nullptr, &none, true, true, 0},
      {"null raw bytes", 1, false, nullptr, nullptr, true, true, 0},
      {"three raw bytes", 2, false, nullptr, &three, true, true, 3},
      {"failed with bytes", 0, false, nullptr, &three, false, true, 3},
      {"bitmap without descriptor", 1, true, nullptr, nullptr, true, false, -1},
      {"descriptor without bitmap", 1, true, "", nullptr, true, false, -1},
      {"bitmap of another format", 1, true, "ALPHA_8", nullptr, true, false, -1},
      {"RGBA bitmap", 1, true, "ARGB_8888", nullptr, true, true, -1},
  };
  for (const Case& c : cases) {
    auto request = std::make_shared<RecordingRequest>();
    // Each row files its own request, because the first finish uses the id up.
    const int64_t task = File(request);
    jobject descriptor = nullptr;
    if (c.bitmap != nullptr)
      descriptor = NewDescriptor(env_, *c.bitmap != '\0' ? NewBitmap(env_, 4, 2, c.bitmap) : nullptr);
    jobject handle = Handle(task, c.status, c.isBitmap, descriptor, c.bytes);
    EXPECT_EQ(nullptr, Finish("tiles", Array({handle}))) << c.what;
    // A second finish of the same task finds nothing.
    Finish("tiles", Array({handle}));
    // Two finishes were sent, so a count of 1 proves that the second was ignored; it also guards
    // the access to element 0.
    ASSERT_EQ(1u, request->results.size()) << c.what;
    const TileResult& result = request->results[0];
    EXPECT_EQ(c.success, request->successes[0]) << c.what;
    EXPECT_EQ(256, result.width) << c.what;
    EXPECT_EQ(128, result.height) << c.what;
    EXPECT_EQ(c.data, result.data != nullptr && result.data->HasData()) << c.what;
    EXPECT_EQ(kTileDataFirstTag, result.data != nullptr ? result.data->firstTag : kTileDataFirstTag);
    if (c.rawLength >= 0) {
      // The cast checks the concrete type as well: raw tiles must arrive as RawTileData and not
      // just as something with data.
      auto raw = std::dynamic_pointer_cast<RawTileData>(result.data);
      ASSERT_NE(nullptr, raw) << c.what;
      EXPECT_EQ(c.rawLength, raw->Length()) << c.what;
      if (c.rawLength == 3) {
        EXPECT_EQ(3, raw->Buffer()[2]);
      }
    } else if (c.data) {
      auto bitmap = std::dynamic_pointer_cast<BitmapTileData>(result.data);
      ASSERT_NE(nullptr, bitmap) << c.what;
      // 4 is the width of the bitmap itself, not the 256 that the tile declares.
      EXPECT_EQ(4.0, bitmap->Image()->width);
    }
  }
}

TEST_F(TileRequestCompletionJvmTest, MalformedFinishesAndUnknownIdsCompleteNothing) {
  auto request = std::make_shared<RecordingRequest>();
  const int64_t task = File(request);
  const std::vector<jbyte> bytes = {9};
  // Carries the id of a request that is really waiting, so each refusal below is due to the shape
  // of the call and not to a bad id.
  jobject handle = Handle(task, 1, false, nullptr, &bytes);
  // No array, an empty one, two elements, a null element, another object,
  // the terrain overlay's id while the layer has no terrain overlay, and
  // ids nobody filed.
  Finish("tiles", nullptr);
  Finish("tiles", Array({}));
  Finish("tiles", Array({handle, handle}));
  Finish("tiles", Array({nullptr}));
  Finish("tiles", Array({env_->NewStringUTF("handle")}));
  Finish("TerrainTileOverlay", Array({handle}));
  // Here the shape is right and the id is wrong: zero, a number far above those handed out, and a
  // negative one.
  for (int64_t made : {int64_t{0}, task + 1000000, int64_t{-1}})
    Finish("tiles", Array({Handle(made, 1, false, nullptr, &bytes)}));
  EXPECT_TRUE(request->results.empty());
  // Take also removes the request, which is why the same recorder has to be filed again below
  // under a new id.
  EXPECT_NE(nullptr, TileRequestsInFlight().Take(task));  // still waiting

  // With a terrain overlay of that id the finish goes through.
  peer_->CreateOverlayOfType("TerrainTileOverlay", "TerrainTileOverlayOptions", nullptr);
  ASSERT_NE(nullptr, peer_->FindOverlay("TerrainTileOverlay"));
  const int64_t again = File(request);
  Finish("TerrainTileOverlay", Array({Handle(again, 1, false, nullptr, &bytes)}));
  EXPECT_EQ(1u, request->results.size());
}

// Requests are withdrawn by owner: two are filed for the overlay and one for an unrelated address,
// and removing the overlay must drop just the two.
TEST_F(TileRequestCompletionJvmTest, RemovingATileOverlayWithdrawsItsRequests) {
  peer_->CreateOverlayOfType("t", "TileOverlayOptions", nullptr);
  GLOverlay* tiles = peer_->FindOverlay("t");
  ASSERT_NE(nullptr, tiles);
  auto mine = std::make_shared<RecordingRequest>();
  auto other = std::make_shared<RecordingRequest>();
  const int64_t first = File(mine, tiles);
  const int64_t second = File(mine, tiles);
  // Only the address of this variable matters, as an owner that differs from the overlay.
  int someoneElse = 0;
  const int64_t third = File(other, &someoneElse);
  // Compared as a difference, because the registry lies outside the fixture and may still hold
  // requests that earlier tests filed.
  const size_t before = TileRequestsInFlight().size();
  peer_->RemoveOverlay("t");
  EXPECT_EQ(before - 2, TileRequestsInFlight().size());
  // Java finishes late: the withdrawn requests get nothing, the other its
  // tile.
  const std::vector<jbyte> bytes = {7};
  // The overlay "t" is gone by now, yet the third task still completes: for an ordinary id the
  // task number decides, unlike the terrain id, which needs its overlay to exist.
  for (int64_t task : {first, second, third}) Finish("t", Array({Handle(task, 1, false, nullptr, &bytes)}));
  EXPECT_TRUE(mine->results.empty());
  EXPECT_EQ(1u, other->results.size());
  // Ids are never handed out twice.
  EXPECT_GT(File(other), third);
  // Without a request nothing is filed, and the caller gets 0, an id that a finish matches to no
  // request.
  EXPECT_EQ(0, TileRequestsInFlight().Add(nullptr, nullptr));
}

}  // namespace
}  // namespace orvo_jni
