/*
 * Feeds decompress() fixed streams and checks the bytes or the error message that comes back.
 * Success means one complete stream with nothing behind it and a result within the optional size
 * limit; anything else returns an error instead of partial output. The message texts are part of
 * what is tested.
 */
#include "platform/brotli/decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nolva::brotli::decompress;
using Bytes = std::vector<std::uint8_t>;

// "hello hello hello hello\n" compressed at quality 11 with a 22-bit window.
const Bytes kHelloStream = {0x1b, 0x17, 0x00, 0xf8, 0x8d, 0x94, 0x6e, 0xde, 0x44, 0x55, 0x86, 0xd6,
                            0x0a, 0x20, 0x6c, 0x6f, 0x4a, 0x11, 0x79, 0xe2, 0x80, 0xae, 0x16};
const std::string kHello = "hello hello hello hello\n";

TEST(BrotliDecoder, DecodesACompleteStream) {
  const auto decoded = decompress(kHelloStream);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), kHello);
}

TEST(BrotliDecoder, GrowsPastTheStoredLength) {
  // 4096 zero bytes in 13 bytes; the buffer must grow many times over.
  const Bytes zeros = {0x1b, 0xff, 0x0f, 0xf8, 0x27, 0x00, 0xe2, 0xb1, 0x40, 0x20, 0xf7, 0x00, 0x00};
  const auto decoded = decompress(zeros);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(*decoded, Bytes(4096, 0x00));
}

TEST(BrotliDecoder, AnythingButOneWholeStreamIsAnError) {
  struct Case {
    const char* what;
    Bytes stream;
    const char* message;
  };
  Bytes truncated(kHelloStream.begin(), kHelloStream.end() - 1);
  Bytes trailing = kHelloStream;
  trailing.push_back(0x00);
  Bytes corrupt = kHelloStream;
  corrupt[0] = 0xff;
  // Empty input counts as truncated. A null message marks the case where only the start of the
  // text is fixed, since the reason in the brackets comes from the decoder.
  const Case cases[] = {
      {"empty", {}, "Brotli: the stream is truncated"},
      {"truncated", truncated, "Brotli: the stream is truncated"},
      {"trailing byte", trailing, "Brotli: 1 bytes after the stream's end"},
      {"corrupt", corrupt, nullptr},
  };
  for (const auto& c : cases) {
    const auto decoded = decompress(c.stream);
    ASSERT_FALSE(decoded.has_value()) << c.what;
    if (c.message)
      EXPECT_EQ(decoded.error().message, c.message) << c.what;
    else
      EXPECT_EQ(decoded.error().message.rfind("Brotli: corrupt stream (", 0), 0u) << decoded.error().message;
  }
}

TEST(BrotliDecoder, RefusesOutputBeyondTheLimit) {
  // The limit is inclusive: the text has 24 bytes, so 24 passes and 23 fails, and the error names
  // the limit and not the decoded size.
  EXPECT_TRUE(decompress(kHelloStream, kHello.size()).has_value());
  const auto limited = decompress(kHelloStream, kHello.size() - 1);
  ASSERT_FALSE(limited.has_value());
  EXPECT_EQ(limited.error().message, "Brotli: decoded data exceeds 23 bytes");
}

}  // namespace
