#pragma once
// A small PNG encoder for screenshots: 8-bit RGB, each row filtered with "Sub", compressed
// with deflate (fixed Huffman codes, greedy LZ77 matching). Flat GUI pixels shrink well.

#include <cstdint>
#include <string>
#include <vector>

namespace zpInspect {

// rgb: height rows of width pixels, 3 bytes each (red, green, blue), top row first.
std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgb);

// The bytes for a data: URI.
std::string Base64(const std::vector<std::uint8_t>& bytes);

}  // namespace zpInspect
