// The shader package registry: disabled from the start, the "config" entry,
// case-sensitive entry names, buffers handed out and kept, replacement of a
// slot's archive, and damaged packages dropped.
#include "techniques/cloud_shader_registry.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "qtk/codec/tests/zip_fixtures.h"

namespace vitrel {
namespace {

// Always yields a non-null pointer, even for an empty vector, because make_unique of a zero-length
// array still allocates. An empty package is thus a different case from no buffer at all.
std::unique_ptr<uint8_t[]> Owned(const std::vector<uint8_t>& bytes) {
  std::unique_ptr<uint8_t[]> out = std::make_unique<uint8_t[]>(bytes.size());
  memcpy(out.get(), bytes.data(), bytes.size());
  return out;
}

// Fills slot 0. The length comes from the vector because the pointer no longer owns the bytes
// after the call. The null check also runs for damaged input, so the registry has to take the
// buffer whatever it holds.
void Load(CloudShaderResourceRegistry* registry, const std::vector<uint8_t>& bytes) {
  std::unique_ptr<uint8_t[]> owned = Owned(bytes);
  registry->LoadPackage(0, &owned, static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(owned, nullptr);  // taken over
}

// The shared instance keeps its state for the whole process, so it is only queried here. Loads and
// version changes go to local registries, which keeps the cases independent of their order.
TEST(CloudShaderResourceRegistryTest, StartsDisabledAndAcceptsNoVersion) {
  CloudShaderResourceRegistry& registry = CloudShaderResourceRegistry::Instance();
  EXPECT_EQ(&registry, &CloudShaderResourceRegistry::Instance());
  EXPECT_FALSE(registry.IsEnabled());
  EXPECT_FALSE(registry.NeedsPackage(0));
  EXPECT_FALSE(registry.AcceptVersion(0));
  EXPECT_FALSE(registry.AcceptVersion(20261228));
  // Starts non-zero so that the 0 afterwards proves a failed read writes the size.
  uint32_t size = 7;
  EXPECT_EQ(registry.ReadEntry(0, "config", &size, 0), nullptr);  // no package
  EXPECT_EQ(size, 0u);

  CloudShaderResourceRegistry local;
  // Eight different bytes, so a cut or reordered version would not compare equal.
  local.SetVersion(0, 0x0102030405060708ull, 8);
  EXPECT_EQ(local.version(0), 0x0102030405060708ull);
  EXPECT_EQ(local.version_length(0), 8);
  local.SetVersion(1, 5, 8);  // no such slot
  EXPECT_EQ(local.version(1), 0u);
}

TEST(CloudShaderResourceRegistryTest, ReadsEntriesByExactNameAndKeepsEveryBuffer) {
  CloudShaderResourceRegistry registry;
  const std::string body = std::string(3000, 's') + "main()";
  Load(&registry, codec_test::BuildZip({{"config", "\x01\x02\x03\x04"}, {"shaders/Sky.frag", body}}));
  // The expected number is the four bytes in the host's own order, for example 0x04030201 on a
  // little-endian machine.
  uint32_t expected_config = 0;
  memcpy(&expected_config, "\x01\x02\x03\x04", 4);
  EXPECT_EQ(registry.config(0), expected_config);
  // Baseline taken after the config is read, so that only the two reads below count towards the +
  // 2.
  const size_t after_config = registry.handed_out();

  uint32_t size = 0;
  const uint8_t* first = registry.ReadEntry(0, "shaders/Sky.frag", &size, 3);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(size, body.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), size), body);
  const uint8_t* second = registry.ReadEntry(0, "shaders/Sky.frag", &size, 4);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(registry.handed_out(), after_config + 2);
  // The first buffer is still whole.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), body.size()), body);

  size = 9;
  EXPECT_EQ(registry.ReadEntry(0, "shaders/sky.frag", &size, 0), nullptr);  // case differs
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(registry.ReadEntry(0, "missing", &size, 0), nullptr);
  EXPECT_EQ(registry.ReadEntry(1, "config", &size, 0), nullptr);  // no such slot
}

TEST(CloudShaderResourceRegistryTest, ConfigOfAnotherSizeAndReplacedPackages) {
  CloudShaderResourceRegistry registry;
  Load(&registry, codec_test::BuildZip({{"config", "\x05\x06\x07\x08"}, {"a", "first"}}));
  // Must be read before the second load, as it is the value that has to survive it.
  const uint32_t config = registry.config(0);
  // A new package replaces the old one; its 5-byte config leaves the value.
  Load(&registry, codec_test::BuildZip({{"config", "12345"}, {"b", "second"}}));
  EXPECT_EQ(registry.config(0), config);
  uint32_t size = 0;
  // The old entry is gone, so archives are replaced and not merged.
  EXPECT_EQ(registry.ReadEntry(0, "a", &size, 0), nullptr);
  const uint8_t* b = registry.ReadEntry(0, "b", &size, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), size), "second");
}

TEST(CloudShaderResourceRegistryTest, DamagedPackagesAreDroppedAtTheNextRead) {
  // An empty package, a zip signature cut off after six bytes, and 100 bytes without a signature.
  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>{}, std::vector<uint8_t>{'P', 'K', 3, 4, 0, 0}, std::vector<uint8_t>(100, 0xAB)}) {
    CloudShaderResourceRegistry registry;
    Load(&registry, bytes);
    uint32_t size = 1;
    EXPECT_EQ(registry.ReadEntry(0, "config", &size, 0), nullptr);
    EXPECT_EQ(size, 0u);
    // With no earlier package in this fresh registry, the config stays 0.
    EXPECT_EQ(registry.config(0), 0u);
  }
  // No buffer at all.
  CloudShaderResourceRegistry registry;
  std::unique_ptr<uint8_t[]> none;
  // Called directly because Load() cannot pass a null buffer. The claimed length of 100 has no
  // bytes behind it.
  registry.LoadPackage(0, &none, 100);
  uint32_t size = 0;
  EXPECT_EQ(registry.ReadEntry(0, "config", &size, 0), nullptr);
}

}  // namespace
}  // namespace vitrel
