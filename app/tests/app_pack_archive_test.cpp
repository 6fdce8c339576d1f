// The pack file parser: header and table checks with their messages, the
// CRC, look-up by name hash, and content decoding per entry kind.
#include <memory>
#include <string>

#include "app/app_file.h"
#include "app/pack_archive.h"
#include "app/tests/pack_writer.h"
#include "gtest/gtest.h"
#include "qtk/tests/temp_dir.h"

namespace {

using namespace orvo_app::pack_format;
using orvo_app::PackArchive;
using orvo_app::testing::BuildPack;
using orvo_app::testing::PackEntrySpec;
using orvo_app::testing::PutU32;
using orvo_app::testing::ResealPack;

// Builds small packs in memory, patches some of their bytes, and loads them through a real file to
// compare contents, indexes and error texts. Load opens a new file per call and keeps it in the
// fixture, so an archive is to be read only until the next Load. PutU32 leaves the stored checksum
// as it was, so a test that changes the header or the entry table and must get past the CRC check
// calls ResealPack before loading.
class PackArchiveTest : public ::testing::Test {
 protected:
  // Loads `bytes` through a real file; the archive keeps the file open.
  std::unique_ptr<PackArchive> Load(const std::string& bytes, std::string* error) {
    const std::string path = dir_.file("p" + std::to_string(++count_) + ".pack");
    EXPECT_TRUE(qtk_test::WriteFile(path, bytes));
    file_ = orvo_app::AppFile::open(path);
    EXPECT_NE(file_, nullptr);
    return PackArchive::load(file_.get(), error);
  }
  // Gives "<fail>" both for an unknown name and for an entry that does not decode; `error` can be
  // filled only in the second case, since findIndex takes no error text.
  std::string Read(const PackArchive& pack, const std::string& name, std::string* error = nullptr) {
    const int32_t index = pack.findIndex(name);
    // The start value exposes a readContent that succeeds without writing: the result would be
    // "unset" and could not pass for the content of an empty entry.
    std::string content = "unset";
    if (index < 0 || !pack.readContent(static_cast<size_t>(index), &content, error)) return "<fail>";
    return content;
  }

