// The usage reports of a style service's resource book: a report spends
// the budget and clears the counts only when its line was sent.
#include "style/service/style_resource_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "style/service/style_service_constants.h"

namespace style_service {
namespace {

TEST(StyleResourceBookTest, UnsentReportsKeepTheCountsAndTheBudget) {
  StyleResourceBook book;
  book.StartReports(2);
  book.CountUse(kAssetStyleFile, "0");
  book.CountUse(kAssetStyleFile, "0");
  book.CountUse(5, "204");

  // Nothing can send the line: every attempt keeps what it would report.
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(book.ReportUsage());
  EXPECT_EQ(book.GetUsageCount(kAssetStyleFile, "0"), 2);
  EXPECT_EQ(book.GetUsageCount(5, "204"), 1);
  EXPECT_TRUE(book.IsReporting());

  // A sender that refuses the line changes nothing either.
  std::vector<std::string> lines;
  bool accept = false;
  book.SetReportSender([&](const std::string& line) {
    lines.push_back(line);
    return accept;
  });
  EXPECT_FALSE(book.ReportUsage());
  EXPECT_EQ(lines, (std::vector<std::string>{"0:2&204:1&"}));
  EXPECT_EQ(book.GetUsageCount(kAssetStyleFile, "0"), 2);

  // A sent line clears the counts and spends one report of the budget; with
  // nothing counted nothing is sent.
  accept = true;
  EXPECT_TRUE(book.ReportUsage());
  EXPECT_EQ(lines.back(), "0:2&204:1&");
  EXPECT_EQ(book.GetUsageCount(kAssetStyleFile, "0"), 0);
  EXPECT_EQ(book.GetUsageCount(5, "204"), 0);
  EXPECT_TRUE(book.IsReporting());
  EXPECT_FALSE(book.ReportUsage());
  EXPECT_EQ(lines.size(), 2u);
  book.CountUse(5, "204");
  EXPECT_TRUE(book.ReportUsage());
  EXPECT_EQ(lines.back(), "204:1&");
  EXPECT_FALSE(book.IsReporting()) << "the budget of two is spent";
  book.CountUse(5, "204");
  EXPECT_FALSE(book.ReportUsage());
  EXPECT_EQ(lines.size(), 3u);
}

}  // namespace
}  // namespace style_service
