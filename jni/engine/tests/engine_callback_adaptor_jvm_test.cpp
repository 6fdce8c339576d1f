// The engine callback adaptor and the Java tile provider against a
// recording Java map engine (com.tessarin.base.hostkit.RecordingMapEngine)
// and tile provider.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/resource_request.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/engine/engine_callback_adaptor.h"
#include "jni/engine/library_load.h"
#include "jni/engine/resource_inflate.h"
#include "jni/engine/resource_natives.h"
#include "jni/network/java_tile_provider.h"
#include "jni/overlay/tests/overlay_jvm_fixtures.h"
#include "jni/values/java_ref_holders.h"

namespace {

constexpr char kRecordingEngine[] = "com/tessarin/base/hostkit/RecordingMapEngine";
constexpr char kRecordingProvider[] = "com/tessarin/base/hostkit/RecordingTileProvider";

// Gives each test a new recording engine and an adaptor connected to it. The tests set fields on
// the Java object to choose its answers, call the adaptor, and then compare the calls the object
// noted.
class AdaptorJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    // Can run for every test without an unload in between, because loadRuntime releases the
    // earlier caches before it fills them.
    ASSERT_EQ(orvo_jni::loadRuntime(vm_), orvo_jni::kJniVersion);
    engine_ = NewObject(kRecordingEngine);
    ASSERT_NE(nullptr, engine_);
    adaptor_ = std::make_unique<orvo_jni::OrvoEngineCallbackAdaptor>(nullptr);
    adaptor_->setJavaCallback(env_, engine_);
  }
  void TearDown() override {
    // The adaptor is null here when a test moved it out to destroy it itself. Otherwise the Java
    // object is dropped first and the adaptor deleted after, the order a map's teardown uses too.
    if (adaptor_ != nullptr) adaptor_->clearJavaCallback(env_);
    adaptor_.reset();
    if (engine_ != nullptr) env_->DeleteGlobalRef(engine_);
    JvmTest::TearDown();
  }

  // A global reference to a new object of `classPath` (no-argument
  // constructor).
  jobject NewObject(const char* classPath) {
    jclass cls = env_->FindClass(classPath);
    // On an unknown class the Java exception stays pending; SetUp stops at the null result.
    if (cls == nullptr) return nullptr;
    jobject local = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "()V"));
    // The global reference outlives the local one and works on other threads, which the destroy
    // test needs. The caller has to delete it.
    jobject global = env_->NewGlobalRef(local);
    env_->DeleteLocalRef(local);
    env_->DeleteLocalRef(cls);
    return global;
  }

  jfieldID Field(jobject object, const char* name, const char* signature) {
    jclass cls = env_->GetObjectClass(object);
    // Looked up on the object's runtime class, so one helper serves the engine, the provider and
    // the beans. The id stays valid after the class reference is deleted because the object keeps
    // its class loaded.
    jfieldID id = env_->GetFieldID(cls, name, signature);
    env_->DeleteLocalRef(cls);
    return id;
  }

  void SetBytes(const char* field, const std::vector<uint8_t>* bytes) {
    jbyteArray array = nullptr;
    // A null pointer stores a Java null, meaning no answer; an empty vector would store an array
    // of length 0, which is a different case.
    if (bytes != nullptr) {
      array = env_->NewByteArray(static_cast<jsize>(bytes->size()));
      env_->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes->size()),
                               reinterpret_cast<const jbyte*>(bytes->data()));
    }
    env_->SetObjectField(engine_, Field(engine_, field, "[B"), array);
    if (array != nullptr) env_->DeleteLocalRef(array);
  }

  std::vector<uint8_t> GetBytes(jobject object, const char* field) {
    auto array = static_cast<jbyteArray>(env_->GetObjectField(object, Field(object, field, "[B")));
    std::vector<uint8_t> bytes;
    if (array == nullptr) {
      // Keeps a null array apart from an empty one, which gives an empty vector.
      bytes.push_back(0xEE);  // marks a null array
      return bytes;
    }
    bytes.resize(static_cast<size_t>(env_->GetArrayLength(array)));
    env_->GetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<jbyte*>(bytes.data()));
    env_->DeleteLocalRef(array);
    return bytes;
  }

  void SetObject(jobject target, const char* field, const char* signature, jobject value) {
    env_->SetObjectField(target, Field(target, field, signature), value);
  }

  std::string StringField(jobject object, const char* field) {
    auto text = static_cast<jstring>(env_->GetObjectField(object, Field(object, field, "Ljava/lang/String;")));
    // The marker lets a test tell a null string from an empty one, as the check of extendInfo
    // does.
    std::string out = text == nullptr ? "<null>" : orvo_jni::javaStringText(env_, text);
    if (text != nullptr) env_->DeleteLocalRef(text);
    return out;
  }

  // The calls the object noted since the last time, and forgets them.
  std::vector<std::string> TakeCalls(jobject recorder) {
    jclass cls = env_->GetObjectClass(recorder);
    auto array = static_cast<jobjectArray>(
        env_->CallObjectMethod(recorder, env_->GetMethodID(cls, "takeCalls", "()[Ljava/lang/String;")));
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(cls);
    std::vector<std::string> calls;
    for (jsize i = 0; array != nullptr && i < env_->GetArrayLength(array); ++i) {
      auto text = static_cast<jstring>(env_->GetObjectArrayElement(array, i));
      calls.push_back(orvo_jni::javaStringText(env_, text));
      // Released on each pass, so a long record does not fill the local reference table.
      env_->DeleteLocalRef(text);
    }
    if (array != nullptr) env_->DeleteLocalRef(array);
    return calls;
  }

  jobject engine_ = nullptr;
  std::unique_ptr<orvo_jni::OrvoEngineCallbackAdaptor> adaptor_;
};