  // Declared before file_ so that it is destroyed after it: the pack file is closed before its
  // directory goes away.
  qtk_test::TempDir dir_;
  std::unique_ptr<orvo_app::AppFile> file_;
  int count_ = 0;
};

TEST_F(PackArchiveTest, ReadsEveryKindAndTheImageTable) {
  PackEntrySpec raw{"icons/a.png", "raw bytes"};
  raw.width = 16;
  raw.height = 24;
  raw.flagHighBits = 0xABCDEF;  // upper bits do not change the decoding
  PackEntrySpec lz4{"style.json", std::string(300, 'x'), orvo_app::kPackEntryLz4};
  lz4.flagHighBits = 0x1234567;
  const PackEntrySpec zlib{"data/z.bin", "zlib content zlib content", orvo_app::kPackEntryZlib};
  const PackEntrySpec zstd{"data/s.bin", std::string(100, 's') + "tail", orvo_app::kPackEntryZstd};
  const PackEntrySpec empty{"empty", ""};
  std::string error;
  std::unique_ptr<PackArchive> pack = Load(BuildPack({raw, lz4, zlib, zstd, empty}).bytes, &error);
  ASSERT_NE(pack, nullptr) << error;
  EXPECT_EQ(pack->fileCount(), 5u);
  EXPECT_EQ(Read(*pack, "icons/a.png"), "raw bytes");
  EXPECT_EQ(Read(*pack, "style.json"), std::string(300, 'x'));
  EXPECT_EQ(Read(*pack, "data/z.bin"), "zlib content zlib content");
  EXPECT_EQ(Read(*pack, "data/s.bin"), std::string(100, 's') + "tail");
  EXPECT_EQ(Read(*pack, "empty"), "");
  EXPECT_EQ(pack->findIndex("icons/a.pn"), -1);  // a prefix is not the name
  EXPECT_EQ(pack->findIndex("icons/a.png "), -1);
  EXPECT_EQ(pack->findIndex("ICONS/A.PNG"), -1);
  const auto& image = pack->imageTable()[static_cast<size_t>(pack->findIndex("icons/a.png"))];
  EXPECT_EQ(image.width, 16);
  EXPECT_EQ(image.height, 24);
  EXPECT_TRUE(error.empty());

  // Out of range.
  std::string content;
  EXPECT_FALSE(pack->readContent(5, &content, &error));
  EXPECT_EQ(error, "file index out of bound while get content(5) > 5");
}

TEST_F(PackArchiveTest, NamesWithEqualHashesAreEachFoundByTheirBytes) {
  // "AA" and "B1" share an ELF hash: 0x41 * 16 + 0x41 = 0x451 = 0x42 * 16 + 0x31.
  ASSERT_EQ(orvo_app::packNameHash("AA", 2), orvo_app::packNameHash("B1", 2));
  std::string error;
  std::unique_ptr<PackArchive> pack =
      Load(BuildPack({{"zz", "0"}, {"AA", "first"}, {"B1", "second"}, {"a", "3"}}).bytes, &error);
  ASSERT_NE(pack, nullptr) << error;
  // The contents differ on purpose: a look-up that stopped at the first equal hash would give the
  // same text for both names.
  EXPECT_EQ(Read(*pack, "AA"), "first");
  EXPECT_EQ(Read(*pack, "B1"), "second");
  EXPECT_EQ(Read(*pack, "zz"), "0");
  // "C!" has the hash as well: 0x43 * 16 + 0x21 = 0x451. Without this assertion the next check
  // could pass for a mere hash miss.
  ASSERT_EQ(orvo_app::packNameHash("C!", 2), orvo_app::packNameHash("AA", 2));
  EXPECT_EQ(pack->findIndex("C!"), -1);  // same hash, other bytes
}

TEST_F(PackArchiveTest, WithoutAnImageTableEverySizeIsMinusOne) {
  std::string error;
  std::unique_ptr<PackArchive> pack = Load(BuildPack({{"a", "1"}, {"b", "2"}}, false).bytes, &error);
  ASSERT_NE(pack, nullptr) << error;
  // There is one row per entry even without a stored table. The size is asserted first because the
  // loop below would pass on an empty table.
  ASSERT_EQ(pack->imageTable().size(), 2u);
  for (const auto& size : pack->imageTable()) {
    EXPECT_EQ(size.width, -1);
    EXPECT_EQ(size.height, -1);
  }
  // An empty pack loads and finds nothing.
  pack = Load(BuildPack({}).bytes, &error);
  ASSERT_NE(pack, nullptr) << error;
  EXPECT_EQ(pack->findIndex("a"), -1);
  EXPECT_TRUE(pack->imageTable().empty());
}

TEST_F(PackArchiveTest, RefusesDamagedHeadersWithTheirMessages) {
  const orvo_app::testing::PackLayout good = BuildPack({{"a", "1"}, {"b", "22"}});
  const size_t size = good.bytes.size();
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  // Patches a fresh copy, so the cases stay independent. Without `reseal` the checksum is stale,
  // yet the count and size cases expect their own messages, which pins those checks before the CRC
  // check.
  auto with = [&](size_t at, uint32_t value, bool reseal = false) {
    std::string b = good.bytes;
    PutU32(&b, at, value);
    if (reseal) ResealPack(&b);
    return b;
  };
  std::string badMagic = good.bytes;
  // The magic is printed as a little-endian number: the first byte, now 0x58, is the last pair in
  // 4f565258.
  badMagic[0] = 'X';
  std::string flipped = good.bytes;
  flipped[kHeaderSize + 4] ^= 1;  // an entry's name offset
  const std::string bound = "parse orvo-pack: [off=";
  // A count of 1000 is below the limit, but its entries do not fit in this small file. The image
  // size 0xFFFFFFF0 would wrap in 32-bit arithmetic: offset + 4294967280 gives offset - 16, which
  // looks inside the file.
  const Case cases[] = {
      {"short", std::string(63, 'O'), "orvo-pack: unknown header size 63, expected=64"},
      {"magic", badMagic, "parse orvo-pack: invalid magic: 4f565258"},
      {"count over the limit", with(kFileCountOffset, kMaxFileCount + 1),
       "parse orvo-pack: invalid file count: 1048577"},
      {"count past the file", with(kFileCountOffset, 1000), "parse orvo-pack: invalid file count: 1000"},
      {"names too large", with(kNameOriginalOffset, kMaxNameTable + 1),
       "parse orvo-pack: invalid name table: " + std::to_string(good.contentBase - good.nameTableOffset) +
           ", 10485761"},
      {"names past the file", with(kNameStoredOffset, static_cast<uint32_t>(size)),
       bound + std::to_string(good.nameTableOffset) + ", sz=" + std::to_string(size) + "] out of bound " +
           std::to_string(size) + "\nparse orvo-pack: invalid name table: " + std::to_string(size) + ", 2"},
      {"content past the file", with(kContentSizeOffset, static_cast<uint32_t>(size)),
       bound + std::to_string(good.contentBase) + ", sz=" + std::to_string(size) + "] out of bound " +
           std::to_string(size) + "\nparse orvo-pack: invalid content table: " + std::to_string(size)},
      {"images past the file", with(kImageStoredOffset, 0xFFFFFFF0u),
       bound + std::to_string(good.imageTableOffset) + ", sz=4294967280] out of bound " + std::to_string(size) +
           "\nparse orvo-pack: invalid image table: 4294967280"},
      {"entry table changed", flipped, "orvo-pack: invalid crc32 "},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(Load(c.bytes, &error), nullptr) << c.what;
    // Only the start is compared here, because the CRC message goes on with values that the table
    // does not spell out; the other messages must match in full.
    EXPECT_EQ(error.substr(0, c.message.size()), c.message) << c.what;
    if (std::string(c.what) != "entry table changed") {
      EXPECT_EQ(error, c.message) << c.what;
    }
  }
  // A null error text changes nothing but the messages.
  EXPECT_EQ(Load(badMagic, nullptr), nullptr);
}

TEST_F(PackArchiveTest, TheBoundsAndLimitsAcceptTheirEdges) {
  std::string error;
  // The largest allowed name table size passes the limit check (and then
  // fails only because the names do not decode to it).
  std::string b = BuildPack({{"a", "1"}}).bytes;
  PutU32(&b, kNameOriginalOffset, kMaxNameTable);
  // The name table size lies in the part covered by the CRC; without a new checksum the load would
  // stop there and never try to decode the names.
  ResealPack(&b);
  EXPECT_EQ(Load(b, &error), nullptr);
  // Two messages differ by one letter: "name table" comes from the limit and bounds checks, "names
  // table" from decoding. Seeing the second shows that 10485760 passes where 10485761 is refused.
  EXPECT_EQ(error.find("invalid name table: "), std::string::npos) << error;
  EXPECT_NE(error.find("invalid names table: orig size 10485760"), std::string::npos) << error;

  // A name table that ends at the end of the file is inside it.
  error.clear();
  const orvo_app::testing::PackLayout namesLast = BuildPack({}, false);
  EXPECT_NE(Load(namesLast.bytes, &error), nullptr) << error;
  std::string oneMore = namesLast.bytes;
  // The bytes left from the table's start, plus one: the table now ends exactly one byte past the
  // file.
  PutU32(&oneMore, kNameStoredOffset, static_cast<uint32_t>(oneMore.size() - namesLast.nameTableOffset + 1));
  error.clear();
  EXPECT_EQ(Load(oneMore, &error), nullptr);
  EXPECT_NE(error.find("out of bound"), std::string::npos) << error;
}

TEST_F(PackArchiveTest, TheCrcCoversTheFixedPartOnly) {
  const orvo_app::testing::PackLayout good = BuildPack({{"a", "content-a"}, {"b", "content-b"}});
  std::string error;
  // Three header bytes, one entry byte and the first name byte. A new offset has to be one that
  // the earlier count and size checks let through, or another message comes first.
  for (size_t at : {size_t{4}, size_t{20}, size_t{52}, size_t{kHeaderSize + 12}, good.nameTableOffset}) {
    std::string b = good.bytes;
    b[at] ^= 0x10;
    error.clear();
    EXPECT_EQ(Load(b, &error), nullptr) << at;
    EXPECT_EQ(error.rfind("orvo-pack: invalid crc32 ", 0), 0u) << at << ": " << error;
  }
  // Content bytes and the image table (a block of literals here) are not
  // covered: the pack loads and serves the changed bytes.
  std::string b = good.bytes;
  b[good.contentBase] ^= 0x10;
  b[b.size() - 1] ^= 0x01;
  error.clear();
  std::unique_ptr<PackArchive> pack = Load(b, &error);
  ASSERT_NE(pack, nullptr) << error;
  // Does not assume which entry lies first in the content: if "a" still reads intact, the flipped
  // byte belongs to "b".
  const std::string first = Read(*pack, "a") == "content-a" ? "b" : "a";
  EXPECT_NE(Read(*pack, first), "content-" + first);
  EXPECT_EQ(Read(*pack, first).size(), 9u);
}

TEST_F(PackArchiveTest, ABadEntryFailsAloneWithItsMessage) {
  PackEntrySpec mismatch{"raw", "abc"};
  mismatch.overrideOriginal = true;
  mismatch.original = 5;
  PackEntrySpec lz4Short{"lz4", "0123456789", orvo_app::kPackEntryLz4};
  lz4Short.overrideOriginal = true;
  lz4Short.original = 12;
  PackEntrySpec huge{"huge", "x", orvo_app::kPackEntryZstd};
  huge.overrideOriginal = true;
  huge.original = 0xFFFFFFF0u;
  PackEntrySpec zstd{"zstd", "abc", orvo_app::kPackEntryZstd};
  zstd.overrideOriginal = true;
  zstd.original = 4;
  std::string error;
  std::unique_ptr<PackArchive> pack = Load(BuildPack({mismatch, lz4Short, huge, zstd, {"good", "ok"}}).bytes, &error);
  ASSERT_NE(pack, nullptr) << error;
  std::string content;
  error.clear();
  EXPECT_EQ(Read(*pack, "raw", &error), "<fail>");
  EXPECT_EQ(error, "orvo-pack: invalid content: size 3 != orig size 5");
  error.clear();
  EXPECT_EQ(Read(*pack, "lz4", &error), "<fail>");
  // The LZ4 decoder gives nothing when the size is not met, hence eval size 0, and its own message
  // stands before the archive's.
  EXPECT_NE(error.find("failed to decompress("), std::string::npos) << error;
  EXPECT_NE(error.find("\norvo-pack: invalid content: orig size 12, eval size 0"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(Read(*pack, "zstd", &error), "<fail>");
  // Unlike LZ4, zstd hands back the 3 bytes it got, so it is the comparison with 4 that refuses
  // the entry, with a single message.
  EXPECT_EQ(error, "orvo-pack: invalid content(zstd): orig size 4, eval size 3");
  // An entry claiming a decoded size beyond the cap is refused before any
  // buffer is made for it.
  error.clear();
  EXPECT_EQ(Read(*pack, "huge", &error), "<fail>");
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
  EXPECT_EQ(Read(*pack, "good"), "ok");
}

TEST_F(PackArchiveTest, ContentPastTheFileIsAReadFailure) {
  orvo_app::testing::PackLayout layout = BuildPack({{"a", "abcdef"}}, false);
  // Stored size beyond the end of the file: the entry is covered by the CRC,
  // so reseal after the change.
  PutU32(&layout.bytes, kHeaderSize + kEntryStoredSize, 0x7FFFFFFF);
  // Both sizes are changed alike: a raw entry whose sizes differ could be refused with the
  // mismatch message instead of the read failure.
  PutU32(&layout.bytes, kHeaderSize + kEntryOriginalSize, 0x7FFFFFFF);
  ResealPack(&layout.bytes);
  std::string error;
  std::unique_ptr<PackArchive> pack = Load(layout.bytes, &error);
  ASSERT_NE(pack, nullptr) << error;
  pack->setPath("/x/ui.pack");
  EXPECT_EQ(Read(*pack, "a", &error), "<fail>");
  EXPECT_EQ(error, "orvo-pack: can't read file: /x/ui.pack, rc=0");
}

}  // namespace
