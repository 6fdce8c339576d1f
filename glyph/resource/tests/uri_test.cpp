// Resource URIs: components of hierarchical and opaque URIs, the character
// check, component look-up, query parameters, the render-time substitution
// and the prefix tests the caches choose a fetch path by.
#include "glyph/resource/uri.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zrc {
namespace {

// One URI with every part present, so that all nine component bits (0x1FF) are set together.
TEST(ResourceUriTest, HierarchicalUriHasAllNineComponents) {
  const Uri uri("http://user:secret@[fe80::1]:8080/icons/a.png;v=2?size=3#top");
  EXPECT_EQ(uri.ranges().size(), 9u);
  EXPECT_EQ(uri.flags() & 0x1FF, 0x1FFu);
  EXPECT_NE(uri.flags() & kUriIPv6Host, 0u);
  EXPECT_NE(uri.flags() & kUriNoEscapes, 0u);
  EXPECT_NE(uri.flags() & kUriHierarchical, 0u);
  EXPECT_EQ(uri.schemeType(), kUriSchemeHttp);
  EXPECT_EQ(uri.GetScheme(), "http");
  EXPECT_EQ(uri.GetComponent(kUriUser), "user");
  EXPECT_EQ(uri.GetComponent(kUriPassword), "secret");
  // GetHost takes the brackets off an IPv6 address, while GetComponent returns the text as
  // written.
  EXPECT_EQ(uri.GetHost(), "fe80::1");
  EXPECT_EQ(uri.GetComponent(kUriHost), "[fe80::1]");
  // The port begins at offset 29: 7 characters of scheme and slashes, 12 for user and password
  // with their separators, 9 for the bracketed host and 1 colon.
  EXPECT_EQ(uri.GetComponent(kUriPort), "8080");
  EXPECT_EQ(uri.GetPath(), "/icons/a.png");
  EXPECT_EQ(uri.GetComponent(kUriParameters), "v=2");
  EXPECT_EQ(uri.GetQuery(), "size=3");
  EXPECT_EQ(uri.GetComponent(kUriFragment), "top");
  EXPECT_EQ(uri.GetFileName(), "a.png");
  // Offset low, length high.
  EXPECT_EQ(uri.GetComponentRange(kUriPort), (uint64_t{4} << 32) | 29u);
  // Bits no component has.
  EXPECT_EQ(uri.GetComponentRange(0x200), 0u);
  // Two component bits at once also give 0: a range is looked up for one component at a time.
  EXPECT_EQ(uri.GetComponentRange(0x3), 0u);
}

TEST(ResourceUriTest, OpaqueAndSchemeForms) {
  struct Case {
    const char* text;
    uint32_t flags;  // all flags, scheme type included
    const char* scheme;
    const char* host;
    const char* path;
  };
  // The top three bits hold the scheme type, 0 for a scheme that is not known. Known schemes come
  // back in lower case ("HTTPS" as "https"), while "Foo+1" keeps its case. Bit 0x800 marks a path
  // that ends in a slash or in a "." or ".." segment, so "a/." has it and "a." does not.
  const Case cases[] = {
      // Only the scheme survives; the fragment bit is dropped too.
      {"data:image/png;base64,AAAA#x", 0x1u | (4u << 29), "data", "", ""},
      {"SDCard:/x", 0x1u | 0x20 | 0x4000 | 0x8000 | (6u << 29), "sdcard", "", "/x"},
      {"HTTPS:/h", 0x1u | 0x20 | 0x4000 | 0x8000 | (2u << 29), "https", "", "/h"},
      {"Foo+1:/p", 0x1u | 0x20 | 0x4000 | 0x8000, "Foo+1", "", "/p"},
      // Empty authority: no host, a directory path.
      {"file:///a/", 0x1u | 0x20 | 0x800 | 0x4000 | 0x8000 | (3u << 29), "file", "", "/a/"},
      // An empty path with an authority is still a path.
      {"ftp://h", 0x1u | 0x8 | 0x20 | 0x4000 | (5u << 29), "ftp", "h", ""},
      // No scheme: a character outside the scheme class before ':'.
      {"a_b:c/d", 0x20u | 0x4000 | 0x8000, "", "", "a_b:c/d"},
      {"/.file/x.png", 0x20u | 0x2000 | 0x4000, "", "", "/.file/x.png"},
      {"dir/%41", 0x20u | 0x4000, "", "", "dir/%41"},
      {"..", 0x20u | 0x800 | 0x4000 | 0x8000, "", "", ".."},
      {"a/.", 0x20u | 0x800 | 0x4000 | 0x8000, "", "", "a/."},
      {"a.", 0x20u | 0x4000 | 0x8000, "", "", "a."},
      {":x", 0x1u, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Uri uri(c.text);
    // Compares the whole flag word, so an unexpected extra bit fails the row too.
    EXPECT_EQ(uri.flags(), c.flags);
    EXPECT_EQ(uri.GetScheme(), c.scheme);
    EXPECT_EQ(uri.GetHost(), c.host);
    EXPECT_EQ(uri.GetPath(), c.path);
    EXPECT_EQ(uri.text(), c.text);
  }
}

TEST(ResourceUriTest, CharacterCheck) {
  struct Case {
    const char* text;
    bool valid;
  };
  // One '#' is allowed and a second is not; '%' needs two hex digits after it. Bytes outside ASCII
  // are refused, so such characters have to be percent-escaped.
  const Case cases[] = {
      {"", true},      {"a#b", true},   {"a#b#c", false},    {"%4", false},
      {"%41", true},   {"%4g", false},  {"x%", false},       {"[::1]", true},
      {"a b", false},  {"a\"b", false}, {"\xC3\xA9", false}, {"~!$&'()*+,-./:;=?@_", true},
      {"a{b}", false}, {"a\\b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Uri::IsValidText(c.text), c.valid);
    const Uri uri(c.text);
    if (!c.valid) {
      // Text that fails the check is not kept at all: the object is left with no text, flags or
      // ranges.
      EXPECT_TRUE(uri.text().empty());
      EXPECT_EQ(uri.flags(), 0u);
      EXPECT_TRUE(uri.ranges().empty());
    }
  }
  // Unchecked parsing takes any text.
  Uri unchecked;
  // With the check off, the first '#' starts the fragment and later ones belong to it.
  unchecked.Parse("a#b#c", false);
  EXPECT_EQ(unchecked.GetComponent(kUriFragment), "b#c");
  EXPECT_EQ(unchecked.GetPath(), "a");
}

TEST(ResourceUriTest, QueryParameters) {
  struct Case {
    const char* query;
    bool atFirstEqual;
    std::map<std::string, std::string> expected;
  };
  // With atFirstEqual false, "a=" and "b=c=d" are dropped but "e==f" gives e = f. With it true the
  // split is at the first '=', so "a" gets an empty value and "b" gets "c=d". A name without '='
  // is dropped either way, and the last of several equal keys wins.
  const Case cases[] = {
      {"k=v&&k=w&n", false, {{"k", "w"}}},
      {"a=&b=c=d&e==f", false, {{"e", "f"}}},
      {"a=&b=c=d&n", true, {{"a", ""}, {"b", "c=d"}}},
      {"&x=1", false, {{"x", "1"}}},
      {"=v", false, {{"", "v"}}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    // The map starts with an entry of its own to show that parsing adds to the map and does not
    // clear it.
    std::map<std::string, std::string> params{{"kept", "1"}};
    Uri::ParseQueryParams(c.query, params, c.atFirstEqual);
    std::map<std::string, std::string> expected = c.expected;
    expected.emplace("kept", "1");
    EXPECT_EQ(params, expected);
  }
}

TEST(ResourceUriTest, RenderTimeSubstitution) {
  EXPECT_EQ(ReplaceRenderTime("ws/render_time/123/tile", 7), "ws/render_time/7/tile");
  EXPECT_EQ(ReplaceRenderTime("ws/render_time//tile", -5), "ws/render_time/-5/tile");
  EXPECT_EQ(ReplaceRenderTime("h/render_timex/9/a/b", 1), "h/render_timex/1/a/b");
  // Left alone because no slash closes the number: the segment after render_time is replaced only
  // when more path follows it. An empty segment, as in the second case, is filled in.
  EXPECT_EQ(ReplaceRenderTime("ws/render_time/123", 7), "ws/render_time/123");
  EXPECT_EQ(ReplaceRenderTime("ws/render_time", 7), "ws/render_time");
  EXPECT_EQ(ReplaceRenderTime("ws/tile/1/2", 7), "ws/tile/1/2");
}

TEST(ResourceUriTest, PrefixTests) {
  struct Case {
    const char* text;
    bool assetOrFile, local, httpOrGlobal, path;
  };
  const Case cases[] = {
      {"asset:/x", true, false, false, false},        {"FILE://", true, false, false, false},
      {"asset:", false, false, false, false},         {"local:/x/", false, true, false, false},
      {"local:/", false, false, false, false},        {"http://a", false, false, true, false},
      {"HTTPS:/", false, false, true, false},         {"http:/", false, false, false, false},
      {"global_image:/a", false, false, true, false}, {"global-image:/a", false, false, false, false},
      {"GLOBAL_IMA:/", false, false, true, false},    {"path://a", false, false, false, true},
      {"path:/", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // All four tests run on every row, and no row expects more than one to be true, so a prefix
    // claimed by two of them would be caught.
    EXPECT_EQ(UriIsAssetOrFile(c.text), c.assetOrFile);
    EXPECT_EQ(UriIsLocal(c.text), c.local);
    EXPECT_EQ(UriIsHttpOrGlobalImage(c.text), c.httpOrGlobal);
    EXPECT_EQ(UriIsPath(c.text), c.path);
  }
}

}  // namespace
}  // namespace zrc
