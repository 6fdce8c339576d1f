/*
 * Checks who owns what around a source: setting a filter, loader or attribute takes one reference,
 * and replacing it or destroying the source gives that reference back. Counts are compared with
 * kRefCountBias, the value read while the test's own SmartPtr is the sole holder, so kRefCountBias
 * + 1 means the source holds one too. An attribute also points back to its source, and that
 * pointer must be cleared without disturbing a newer owner.
 */
#include "render/framework/scenes/source.h"

#include <gtest/gtest.h>

#include "render/framework/graphics_resource.h"
#include "render/framework/scenes/loader.h"

namespace {

using vitrel::kRefCountBias;
using vitrel::Loader;
using vitrel::MakeSmart;
using vitrel::SmartPtr;
using vitrel::Source;
using vitrel::SourceAttr;
using vitrel::Visitor;
using vitrel::VisitorParameter;

// Gives Update and OnFrame bodies so that a source can be made; the tests call neither.
class TestSource : public Source {
 public:
  bool Update(VisitorParameter*) override { return true; }
  bool OnFrame(VisitorParameter*) override { return true; }
};

TEST(SourceTest, StartsWithNoIdDemandedAndNothingAttached) {
  TestSource source;
  EXPECT_EQ(source.GetId(), -1);
  EXPECT_TRUE(source.IsDemanded());
  EXPECT_EQ(source.GetAttribute(), nullptr);
  EXPECT_EQ(source.GetFilter(), nullptr);
  EXPECT_EQ(source.GetLoader(), nullptr);
  source.SetDemanded(false);
  EXPECT_FALSE(source.IsDemanded());
}

TEST(SourceTest, FilterAndLoaderAreCountedAndTheSameObjectAgainChangesNothing) {
  SmartPtr<Visitor> first = MakeSmart<Visitor>();
  SmartPtr<Visitor> second = MakeSmart<Visitor>();
  SmartPtr<Loader> loader = MakeSmart<Loader>();
  {
    // The inner block ends the source's life while the handles outside keep the objects alive, so
    // their counts can still be read afterwards.
    SmartPtr<TestSource> source = MakeSmart<TestSource>();
    source->SetFilter(first.Get());
    source->SetFilter(first.Get());
    EXPECT_EQ(first->GetRefCount(), kRefCountBias + 1);
    source->SetFilter(second.Get());
    EXPECT_EQ(first->GetRefCount(), kRefCountBias);
    EXPECT_EQ(second->GetRefCount(), kRefCountBias + 1);
    EXPECT_EQ(source->GetFilter(), second.Get());
    source->SetLoader(loader.Get());
    source->SetLoader(loader.Get());
    EXPECT_EQ(loader->GetRefCount(), kRefCountBias + 1);
  }
  // The source's destruction released both.
  EXPECT_EQ(second->GetRefCount(), kRefCountBias);
  EXPECT_EQ(loader->GetRefCount(), kRefCountBias);
}

TEST(SourceTest, AttributeIsCountedAndPointsBackOnlyWhileItsSourceHoldsIt) {
  SmartPtr<SourceAttr> first = MakeSmart<SourceAttr>();
  SmartPtr<SourceAttr> second = MakeSmart<SourceAttr>();
  {
    TestSource source;
    source.SetAttribute(first.Get());
    EXPECT_EQ(first->GetSource(), &source);
    EXPECT_EQ(first->GetRefCount(), kRefCountBias + 1);
    source.SetAttribute(first.Get());
    EXPECT_EQ(first->GetRefCount(), kRefCountBias + 1);

    source.SetAttribute(second.Get());
    EXPECT_EQ(first->GetSource(), nullptr);
    EXPECT_EQ(first->GetRefCount(), kRefCountBias);
    EXPECT_EQ(second->GetSource(), &source);

    // A record moved on to another source names that one, and letting it go
    // from the first source keeps that.
    TestSource other;
    other.SetAttribute(second.Get());
    EXPECT_EQ(second->GetSource(), &other);
    // source still holds second here, but the back pointer already names other, so letting go must
    // not clear it.
    source.SetAttribute(nullptr);
    EXPECT_EQ(second->GetSource(), &other);
    // Gives source an attribute again, so that at the end of the block both sources have a back
    // pointer to clear.
    source.SetAttribute(first.Get());
  }
  // Destroyed sources leave no dangling back pointer.
  EXPECT_EQ(first->GetSource(), nullptr);
  EXPECT_EQ(second->GetSource(), nullptr);
  EXPECT_EQ(first->GetRefCount(), kRefCountBias);
  EXPECT_EQ(second->GetRefCount(), kRefCountBias);
}

TEST(SourceTest, AttributeTextsAreCopiesAndNullIsEmpty) {
  SourceAttr attr;
  attr.SetHost("tiles.example");
  attr.SetParam("a=1");
  EXPECT_EQ(attr.GetHost(), "tiles.example");
  EXPECT_EQ(attr.GetParam(), "a=1");
  // Null after a real text shows that the old host is dropped, not kept.
  attr.SetHost(nullptr);
  EXPECT_EQ(attr.GetHost(), "");
}

TEST(LoaderTest, BaseLoaderHasNoTypeAndDoesNothing) {
  SmartPtr<Loader> loader = MakeSmart<Loader>();
  EXPECT_EQ(loader->GetType(), -1);
  loader->SetType(3);
  EXPECT_EQ(loader->GetType(), 3);
  vitrel::LoadParameter param;
  SmartPtr<vitrel::TypedObjectArray<vitrel::GraphicsResource>> requests =
      MakeSmart<vitrel::TypedObjectArray<vitrel::GraphicsResource>>();
  param.SetRequests(requests.Get());
  EXPECT_EQ(requests->GetRefCount(), kRefCountBias + 1);
  // The base class reports failure even with a request array attached.
  EXPECT_FALSE(loader->LoadRequests(&param));
  EXPECT_FALSE(loader->IsLoading());
}

}  // namespace
