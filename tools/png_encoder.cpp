/*
 * Turns RGB pixels into a complete PNG held in memory, and bytes into Base64 text. EncodePng
 * filters the rows into one buffer, has Deflate compress it and wraps the results in chunks.
 * Deflate looks for repeats and sends literals and matches through BitWriter, which packs the
 * codes into the output vector it refers to. Two checksums are kept apart: Adler32 covers the
 * filtered data before compression, Crc32 the type and body of each chunk.
 */
#include "tools/png_encoder.h"

#include <array>

namespace zpInspect {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Table-driven CRC-32 with the reflected polynomial. The inversions at entry and exit cancel
// between calls, so passing an earlier result as crc continues it over further data.
std::uint32_t Crc32(const std::uint8_t* data, size_t n, std::uint32_t crc = 0)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// a is one plus the sum of the bytes and b the sum of the successive values of a, both modulo
// 65521. A single byte 5 gives a = 6 and b = 6, hence 0x00060006; empty data gives 1.
std::uint32_t Adler32(const Bytes& data)
{
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void PutBigEndian(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Deflate writes its bits least significant first; Huffman codes go most significant first.
class BitWriter {
public:
    explicit BitWriter(Bytes& out) : out_(out) {}
    void Bits(std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
    }
    void Code(std::uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
    }
    // Unused high bits of the last byte stay zero. On a byte boundary used_ is 0 and nothing is
    // added, so a second call is harmless.
    void Flush()
    {
        if (used_) out_.push_back(current_);
        current_ = 0;
        used_ = 0;
    }

private:
    void Bit(std::uint32_t b)
    {
        current_ |= static_cast<std::uint8_t>(b << used_);
        if (++used_ == 8) Flush();
    }
    Bytes& out_;
    std::uint8_t current_ = 0;
    int used_ = 0;
};

// The fixed code of deflate: each range of symbols has its own length and first code. Symbol 144
// becomes 0x190 in 9 bits, and 256, the end of the block, seven zero bits.
void LiteralOrLength(BitWriter& w, int symbol)
{
    if (symbol < 144)
        w.Code(0x30 + symbol, 8);
    else if (symbol < 256)
        w.Code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        w.Code(symbol - 256, 7);
    else
        w.Code(0xC0 + symbol - 280, 8);
}

struct Band {
    int base;
    int extraBits;
};
// The index plus 257 is the length symbol. Length 258 has a band of its own without extra bits, so
// the band from 227 serves only up to 257.
constexpr Band kLengths[] = {{3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 0},   {9, 0},   {10, 0},
                             {11, 1},  {13, 1},  {15, 1},  {17, 1},  {19, 2},  {23, 2},  {27, 2},  {31, 2},
                             {35, 3},  {43, 3},  {51, 3},  {59, 3},  {67, 4},  {83, 4},  {99, 4},  {115, 4},
                             {131, 5}, {163, 5}, {195, 5}, {227, 5}, {258, 0}};
constexpr Band kDistances[] = {{1, 0},     {2, 0},     {3, 0},     {4, 0},     {5, 1},     {7, 1},
                               {9, 2},     {13, 2},    {17, 3},    {25, 3},    {33, 4},    {49, 4},
                               {65, 5},    {97, 5},    {129, 6},   {193, 6},   {257, 7},   {385, 7},
                               {513, 8},   {769, 8},   {1025, 9},  {1537, 9},  {2049, 10}, {3073, 10},
                               {4097, 11}, {6145, 11}, {8193, 12}, {12289, 12}, {16385, 13}, {24577, 13}};

// Finds the last band whose base is not above value. There is no lower bound check: value must be
// at least the first base, 3 for lengths and 1 for distances.
template <size_t N>
int BandOf(const Band (&bands)[N], int value)
{
    int i = static_cast<int>(N) - 1;
    while (bands[i].base > value) --i;
    return i;
}

// Length 20 falls in band 12 (base 19), giving symbol 269 and the extra value 1 in 2 bits;
// distance 300 falls in band 16 (base 257), giving code 16 and the extra value 43 in 7 bits.
void Match(BitWriter& w, int length, int distance)
{
    const int l = BandOf(kLengths, length);
    LiteralOrLength(w, 257 + l);
    w.Bits(static_cast<std::uint32_t>(length - kLengths[l].base), kLengths[l].extraBits);
    const int d = BandOf(kDistances, distance);
    w.Code(static_cast<std::uint32_t>(d), 5);
    w.Bits(static_cast<std::uint32_t>(distance - kDistances[d].base), kDistances[d].extraBits);
}

// One fixed-Huffman block over the whole input, in a zlib wrapper.
Bytes Deflate(const Bytes& data)
{
    constexpr int kWindow = 32768;
    constexpr int kMaxMatch = 258;
    constexpr int kHashSize = 1 << 15;
    // The zlib header: deflate with a 32 KB window, the second byte making the pair a multiple of
    // 31 as the format demands.
    Bytes out = {0x78, 0x01};
    BitWriter w(out);
    w.Bits(1, 1);  // the last block
    w.Bits(1, 2);  // fixed Huffman codes
    // Holds just the latest position for each hash, -1 for none. Different bytes may share a slot,
    // which costs only a missed match because candidates are compared byte by byte.
    std::vector<int> head(kHashSize, -1);
    const int n = static_cast<int>(data.size());
    auto hash = [&](int i) { return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & (kHashSize - 1); };
    int i = 0;
    while (i < n) {
        int bestLength = 0, bestDistance = 0;
        if (i + 2 < n) {
            const int h = hash(i);
            // The byte before is the likeliest match in filtered rows; try it, then the hash.
            for (int candidate : {i - 1, head[h]}) {
                if (candidate < 0 || candidate >= i || i - candidate > kWindow) continue;
                // A match may run past i into the bytes it describes, as the decoder copies one
                // byte at a time. Five equal bytes become one literal and a match of length 4 at
                // distance 1.
                int length = 0;
                while (length < kMaxMatch && i + length < n && data[candidate + length] == data[i + length]) ++length;
                // On a tie the first candidate stays, and its distance of 1 needs no extra bits.
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = i - candidate;
                }
            }
            head[h] = i;
        }
        // Three is the shortest length deflate can express; anything less goes out as a literal.
        if (bestLength >= 3) {
            Match(w, bestLength, bestDistance);
            // Positions inside the match are entered too, so later data can refer to them; the
            // bound keeps hash from reading past the end.
            for (int k = 1; k < bestLength && i + k + 2 < n; ++k) head[hash(i + k)] = i + k;
            i += bestLength;
        } else {
            LiteralOrLength(w, data[i]);
            ++i;
        }
    }
    LiteralOrLength(w, 256);
    // The checksum must start on a byte boundary, so the last partial byte goes out first.
    w.Flush();
    PutBigEndian(out, Adler32(data));
    return out;
}

void Chunk(Bytes& png, const char* type, const Bytes& body)
{
    PutBigEndian(png, static_cast<std::uint32_t>(body.size()));
    // The checksum starts at the type, so the length field just written stays outside it.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    PutBigEndian(png, Crc32(png.data() + start, png.size() - start));
}

}  // namespace

// rgb must hold at least width * 3 * height bytes, as rows are read without a check.
std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgb)
{
    const size_t stride = static_cast<size_t>(width) * 3;
    Bytes filtered;
    filtered.reserve((stride + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rgb.data() + y * stride;
        filtered.push_back(1);  // Sub: each byte minus the same channel of the pixel to its left
        // The difference wraps modulo 256: 10 after 20 is stored as 246, and the decoder's 246 +
        // 20 gives 10 again. A row of one colour turns into that colour followed by zeros, which
        // suits the distance-1 match in Deflate.
        for (size_t x = 0; x < stride; ++x)
            filtered.push_back(static_cast<std::uint8_t>(row[x] - (x >= 3 ? row[x - 3] : 0)));
    }
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", Deflate(filtered));
    Chunk(png, "IEND", {});
    return png;
}

std::string Base64(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t b0 = bytes[i];
        // Missing bytes count as zero and their digits are replaced by '='. The single byte 0x4D
        // gives "TQ==".
        const std::uint32_t b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const std::uint32_t b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const std::uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
        out += digits[(triple >> 18) & 63];
        out += digits[(triple >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(triple >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[triple & 63] : '=';
    }
    return out;
}

}  // namespace zpInspect
