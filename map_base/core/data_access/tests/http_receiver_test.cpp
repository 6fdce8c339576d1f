/*
 * Tests the receiver's body buffer, how it grows, drops consumed bytes and refuses bad input, and
 * the default answers of its processing hooks.
 */
#include "map_base/core/data_access/http_receiver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Body(const maco::HttpReceiver& receiver) {
  // The length is passed explicitly, so the body needs no terminating zero.
  return std::string(reinterpret_cast<const char*>(receiver.GetData()), static_cast<size_t>(receiver.GetLength()));
}

TEST(HttpReceiverTest, AppendGrowsByTwiceTheAppendedLengthAndConsumeKeepsTheRest) {
  vitrel::SmartPtr<maco::HttpReceiver> receiver = vitrel::MakeSmart<maco::HttpReceiver>(nullptr);
  // The old capacity grows by twice the new piece: 0 + 2 * 10 = 20 here, and later 20 + 2 * 8 =
  // 36.
  EXPECT_TRUE(receiver->Append("0123456789", 10));
  EXPECT_EQ(receiver->GetCapacity(), 20);
  EXPECT_EQ(receiver->GetLength(), 10);
  // The grown bytes beyond the body are zero.
  for (int32_t i = 10; i < 20; ++i) EXPECT_EQ(receiver->GetData()[i], 0) << i;
  EXPECT_TRUE(receiver->Append("abcde", 5));
  EXPECT_EQ(receiver->GetCapacity(), 20);  // fits without growing
  EXPECT_EQ(Body(*receiver), "0123456789abcde");
  EXPECT_TRUE(receiver->Append("FGHIJKLM", 8));  // 23 > 20: grows to 36
  EXPECT_EQ(receiver->GetCapacity(), 36);
  EXPECT_EQ(Body(*receiver), "0123456789abcdeFGHIJKLM");

  // Bytes leave from the front: 23 - 4 = 19 remain, and consuming those empties the body without
  // shrinking the buffer.
  receiver->Consume(4);
  EXPECT_EQ(Body(*receiver), "456789abcdeFGHIJKLM");
  receiver->Consume(19);
  EXPECT_EQ(receiver->GetLength(), 0);
  EXPECT_EQ(receiver->GetCapacity(), 36);
}

TEST(HttpReceiverTest, BadPiecesAreRefusedAndTheHooksAnswerTheirDefaults) {
  vitrel::SmartPtr<maco::HttpReceiver> receiver = vitrel::MakeSmart<maco::HttpReceiver>(nullptr);
  EXPECT_FALSE(receiver->Append(nullptr, 3));
  EXPECT_FALSE(receiver->Append("abc", -1));
  EXPECT_TRUE(receiver->Append(nullptr, 0));
  EXPECT_TRUE(receiver->Append("abc", 3));
  // The refusal must come before any copying, since the source holds far fewer bytes than the
  // stated length.
  EXPECT_FALSE(receiver->Append("x", maco::HttpReceiver::kMaxCapacity));  // the body would pass the limit
  EXPECT_EQ(Body(*receiver), "abc");
  // Consuming more than the 3 bytes held just empties the body.
  receiver->Consume(10);
  EXPECT_EQ(receiver->GetLength(), 0);

  EXPECT_TRUE(receiver->Parse());
  EXPECT_FALSE(receiver->Process());
  EXPECT_FALSE(receiver->IsDone());
  EXPECT_TRUE(receiver->Finish());
  EXPECT_TRUE(receiver->IsDone());
}

}  // namespace
