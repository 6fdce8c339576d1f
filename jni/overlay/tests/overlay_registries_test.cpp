#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "jni/overlay/property_handler_registry.h"
#include "jni/overlay/readers/options_reader_registry.h"

namespace {

using orvo_jni::OptionsReader;
using orvo_jni::OptionsReaderRegistry;
using orvo_jni::PropertyHandler;
using orvo_jni::PropertyHandlerMap;
using orvo_jni::PropertyHandlerModule;
using orvo_jni::PropertyHandlerRegistry;

// Logs "<tag>" for every call it gets.
class LoggingReader : public OptionsReader {
 public:
  LoggingReader(int32_t code, std::string tag, std::vector<std::string>* log)
      : OptionsReader(code), tag_(std::move(tag)), log_(log) {}
  void Read(jobject*, GLOverlayOptions*, GLOverlay*) override { log_->push_back(tag_); }

 private:
  std::string tag_;
  // Borrowed from the test, so the vector must outlive every Apply call that can reach this
  // reader.
  std::vector<std::string>* log_;
};

// Options whose type code is asked for only when they are present.
class CountingOptions : public GLOverlayOptions {
 public:
  explicit CountingOptions(int32_t code) : GLOverlayOptions(code) {}
  int32_t TypeCode() const override {
    ++asked;
    return GLOverlayOptions::TypeCode();
  }
  // Mutable because TypeCode is const yet has to count its calls.
  mutable int asked = 0;
};

TEST(OptionsReaderRegistryTest, FirstReaderOfACodeStaysAndOnlyItRuns) {
  std::vector<std::string> log;
  OptionsReaderRegistry registry;
  EXPECT_TRUE(registry.Register(std::make_shared<LoggingReader>(orvo_common::kTypePolyline, "first", &log)));
  EXPECT_FALSE(registry.Register(std::make_shared<LoggingReader>(orvo_common::kTypePolyline, "second", &log)));
  EXPECT_TRUE(registry.Register(std::make_shared<LoggingReader>(orvo_common::kTypeMarker, "marker", &log)));
  EXPECT_FALSE(registry.Register(nullptr));
  // The rejected duplicate and the null leave no entry behind: four calls, two readers.
  EXPECT_EQ(registry.size(), 2u);

  CountingOptions line(orvo_common::kTypePolyline);
  GLOverlay overlay;
  EXPECT_TRUE(registry.Apply(nullptr, &line, &overlay));
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST(OptionsReaderRegistryTest, NothingRunsWithoutReaderOverlayOrOptions) {
  std::vector<std::string> log;
  OptionsReaderRegistry registry;
  registry.Register(std::make_shared<LoggingReader>(orvo_common::kTypePolyline, "line", &log));
  GLOverlay overlay;

  CountingOptions unknown(4);  // no kind has code 4
  EXPECT_FALSE(registry.Apply(nullptr, &unknown, &overlay));
  EXPECT_EQ(unknown.asked, 1);

  CountingOptions line(orvo_common::kTypePolyline);
  EXPECT_FALSE(registry.Apply(nullptr, &line, nullptr));  // looked up, not run
  // The count of one shows that the type code is read even when a null overlay then stops the
  // reader from running.
  EXPECT_EQ(line.asked, 1);

  EXPECT_FALSE(registry.Apply(nullptr, nullptr, &overlay));
  EXPECT_TRUE(log.empty());
}

// A reader whose registry is destroyed while it runs.
class SelfCheckingReader : public OptionsReader {
 public:
  explicit SelfCheckingReader(std::unique_ptr<OptionsReaderRegistry>* owner)
      : OptionsReader(orvo_common::kTypeCircle), owner_(owner) {}
  // Apply must hold its own shared reference during this call. Otherwise the reset would destroy
  // the reader, and the write to its member afterwards would touch freed memory.
  void Read(jobject*, GLOverlayOptions*, GLOverlay*) override {
    owner_->reset();  // the registry goes away during the call
    ran = true;       // the reader itself is still alive
  }
  bool ran = false;

 private:
  std::unique_ptr<OptionsReaderRegistry>* owner_;
};

TEST(OptionsReaderRegistryTest, ReaderStaysAliveWhileTheRegistryGoes) {
  auto registry = std::make_unique<OptionsReaderRegistry>();
  auto reader = std::make_shared<SelfCheckingReader>(&registry);
  std::weak_ptr<SelfCheckingReader> watch = reader;
  registry->Register(reader);
  // Drops the test's own reference, so the registry holds the only lasting one and the reader's
  // survival depends on Apply.
  reader.reset();
  GLOverlayOptions circle(orvo_common::kTypeCircle);
  GLOverlay overlay;
  // The unique_ptr becomes null during Apply, and this raw pointer dangles from then on, so it
  // must not be used after the call.
  OptionsReaderRegistry* live = registry.get();
  live->Apply(nullptr, &circle, &overlay);
  EXPECT_EQ(registry, nullptr);
  // Expiry shows that the reference keeping the reader alive was released by the time Apply
  // returned, so nothing leaks.
  EXPECT_TRUE(watch.expired());
}

// A module that answers a fixed tag per name, so tests see whose handler ran.
class TaggedModule : public PropertyHandlerModule {
 public:
  TaggedModule(std::vector<std::string> names, int tag) : names_(std::move(names)), tag_(tag) {}
  void RegisterHandlers(PropertyHandlerMap& map) const override {
    std::vector<std::pair<std::string, PropertyHandler>> pairs;
    for (const std::string& name : names_) {
      // A local copy lets the lambda capture the number instead of this, so the handler stays
      // valid even if the module is gone.
      const int tag = tag_;
      pairs.emplace_back(name, [tag](jobject*, jobject*, orvo_jni::NativeGlOverlayLayer*) {
        // The number is only carried in the pointer and must never be dereferenced. Tag 0 would
        // look like the null answer for an unknown name, so modules need non-zero tags.
        return reinterpret_cast<jobject>(static_cast<intptr_t>(tag));
      });
    }
    InsertAbsent(map, pairs);
  }

 private:
  std::vector<std::string> names_;
  int tag_;
};

intptr_t TagOf(jobject answer) { return reinterpret_cast<intptr_t>(answer); }

TEST(PropertyHandlerRegistryTest, FirstModuleKeepsASharedNameAndUnknownAnswersNull) {
  PropertyHandlerRegistry registry;
  registry.Register(std::make_shared<TaggedModule>(std::vector<std::string>{"showInfoWindow", "clearTileCache"}, 3));
  registry.Register(std::make_shared<TaggedModule>(std::vector<std::string>{"clearTileCache", "finishTileReqTask"}, 5));
  registry.Register(nullptr);
  struct Case {
    const char* name;
    intptr_t tag;
  };
  // clearTileCache is offered with tag 3 and then 5, and answers 3. The second module still adds
  // finishTileReqTask, so a clash costs it just the shared name. The shortened clearTileCach
  // answers 0 because a prefix is no match.
  for (const Case& c : {Case{"showInfoWindow", 3}, Case{"clearTileCache", 3}, Case{"finishTileReqTask", 5},
                        Case{"noSuchProperty", 0}, Case{"", 0}, Case{"clearTileCach", 0}}) {
    EXPECT_EQ(TagOf(registry.InvokeNamed(c.name, nullptr, nullptr, nullptr)), c.tag) << c.name;
  }
  EXPECT_EQ(registry.Invoke(nullptr, nullptr, nullptr, nullptr), nullptr);

  // A module registered again changes nothing.
  registry.Register(std::make_shared<TaggedModule>(std::vector<std::string>{"showInfoWindow"}, 9));
  EXPECT_EQ(TagOf(registry.InvokeNamed("showInfoWindow", nullptr, nullptr, nullptr)), 3);
}

}  // namespace
