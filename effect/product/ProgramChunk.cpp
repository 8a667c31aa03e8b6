/*
 * Packs a program into a chunk and unpacks it. A chunk holds a 4-byte magic, the values as raw
 * float bits, then a name field at kValuesEnd, every word little-endian on any machine. read also
 * takes shorter chunks and keeps only their whole values.
 */
#include "effect/product/ProgramChunk.h"

#include <cmath>
#include <cstring>

namespace programchunk {
namespace {

    void putLe32(uint8_t* out, uint32_t v)
    {
        out[0] = static_cast<uint8_t>(v);
        out[1] = static_cast<uint8_t>(v >> 8);
        out[2] = static_cast<uint8_t>(v >> 16);
        out[3] = static_cast<uint8_t>(v >> 24);
    }

    uint32_t getLe32(const uint8_t* in)
    {
        return uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
    }

}  // namespace

void write(const float (&values)[kValueCount], const char* name, uint8_t* out)
{
    putLe32(out, kMagic);
    for (int i = 0; i < kValueCount; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        putLe32(out + 4 + 4 * i, bits);
    }
    writeName(name, out);
}

void writeName(const char* name, uint8_t* out)
{
    uint8_t* field = out + kValuesEnd;
    std::memset(field, 0, kNameBytes);
    if (name != nullptr) {
        // At most kNameBytes - 1 bytes go into the zeroed field, so a longer name is cut and the
        // field always ends in a zero byte.
        const size_t n = strnlen(name, kNameBytes - 1);
        std::memcpy(field, name, n);
    }
}

Parsed read(const uint8_t* data, int64_t size)
{
    Parsed p {};
    if (data == nullptr || size < 4 || getLe32(data) != kMagic)
        return p;
    const int64_t whole = (size - 4) / 4;
    // Only whole values count: a 10-byte chunk gives (10 - 4) / 4 = 1 value and consumes 8 bytes.
    const int count = whole < kValueCount ? static_cast<int>(whole) : kValueCount;
    for (int i = 0; i < count; ++i) {
        const uint32_t bits = getLe32(data + 4 + 4 * i);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        // One value that is not finite rejects the whole chunk.
        if (!std::isfinite(v))
            return Parsed {};
        p.values[i] = v;
    }
    p.valueCount = count;
    p.consumed = 4 + 4 * count;
    // The name is taken only from a full-size chunk, and its last byte is forced to zero.
    if (size >= kSize) {
        std::memcpy(p.name, data + kValuesEnd, kNameBytes);
        p.name[kNameBytes - 1] = '\0';
        p.hasName = true;
        p.consumed = kSize;
    }
    return p;
}

}  // namespace programchunk