std::vector<uint8_t> Compressed(const std::vector<uint8_t>& plain, int windowBits) {
  z_stream stream{};
  // The window bits choose the wrapper: 15 writes a zlib stream, 31 (15 + 16) a gzip stream.
  deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst case, so a single deflate with Z_FINISH can complete; total_out
  // then trims the vector to what was written.
  std::vector<uint8_t> out(deflateBound(&stream, plain.size()) + 32);
  stream.next_in = const_cast<Bytef*>(plain.data());
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST_F(AdaptorJvmTest, GlyphBitmapsAndWidths) {
  const uint16_t chars[] = {0x4e2d, 0x41, 0x42};
  // The 7 is a marker: if it is still there after the failed call, the output was not touched.
  std::vector<uint8_t> out = {7};
  // No answer: false and the output untouched.
  EXPECT_FALSE(adaptor_->requireCharBitmap(3, chars, 1, 24, &out));
  EXPECT_EQ(std::vector<uint8_t>({7}), out);
  const std::vector<uint8_t> raster = {1, 2, 3, 4};
  SetBytes("charBitmap", &raster);
  EXPECT_TRUE(adaptor_->requireCharBitmap(3, chars, 1, 24, &out));
  EXPECT_EQ(raster, out);
  // 0x4e2d arrives as 20013. There are two entries because the unanswered request reached Java as
  // well.
  EXPECT_EQ(std::vector<std::string>({"requireCharBitmap 3 20013 24", "requireCharBitmap 3 20013 24"}),
            TakeCalls(engine_));

  const std::vector<uint8_t> two = {5, 6};
  const std::vector<uint8_t> four = {1, 2, 3, 4};
  // The answer may be shorter than the three characters, and the rest is then filled up: {5, 6}
  // becomes {5, 6, 24}. A longer answer is dropped as a whole, so its first three values do not
  // appear.
  const struct {
    const std::vector<uint8_t>* answer;
    std::vector<uint8_t> widths;
  } cases[] = {
      {nullptr, {24, 24, 24}},  // no widths: the default for every character
      {&two, {5, 6, 24}},
      {&four, {24, 24, 24}},  // more widths than characters say nothing
  };
  for (const auto& c : cases) {
    SetBytes("charsWidths", c.answer);
    std::vector<uint8_t> widths;
    // The last number passed is 18 while the missing widths come back as 24, so echoing the
    // argument could not pass.
    EXPECT_TRUE(adaptor_->requireCharsWidths(3, chars, 3, 18, &widths));
    EXPECT_EQ(c.widths, widths);
  }
  // One call for each case: the defaults stand in for Java's answer, not for the question.
  EXPECT_EQ(3u, TakeCalls(engine_).size());
  // Java received the characters as ints.
  auto array = static_cast<jintArray>(env_->GetObjectField(engine_, Field(engine_, "lastCharacters", "[I")));
  ASSERT_NE(nullptr, array);
  jint received[3] = {};
  env_->GetIntArrayRegion(array, 0, 3, received);
  env_->DeleteLocalRef(array);
  EXPECT_EQ(0x4e2d, received[0]);
  EXPECT_EQ(0x42, received[2]);
}

TEST_F(AdaptorJvmTest, MapResourcesAreServedForVariantZeroAndANameOnly) {
  const std::vector<uint8_t> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  SetBytes("mapResource", &ten);
  // Only the first case has both variant 0 and a name with text in it; each of the others breaks
  // one condition.
  const struct {
    int32_t variant;
    const char* name;
    bool served;
  } cases[] = {{0, "style/day.json", true}, {1, "style/day.json", false}, {0, "", false}, {0, nullptr, false}};
  for (const auto& c : cases) {
    MapResourceRequest request;
    request.variant = c.variant;
    request.name = c.name;
    // A refused request has to leave this marker byte alone, while a served one replaces it.
    std::vector<uint8_t> out = {0xAA};
    EXPECT_EQ(c.served, adaptor_->requireMapResource(4, request, &out)) << c.variant;
    EXPECT_EQ(c.served ? ten : std::vector<uint8_t>({0xAA}), out);
    // A refused request must not reach Java at all, although the engine has an answer ready.
    EXPECT_EQ(c.served ? 1u : 0u, TakeCalls(engine_).size()) << c.variant;
  }
  // A Java exception is cleared and gives no resource.
  env_->SetBooleanField(engine_, Field(engine_, "throwOnResource", "Z"), JNI_TRUE);
  MapResourceRequest request;
  request.name = "style/day.json";
  std::vector<uint8_t> out;
  EXPECT_FALSE(adaptor_->requireMapResource(4, request, &out));
  EXPECT_FALSE(env_->ExceptionCheck());
  // Starts at -1 so that the 0 expected below proves that the failing call wrote the length.
  int32_t length = -1;
  EXPECT_EQ(nullptr, adaptor_->requireMapResourceSync(4, "style/day.json", &length));
  EXPECT_EQ(0, length);
  EXPECT_FALSE(env_->ExceptionCheck());
}

TEST_F(AdaptorJvmTest, SynchronousResourcesAreInflatedWithinTheLimit) {
  // Text that repeats every 7 bytes shrinks to a small part of its 5000 bytes. inflateResource
  // starts with one and a half times the compressed length, so it has to grow its buffer, here in
  // steps of 1024.
  std::vector<uint8_t> plain(5000);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>('a' + i % 7);
  const std::vector<uint8_t> gzip = Compressed(plain, 31);
  const std::vector<uint8_t> zlib = Compressed(plain, 15);
  const std::vector<uint8_t> text = {'{', '}'};
  // The limit is inclusive: 4999 is one byte short of the plain text and leaves the gzip bytes as
  // they came, while 5000 is just enough. Bytes that are no stream also come back unchanged, so a
  // failed inflation is not a failed request.
  const struct {
    const std::vector<uint8_t>* answer;
    size_t limit;
    const std::vector<uint8_t>* expected;
  } cases[] = {
      {&gzip, orvo_jni::kDefaultInflateLimit, &plain},
      {&zlib, orvo_jni::kDefaultInflateLimit, &plain},
      {&text, orvo_jni::kDefaultInflateLimit, &text},  // not a stream: as fetched
      {&gzip, 4999, &gzip},                            // past the limit: the compressed bytes
      {&zlib, 5000, &plain},
  };
  for (const auto& c : cases) {
    SetBytes("mapResource", c.answer);
    const size_t before = orvo_jni::setResourceInflateLimit(c.limit);
    int32_t length = -1;
    uint8_t* bytes = adaptor_->requireMapResourceSync(9, "tiles/terrain.bin", &length);
    // The limit belongs to the whole process. It is put back before the first assertion, so a
    // failure below cannot carry it into another test.
    orvo_jni::setResourceInflateLimit(before);
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(*c.expected, std::vector<uint8_t>(bytes, bytes + length)) << c.limit;
    // The buffer belongs to the caller and is released with free, not delete.
    free(bytes);
  }
  SetBytes("mapResource", nullptr);
  int32_t length = -1;
  EXPECT_EQ(nullptr, adaptor_->requireMapResourceSync(9, "tiles/terrain.bin", &length));
  EXPECT_EQ(0, length);
  EXPECT_EQ(nullptr, adaptor_->requireMapResourceSync(9, nullptr, &length));
  // Five cases and the null answer make six calls; the request with a null name stopped before
  // Java.
  EXPECT_EQ(std::vector<std::string>(6, "requireMapResource 9 tiles/terrain.bin"), TakeCalls(engine_));
}

TEST_F(AdaptorJvmTest, IndoorActivityGoesAsBytesForBuildingsOnly) {
  IndoorActivityInfo info;
  // One character of three UTF-8 bytes, a hundred times: longer than the 255 that one length byte
  // can express, so the name has to be cut.
  for (int i = 0; i < 100; ++i) info.floorName += "\xe4\xb8\xad";  // 300 bytes
  info.floorIndexes = {1};
  IndoorActivityEvent event;
  event.kind = 1;
  event.info = &info;
  // The info is valid here and only the kind is wrong, so the empty record below is due to the
  // kind alone.
  adaptor_->OnIndoorBuildingActivity(5, event);
  EXPECT_TRUE(TakeCalls(engine_).empty());
  event.kind = kIndoorActivityBuilding;
  // A building event without info still goes to Java, which notes it with a 0.
  event.info = nullptr;
  adaptor_->OnIndoorBuildingActivity(5, event);
  EXPECT_EQ(std::vector<std::string>({"OnIndoorBuildingActivity 5 0"}), TakeCalls(engine_));
  event.info = &info;
  adaptor_->OnIndoorBuildingActivity(5, event);
  EXPECT_EQ(1u, TakeCalls(engine_).size());
  const std::vector<uint8_t> bytes = GetBytes(engine_, "lastIndoor");
  EXPECT_EQ(orvo_jni::serializeIndoorActivity(info), bytes);
  ASSERT_GT(bytes.size(), 3u + 255u);
  // Index 2 holds the length of the name and the text starts at index 3, so it ends before 3 + 255
  // = 258. As 85 × 3 is 255, the cut falls between two characters.
  EXPECT_EQ(255, bytes[2]);  // the floor name, cut to 85 whole characters
  EXPECT_EQ(info.floorName.substr(0, 255), std::string(bytes.begin() + 3, bytes.begin() + 258));
}

TEST_F(AdaptorJvmTest, TapsSendTheFirstPoiOrThePoint) {
  // Three entries, of which only the first may arrive; the other two have names just so that a
  // wrong choice would show in the record.
  std::vector<ClickedPoiInfo> pois(3);
  // The accented letter takes two bytes in UTF-8 and checks that text beyond ASCII survives the
  // way to Java and back.
  pois[0].name = "Caf\xc3\xa9";
  pois[0].poiid = "B000A";
  pois[0].screenX = 12.5f;
  pois[0].screenY = -3.0f;
  pois[0].longitude = 116.25;
  pois[0].latitude = 39.5;
  pois[0].iconXMin = -4;
  pois[0].iconXMax = 40;
  pois[0].iconYMin = -8;
  pois[0].iconYMax = 80;
  pois[0].mainKey = 7;
  pois[0].subKey = -9;
  pois[0].poiType = 3;
  pois[0].subType = 4;
  pois[0].isFocus = 1;
  pois[0].timestamp = 123456;
  pois[1].name = "second";
  pois[2].name = "third";
  // An empty list makes no call: the record below starts with the tap that follows.
  adaptor_->onMapPOIClick(1, {});
  adaptor_->onMapPOIClick(1, pois);
  adaptor_->onMapBlandClick(1, 1.5, -2.0);
  EXPECT_EQ(std::vector<std::string>({"onMapPOIClick Caf\xc3\xa9", "onMapBlandClick 1.5 -2.0"}), TakeCalls(engine_));
  jobject poi = env_->GetObjectField(engine_, Field(engine_, "lastPoi", "Lcom/tessarin/base/qx/tarn/MapPoi;"));
  ASSERT_NE(nullptr, poi);
  EXPECT_EQ("B000A", StringField(poi, "poiid"));
  EXPECT_EQ("", StringField(poi, "extendInfo"));  // an empty text, not null
  // The Java fields are longs. The negative values check that the sign is kept, and the differing
  // numbers would expose two fields that were swapped.
  const struct {
    const char* field;
    jlong value;
  } longs[] = {{"iconXMin", -4}, {"iconXMax", 40}, {"iconYMin", -8}, {"iconYMax", 80},     {"mainKey", 7},
               {"subKey", -9},   {"poiType", 3},   {"subType", 4},   {"timestamp", 123456}};
  for (const auto& l : longs) EXPECT_EQ(l.value, env_->GetLongField(poi, Field(poi, l.field, "J"))) << l.field;
  EXPECT_EQ(JNI_TRUE, env_->GetBooleanField(poi, Field(poi, "isFocus", "Z")));
  EXPECT_FLOAT_EQ(12.5f, env_->GetFloatField(poi, Field(poi, "screenX", "F")));
  EXPECT_DOUBLE_EQ(116.25, env_->GetDoubleField(poi, Field(poi, "longitude", "D")));
  EXPECT_DOUBLE_EQ(39.5, env_->GetDoubleField(poi, Field(poi, "latitude", "D")));
  // Never set above, so it has to arrive as zero.
  EXPECT_DOUBLE_EQ(0.0, env_->GetDoubleField(poi, Field(poi, "z", "D")));
  env_->DeleteLocalRef(poi);
}

// Notes how the engine's side of a resource request ended.
class ResourceEnd : public zrc::MapResourceLoaderCallBack {
 public:
  void OnSuccess(int requestId, orvo_app::ResourceItem&) override {
    ends.push_back("success " + std::to_string(requestId));
  }
  void OnFailed(int requestId, const char*) override { ends.push_back("failed " + std::to_string(requestId)); }
  void OnCancel(int requestId) override { ends.push_back("cancel " + std::to_string(requestId)); }
  // Kept in order of arrival with the request's id, so a second end of the same request would show
  // as an extra entry.
  std::vector<std::string> ends;
};

TEST_F(AdaptorJvmTest, AppResourceRequestsReachJavaWithTheirCallbackId) {
  std::shared_ptr<orvo_app::IResourceRequestListener> listener = adaptor_->getResourceListener();
  ASSERT_NE(nullptr, listener);
  ResourceEnd end;
  orvo_app::ResourceCallbackPeer peer;
  // A plain pointer to the local above, which therefore has to outlive every answer given through
  // the peer.
  peer.callback = &end;
  peer.requestId = 31;
  orvo_app::MapResourceRequestRecord record;
  record.uri = "https://example.invalid/icon.png";
  record.resourceType = 1;
  record.width = 64;
  record.height = 32;
  // The registry is shared by the whole process, so the test compares with the size before the
  // request instead of expecting zero.
  const size_t waiting = orvo_jni::resourceCallbackRegistry().size();
  listener->requireMapResource(record, peer);
  EXPECT_EQ(std::vector<std::string>({"onOrvoAppResourceRequest https://example.invalid/icon.png"}),
            TakeCalls(engine_));
  jobject request = env_->GetObjectField(
      engine_, Field(engine_, "lastAppRequest", "Lcom/tessarin/base/qx/tarn/OrvoAppRequestParam;"));
  ASSERT_NE(nullptr, request);
  // The id travels in the request itself; it is what the Java side passes back to the natives of
  // ResourceCallback.
  const jlong id = env_->GetLongField(request, Field(request, "contextId", "J"));
  EXPECT_EQ(1, env_->GetIntField(request, Field(request, "resourceType", "I")));
  EXPECT_EQ(64, env_->GetIntField(request, Field(request, "expectWidth", "I")));
  EXPECT_EQ(32, env_->GetIntField(request, Field(request, "expectHeight", "I")));
  env_->DeleteLocalRef(request);
  // Java holds the request's id until it answers; the answer ends it once.
  std::shared_ptr<orvo_app::ResourceCallbackPeer> held = orvo_jni::resourceCallbackRegistry().remove(id);
  // Removing the id is the first thing those natives do, so the test takes the peer the same way
  // and then ends it by hand.
  ASSERT_NE(nullptr, held);
  held->onHostCancel();
  EXPECT_EQ(std::vector<std::string>({"cancel 31"}), end.ends);

  // Once the map lost its Java object, a request ends at once, as failed.
  adaptor_->clearJavaCallback(env_);
  // The listener is still held here and stays usable after the clear. With no Java object to ask,
  // it has to end the request itself, or the engine would wait for an answer that cannot come.
  listener->requireMapResource(record, peer);
  EXPECT_EQ(std::vector<std::string>({"cancel 31", "failed 31"}), end.ends);
  // Back at the first size: the cancelled request was removed above and the failed one left
  // nothing behind.
  EXPECT_EQ(waiting, orvo_jni::resourceCallbackRegistry().size());
  EXPECT_TRUE(TakeCalls(engine_).empty());
}

TEST_F(AdaptorJvmTest, TileSourcesAndStorageSettings) {
  // With no provider set on the engine, single results are null and the list form is empty.
  EXPECT_EQ(nullptr, adaptor_->terrainTileProvider());
  EXPECT_EQ(nullptr, adaptor_->tileSources());
  EXPECT_EQ(nullptr, adaptor_->getTerrainTileProvider());
  EXPECT_TRUE(adaptor_->getTileProviderList().empty());
  jobject provider = NewObject(kRecordingProvider);
  SetObject(engine_, "tileProvider", "Lcom/tessarin/base/qx/tarn/bean/TileProviderInner;", provider);
  // An empty source list gives none.
  EXPECT_EQ(nullptr, adaptor_->tileSources());

  jobject list = env_->GetObjectField(provider, Field(provider, "mTileSource", "Ljava/util/List;"));
  jclass listClass = env_->GetObjectClass(list);
  jmethodID add = env_->GetMethodID(listClass, "add", "(Ljava/lang/Object;)Z");
  // The first source lies outside the zoom range on both sides and is brought into it, 1 to 3 and
  // 25 to 20. The second, 5 to 14, lies inside and stays as it is. The two also differ in their
  // cache flag, to cover both modes.
  const struct {
    int32_t type, id, minZoom, maxZoom;
    bool cache;
  } sources[] = {{4, 11, 1, 25, false}, {2, 12, 5, 14, true}};
  for (const auto& s : sources) {
    jobject source = NewObject("com/orvo/api/maps/model/TileOverlaySource");
    env_->SetIntField(source, Field(source, "type", "I"), s.type);
    env_->SetIntField(source, Field(source, "id", "I"), s.id);
    env_->SetIntField(source, Field(source, "minZoom", "I"), s.minZoom);
    env_->SetIntField(source, Field(source, "maxZoom", "I"), s.maxZoom);
    env_->SetBooleanField(source, Field(source, "cacheEnabled", "Z"), s.cache ? JNI_TRUE : JNI_FALSE);
    env_->CallBooleanMethod(list, add, source);
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->DeleteGlobalRef(source);
    // With a null after each source the Java list holds four entries, and two are expected back.
    env_->CallBooleanMethod(list, add, nullptr);  // a null entry is passed over
    EXPECT_FALSE(env_->ExceptionCheck());
  }
  env_->DeleteLocalRef(listClass);
  env_->DeleteLocalRef(list);
  std::shared_ptr<orvo_jni::TileSourceList> found = adaptor_->tileSources();
  ASSERT_NE(nullptr, found);
  ASSERT_EQ(2u, found->size());
  const orvo_jni::TileSourceInfo& first = *(*found)[0];
  EXPECT_EQ(4, first.type);
  EXPECT_EQ(11, first.id);
  EXPECT_EQ(3, first.minZoom);
  EXPECT_EQ(20, first.maxZoom);
  EXPECT_EQ(orvo_jni::kTileCacheDisabled, first.cacheMode);
  EXPECT_EQ(5, (*found)[1]->minZoom);
  EXPECT_EQ(14, (*found)[1]->maxZoom);
  EXPECT_EQ(orvo_jni::kTileCacheEnabled, (*found)[1]->cacheMode);
  // The engine's forms: the sources as provider entries (kind 4 is the one
  // the wrapper draws itself), the provider as the overlay engine's, over
  // the same Java objects.
  const std::vector<OrvoTileProviderEntry> entries = adaptor_->getTileProviderList();
  // The same pair as above in the engine's own form: the limited zooms carry over, and the cache
  // mode appears as the entry's flags.
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ(kTileProviderKindSdkDrawn, entries[0].kind);
  EXPECT_EQ(11, entries[0].id);
  EXPECT_EQ(orvo_jni::kTileCacheDisabled, entries[0].flags);
  EXPECT_EQ(3, entries[0].minZoom);
  EXPECT_EQ(20, entries[0].maxZoom);
  EXPECT_EQ(orvo_jni::kTileCacheEnabled, entries[1].flags);
  EXPECT_EQ(14, entries[1].maxZoom);
  std::shared_ptr<GLTileProvider> terrain = adaptor_->getTerrainTileProvider();
  // The cast reaches the Java objects behind the engine's interface and gives null if the provider
  // is of another type.
  auto* javaTerrain = dynamic_cast<orvo_jni::JavaTileProviderAdaptor*>(terrain.get());
  ASSERT_NE(nullptr, javaTerrain);
  // References to one Java object may differ in value, so they are compared through the VM and not
  // with ==.
  EXPECT_TRUE(env_->IsSameObject(provider, javaTerrain->provider()));
  jobject sourceList = env_->GetObjectField(provider, Field(provider, "mTileSource", "Ljava/util/List;"));
  EXPECT_TRUE(env_->IsSameObject(sourceList, javaTerrain->tileSources()));
  env_->DeleteLocalRef(sourceList);
  terrain.reset();

  // Storage: none, then the application's, with its ints cut to 16 bits.
  orvo_jni::StorageInitInfo none = adaptor_->storageInitParam();
  EXPECT_EQ(0, none.version);
  EXPECT_EQ(0, none.maxFileSize);
  EXPECT_EQ("", none.path);
  OrvoStorageInitParam param;
  // A marker: the call without a path must return false and leave it at 9.
  param.version = 9;
  EXPECT_FALSE(adaptor_->getStorageInitParam(&param)) << "no path: no store";
  EXPECT_EQ(9, param.version) << "left as it was";
  jclass storageClass = env_->FindClass("com/tessarin/base/qx/tarn/bean/InitStorageParam");
  jstring path = env_->NewStringUTF("/data/map");
  // Two numbers are too large for 16 bits: 70000 becomes 70000 - 65536 = 4464 and 65539 becomes 3.
  // The file size, 5 << 32, needs more than 32 bits and must arrive whole; its cast matters
  // because NewObject takes variadic arguments and reads a jlong there.
  jobject storage = env_->NewObject(storageClass, env_->GetMethodID(storageClass, "<init>", "(IJILjava/lang/String;)V"),
                                    70000, static_cast<jlong>(5) << 32, 65539, path);
  ASSERT_FALSE(env_->ExceptionCheck());
  SetObject(engine_, "storageParam", "Lcom/tessarin/base/qx/tarn/bean/InitStorageParam;", storage);
  orvo_jni::StorageInitInfo info = adaptor_->storageInitParam();
  EXPECT_EQ(static_cast<int16_t>(70000), info.version);
  EXPECT_EQ(int64_t{5} << 32, info.maxFileSize);
  EXPECT_EQ(3, info.maxFileCount);
  EXPECT_EQ("/data/map", info.path);
  ASSERT_TRUE(adaptor_->getStorageInitParam(&param));
  EXPECT_EQ(info.version, param.version);
  EXPECT_EQ(int64_t{5} << 32, param.maxFileSize);
  EXPECT_EQ(3, param.maxFileCount);
  EXPECT_EQ("/data/map", param.path);
  env_->DeleteLocalRef(storage);
  env_->DeleteLocalRef(path);
  env_->DeleteLocalRef(storageClass);
  env_->DeleteGlobalRef(provider);
  TakeCalls(engine_);
}

TEST_F(AdaptorJvmTest, TheTileProviderStartsAndCancelsJavaTasks) {
  jobject provider = NewObject(kRecordingProvider);
  // Only the width is changed, so the checks below show a value read from Java next to the usual
  // 256.
  env_->SetIntField(provider, Field(provider, "tileWidth", "I"), 512);
  SetObject(engine_, "tileProvider", "Lcom/tessarin/base/qx/tarn/bean/TileProviderInner;", provider);
  std::shared_ptr<orvo_jni::JavaTileProvider> tiles = adaptor_->terrainTileProvider();
  ASSERT_NE(nullptr, tiles);
  EXPECT_EQ(512, tiles->getTileWidth());
  EXPECT_EQ(256, tiles->getTileHeight());
  orvo_jni::TileCoord coord;
  coord.x = 5;
  coord.y = 9;
  coord.z = 14;
  orvo_jni::TileRequest request;
  request.sourceType = 2;
  request.coordinate = &coord;
  // A null waiting request starts nothing; a real one is filed in the
  // registry and Java gets its id, which the cancel takes out again.
  struct Waiting : TileRequestCallback {
    // Does nothing: the test follows the filing and the removal of the request, not a tile.
    void OnTileResult(const TileResult&, bool) override {}
  };
  int owner = 0;
  EXPECT_EQ(0, tiles->getTile(request, nullptr, &owner));
  // A cancel with task 0 still goes to Java and opens the record below; the getTile before it,
  // which had no waiting request, left no entry.
  tiles->cancelTile(request, 0);
  // The count before the request; this registry is shared as well, so only differences say
  // something.
  const size_t before = orvo_jni::TileRequestsInFlight().size();
  const int64_t task = tiles->getTile(request, std::make_shared<Waiting>(), &owner);
  ASSERT_NE(0, task);
  EXPECT_EQ(before + 1, orvo_jni::TileRequestsInFlight().size());
  tiles->cancelTile(request, task);
  EXPECT_EQ(before, orvo_jni::TileRequestsInFlight().size());
  const std::string id = std::to_string(task);
  // The id Java saw is the one getTile returned, and the cancel carries it again. The expected
  // text is built from it because the number depends on what was registered earlier.
  EXPECT_EQ(std::vector<std::string>({"cancelTile 5 9 14 2 task=0 status=0 tile=null",
                                      "getTile 5 9 14 2 task=" + id + " status=0 tile=null",
                                      "cancelTile 5 9 14 2 task=" + id + " status=0 tile=null"}),
            TakeCalls(provider));
  env_->DeleteGlobalRef(provider);

  // Without a Java provider: nothing is called or filed and tiles are 256
  // wide.
  orvo_jni::JavaTileProvider empty{orvo_jni::GlobalRefHolder()};
  EXPECT_EQ(0, empty.getTile(request, std::make_shared<Waiting>(), &owner));
  EXPECT_EQ(before, orvo_jni::TileRequestsInFlight().size());
  // 77 was never filed, and the call must simply return.
  empty.cancelTile(request, 77);
  EXPECT_EQ(256, empty.getTileWidth());
  EXPECT_EQ(256, empty.getTileHeight());

  // A provider object of another class is not called (its methods are not
  // the provider's) and files nothing.
  jobject notProvider = NewObject("java/util/ArrayList");
  orvo_jni::JavaTileProvider other{orvo_jni::GlobalRefHolder(notProvider)};
  EXPECT_EQ(0, other.getTile(request, std::make_shared<Waiting>(), &owner));
  EXPECT_EQ(before, orvo_jni::TileRequestsInFlight().size());
  other.cancelTile(request, 78);
  EXPECT_EQ(256, other.getTileWidth());
  // Turning away the foreign object must not leave a Java exception pending, as that would disturb
  // the next JNI call on this thread.
  EXPECT_FALSE(env_->ExceptionCheck());
  env_->DeleteGlobalRef(notProvider);
}

// A BitmapDescriptor of a new bitmap of `config` (null config: no bitmap).
jobject NewDescriptor(JNIEnv* env, int32_t width, int32_t height, const char* config) {
  jobject bitmap = nullptr;
  if (config != nullptr) bitmap = orvo_jni::overlay_fixtures::NewBitmap(env, width, height, config);
  jobject descriptor = orvo_jni::overlay_fixtures::NewDescriptorNamed(env, bitmap, "sky");
  // The bitmap's local reference is no longer needed once the descriptor is built. The descriptor
  // is returned as a local reference too, which the callers delete.
  if (bitmap != nullptr) env->DeleteLocalRef(bitmap);
  return descriptor;
}

TEST_F(AdaptorJvmTest, TerrainAndSkyBoxImagesComeFromTheirBitmaps) {
  // Without an image the terrain getter returns an empty image and not a null pointer, so it can
  // be dereferenced directly.
  EXPECT_TRUE(adaptor_->defaultTerrainImage()->empty());
  EXPECT_TRUE(adaptor_->skyBoxImages().empty());
  jobject terrain = NewDescriptor(env_, 3, 2, "ARGB_8888");
  SetObject(engine_, "terrainImage", "Lcom/orvo/api/maps/model/BitmapDescriptor;", terrain);
  env_->DeleteLocalRef(terrain);
  std::shared_ptr<orvo_jni::SharedImage> image = adaptor_->defaultTerrainImage();
  ASSERT_FALSE(image->empty());
  EXPECT_EQ(3.0, image->width);
  EXPECT_EQ(2.0, image->height);
  // 3 × 2 pixels of four bytes each.
  EXPECT_EQ(24, image->length);

  // The sky box keeps the images that are not empty, in order.
  jclass listClass = env_->FindClass("java/util/ArrayList");
  jobject list = env_->NewObject(listClass, env_->GetMethodID(listClass, "<init>", "()V"));
  jmethodID add = env_->GetMethodID(listClass, "add", "(Ljava/lang/Object;)Z");
  // Two of the four faces are left out: the one without a bitmap and the ALPHA_8 one, which gives
  // no image. The RGB_565 face stays, so it is the format that decides here, not the lack of an
  // alpha channel.
  const struct {
    int32_t width, height;
    const char* config;
  } faces[] = {{4, 4, "RGB_565"}, {1, 1, nullptr}, {2, 2, "ALPHA_8"}, {1, 2, "ARGB_8888"}};
  for (const auto& f : faces) {
    jobject descriptor = NewDescriptor(env_, f.width, f.height, f.config);
    env_->CallBooleanMethod(list, add, descriptor);
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(descriptor);
  }
  SetObject(engine_, "skyBoxImages", "Ljava/util/List;", list);
  env_->DeleteLocalRef(list);
  env_->DeleteLocalRef(listClass);
  const std::vector<std::shared_ptr<orvo_jni::SharedImage>> sky = adaptor_->skyBoxImages();
  ASSERT_EQ(2u, sky.size());
  // 4 × 4 × 4 = 64 bytes, where the two-byte source pixels would have given 32. The last face
  // gives 1 × 2 × 4 = 8.
  EXPECT_EQ(64, sky[0]->length);  // the RGB_565 face widened to RGBA_8888
  EXPECT_EQ(8, sky[1]->length);
  // Ids rise in the order in which the images were made, which is also the order of the faces.
  EXPECT_LT(sky[0]->id, sky[1]->id);
  TakeCalls(engine_);
}

TEST_F(AdaptorJvmTest, WithoutTheJavaObjectNothingReachesJava) {
  jclass cls = env_->GetObjectClass(engine_);
  // Shows first that the id comes from Java, so that the 0 after the clear is known to be the
  // neutral answer.
  env_->SetIntField(engine_, env_->GetFieldID(cls, "requestId", "I"), 42);
  env_->DeleteLocalRef(cls);
  EXPECT_EQ(42, adaptor_->generateRequestId());
  // Empties the record, so that whatever is found at the end was noted after the clear.
  TakeCalls(engine_);
  adaptor_->clearJavaCallback(env_);
  EXPECT_FALSE(adaptor_->hasJavaCallback());
  const uint16_t chars[] = {65};
  std::vector<uint8_t> out;
  MapResourceRequest request;
  request.name = "a";
  EXPECT_FALSE(adaptor_->requireCharBitmap(1, chars, 1, 12, &out));
  EXPECT_FALSE(adaptor_->requireCharsWidths(1, chars, 1, 12, &out));
  EXPECT_FALSE(adaptor_->requireMapResource(1, request, &out));
  int32_t length = -1;
  EXPECT_EQ(nullptr, adaptor_->requireMapResourceSync(1, "a", &length));
  EXPECT_EQ(0, adaptor_->generateRequestId());
  // These return nothing, so the test is that they come back normally and that the record stays
  // empty.
  adaptor_->onMapRender(1, 2);
  adaptor_->onMapBlandClick(1, 0, 0);
  adaptor_->onMapPOIClick(1, std::vector<ClickedPoiInfo>(1));
  adaptor_->cancelRequireMapData(1, "k");
  EXPECT_EQ(nullptr, adaptor_->terrainTileProvider());
  EXPECT_EQ(nullptr, adaptor_->tileSources());
  EXPECT_TRUE(adaptor_->defaultTerrainImage()->empty());
  EXPECT_TRUE(adaptor_->skyBoxImages().empty());
  // The one vector was passed to three failing requests and none of them may have written to it.
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(TakeCalls(engine_).empty());
  // A new object is called again; cancel passes its key.
  adaptor_->setJavaCallback(env_, engine_);
  adaptor_->cancelRequireMapData(1, "tile-7");
  // A null key is dropped before Java, so only the first cancel is noted.
  adaptor_->cancelRequireMapData(1, nullptr);
  EXPECT_EQ(std::vector<std::string>({"cancelRequireMapData tile-7"}), TakeCalls(engine_));
}

// Waits on a CountDownLatch field of the recording engine.
bool AwaitLatch(JNIEnv* env, jobject engine, const char* field) {
  jclass cls = env->GetObjectClass(engine);
  jobject latch = env->GetObjectField(engine, env->GetFieldID(cls, field, "Ljava/util/concurrent/CountDownLatch;"));
  jclass latchClass = env->GetObjectClass(latch);
  jclass unitClass = env->FindClass("java/util/concurrent/TimeUnit");
  jobject seconds = env->GetStaticObjectField(
      unitClass, env->GetStaticFieldID(unitClass, "SECONDS", "Ljava/util/concurrent/TimeUnit;"));
  // The wait ends after 120 seconds with false, so a render that never gets in fails the test
  // instead of hanging it.
  const bool done =
      env->CallBooleanMethod(latch, env->GetMethodID(latchClass, "await", "(JLjava/util/concurrent/TimeUnit;)Z"),
                             static_cast<jlong>(120), seconds) == JNI_TRUE;
  // Returns with the exception still pending; the local references are left to the VM, since most
  // JNI calls are not allowed in that state.
  if (env->ExceptionCheck()) return false;
  env->DeleteLocalRef(seconds);
  env->DeleteLocalRef(unitClass);
  env->DeleteLocalRef(latchClass);
  env->DeleteLocalRef(latch);
  env->DeleteLocalRef(cls);
  return done;
}

// Opens a latch on the recording engine, releasing the Java call that waits on it. The counterpart
// of AwaitLatch.
void CountDown(JNIEnv* env, jobject engine, const char* field) {
  jclass cls = env->GetObjectClass(engine);
  jobject latch = env->GetObjectField(engine, env->GetFieldID(cls, field, "Ljava/util/concurrent/CountDownLatch;"));
  jclass latchClass = env->GetObjectClass(latch);
  env->CallVoidMethod(latch, env->GetMethodID(latchClass, "countDown", "()V"));
  EXPECT_FALSE(env->ExceptionCheck());
  env->DeleteLocalRef(latchClass);
  env->DeleteLocalRef(latch);
  env->DeleteLocalRef(cls);
}

TEST_F(AdaptorJvmTest, DestroyWaitsForARunningCallback) {
  env_->SetBooleanField(engine_, Field(engine_, "blockRender", "Z"), JNI_TRUE);
  // The render thread gets the plain pointer, because the owning one is moved to the destroying
  // side while the call runs.
  orvo_jni::OrvoEngineCallbackAdaptor* adaptor = adaptor_.get();
  std::thread render([adaptor] { adaptor->onMapRender(6, 2); });
  // Returns once the render is inside Java. Without this wait the clear could come first, and then
  // there would be no running call to wait for.
  ASSERT_TRUE(AwaitLatch(env_, engine_, "renderEntered"));
  // What the destroy native does: clear the Java object, then delete.
  std::atomic<bool> destroyed{false};
  std::unique_ptr<orvo_jni::OrvoEngineCallbackAdaptor> owned = std::move(adaptor_);
  std::thread destroy([&] {
    // A JNIEnv belongs to one thread, so this thread asks for its own instead of using env_.
    owned->clearJavaCallback(orvo_jni::getJniEnv());
    owned.reset();
    destroyed = true;
  });
  // A slow machine cannot make the check below fail wrongly: until the latch is opened the
  // destruction has to wait, however long that takes. The pause only gives a wrong early end time
  // to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(destroyed.load());
  CountDown(env_, engine_, "renderRelease");
  // The render is joined first, as the destruction can finish only after that call has left.
  render.join();
  destroy.join();
  EXPECT_TRUE(destroyed.load());
  // The second entry shows that the Java call ran to its end although the destruction had been
  // asked for in the middle of it.
  EXPECT_EQ(std::vector<std::string>({"onMapRender 6 2", "onMapRender left"}), TakeCalls(engine_));
}

}  // namespace
