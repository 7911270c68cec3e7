// Build-time tool: compresses the front-end files with the Brotli reference encoder and writes the C++ source
// of the embedded asset table.
//
//   nolva_compress_assets <output.cpp> <front-end folder> <file>...
//
// Each file's key is "/" followed by its path relative to the folder, with "/" separators. Every stream is
// decoded again and compared with its file before it is written, so a broken table never reaches the program.

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kQuality = 11;
constexpr int kWindowBits = 22;

struct Asset {
  std::string key;
  std::size_t original_size = 0;
  Bytes stored;
};

bool read_file(const fs::path& path, Bytes& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

bool compress(const Bytes& input, Bytes& out) {
  out.resize(BrotliEncoderMaxCompressedSize(input.size()));
  std::size_t size = out.size();
  if (out.empty() || !BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, input.size(), input.data(),
                                            &size, out.data())) {
    return false;
  }
  out.resize(size);
  return true;
}

bool round_trips(const Bytes& stored, const Bytes& original) {
  Bytes decoded(original.size() + 1);
  std::size_t decoded_size = decoded.size();
  return BrotliDecoderDecompress(stored.size(), stored.data(), &decoded_size, decoded.data()) ==
             BROTLI_DECODER_RESULT_SUCCESS &&
         decoded_size == original.size() && std::equal(original.begin(), original.end(), decoded.begin());
}

// A key as a C++ string literal: printable ASCII as it is, everything else as octal escapes.
std::string literal(const std::string& text) {
  std::ostringstream out;
  out << '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '?') {
      out << '\\' << c;
    } else if (c >= 0x20 && c < 0x7F) {
      out << c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out << escaped;
    }
  }
  out << '"';
  return out.str();
}

std::string render(const std::vector<Asset>& assets) {
  std::ostringstream out;
  out << "// Generated at build time by nolva_compress_assets from the front-end folder; do not edit.\n\n"
      << "#include \"assets/asset_table.hpp\"\n\n"
      << "namespace nolva::assets {\n\nnamespace {\n\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const Asset& asset = assets[i];
    out << "// " << asset.key << ": " << asset.original_size << " bytes, stored in " << asset.stored.size()
        << " (Brotli, quality " << kQuality << ", " << kWindowBits << "-bit window)\n"
        << "constexpr std::uint8_t kStored" << i << "[] = {";
    for (std::size_t b = 0; b < asset.stored.size(); ++b) {
      out << (b % 16 == 0 ? "\n    " : " ") << static_cast<int>(asset.stored[b]) << ',';
    }
    out << "\n};\n\n";
  }
  out << "constexpr AssetEntry kEntries[] = {\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    out << "    {" << literal(assets[i].key) << ", kStored" << i << "},\n";
  }
  out << "};\n\n}  // namespace\n\n"
      << "std::span<const AssetEntry> embedded_asset_entries() noexcept { return kEntries; }\n\n"
      << "}  // namespace nolva::assets\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: nolva_compress_assets <output.cpp> <front-end folder> <file>...\n";
    return 2;
  }
  const fs::path output = argv[1];
  const fs::path root = fs::absolute(argv[2]).lexically_normal();
  std::vector<Asset> assets;
  for (int i = 3; i < argc; ++i) {
    const fs::path file = fs::absolute(argv[i]).lexically_normal();
    const fs::path relative = file.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") {
      std::cerr << "nolva_compress_assets: " << file << " is not inside " << root << '\n';
      return 1;
    }
    Bytes original;
    Asset asset{"/" + relative.generic_string(), 0, {}};
    if (!read_file(file, original)) {
      std::cerr << "nolva_compress_assets: cannot read " << file << '\n';
      return 1;
    }
    if (!compress(original, asset.stored) || !round_trips(asset.stored, original)) {
      std::cerr << "nolva_compress_assets: compressing " << file << " failed\n";
      return 1;
    }
    asset.original_size = original.size();
    assets.push_back(std::move(asset));
  }
  std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.key < b.key; });
  if (std::adjacent_find(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.key == b.key; }) !=
      assets.end()) {
    std::cerr << "nolva_compress_assets: a file is listed twice\n";
    return 1;
  }

  const std::string text = render(assets);
  const fs::path partial = output.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::cerr << "nolva_compress_assets: cannot write " << partial << '\n';
      return 1;
    }
  }
  std::error_code error;
  fs::rename(partial, output, error);
  if (error) {
    std::cerr << "nolva_compress_assets: cannot write " << output << ": " << error.message() << '\n';
    return 1;
  }
  return 0;
}
