/*
 * Decompresses a complete stream by handing all the input to the decoder at once and enlarging the
 * output buffer between calls until the decoder reports the end or the limit is reached.
 */
#include "platform/brotli/decoder.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>
#include <string>

namespace nolva::brotli {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

Expected<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stream, std::size_t max_output) {
  const Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return fail("Brotli: out of memory");

  // At least one byte, so that doubling can make progress after an empty stream, but never more
  // than the limit.
  std::vector<std::uint8_t> output(std::min(std::max<std::size_t>(stream.size(), 1), max_output));
  std::size_t produced = 0;
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  while (true) {
    // Worked out afresh each turn, because resizing may move the buffer; only the count in
    // produced survives it.
    std::uint8_t* next_out = output.data() + produced;
    std::size_t available_out = output.size() - produced;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    produced = output.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return fail("Brotli: " + std::to_string(available_in) + " bytes after the stream's end");
        output.resize(produced);
        return output;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        if (output.size() >= max_output) {
          return fail("Brotli: decoded data exceeds " + std::to_string(max_output) + " bytes");
        }
        // Comparing with half the limit avoids overflow in the doubling. With a limit of 100, a
        // buffer of 64 goes straight to 100.
        output.resize(output.size() > max_output / 2 ? max_output : output.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The whole stream was supplied at the start, so a request for more means that its end is
        // missing.
        return fail("Brotli: the stream is truncated");
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return fail(std::string("Brotli: corrupt stream (") +
                    BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())) + ")");
    }
  }
}

}  // namespace nolva::brotli
