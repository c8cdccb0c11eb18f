/*
 * Computes an MD5 digest of a message that arrives in pieces. update gathers bytes in a 64-byte
 * buffer and passes each full block to _transform, which mixes it into the four state words.
 * finalize sends the padding and the length through the same update before it writes the state
 * out. The byte count also tells how full the buffer is, so the two must advance together. After
 * finalize the state is all zero and not the starting values, so an object serves one message.
 */
#include "Base/Text/MD5.h"

#include "Base/Text/UUID.h"

#include <cstring>

namespace KALTO
{
namespace
{
// Chooses bit by bit: y where x has a one, z where it has a zero.
constexpr std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    return (x & y) | (~x & z);
}
// The same choice with z as the selector: x where z has a one, y where it has a zero.
constexpr std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    return (x & z) | (y & ~z);
}
constexpr std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    return x ^ y ^ z;
}
constexpr std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    return y ^ (x | ~z);
}

// n must lie between 1 and 31, as a shift by 32 is undefined; the steps below use 4 to 23.
constexpr std::uint32_t RotateLeft(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Changes only a. The callers pass the four words in turned order instead of moving their values
// around.
template <std::uint32_t (*Fn)(std::uint32_t, std::uint32_t, std::uint32_t)>
inline void Step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t x, int s,
                 std::uint32_t ac)
{
    a = RotateLeft(a + Fn(b, c, d) + x + ac, s) + b;
}

// A single one bit and then zeros. finalize takes between 1 and 64 bytes of it.
constexpr unsigned char Padding[64] = {0x80};

inline void StoreLittleEndian(unsigned char* out, std::uint32_t value)
{
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

inline std::uint32_t LoadLittleEndian(unsigned char const* in)
{
    return std::uint32_t(in[0]) | (std::uint32_t(in[1]) << 8) | (std::uint32_t(in[2]) << 16) |
           (std::uint32_t(in[3]) << 24);
}
} // namespace

MD5::MD5() noexcept : _count{0, 0}, _state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, _buffer{}, _block{} {}

void MD5::update(void const* data, std::uint32_t count) noexcept
{
    if (count == 0)
        return;
    auto const* input = static_cast<unsigned char const*>(data);
    // Bytes already waiting in the buffer, read before the count moves on. The wrap of the low
    // word at 2^29 does not disturb this, as 2^29 is a multiple of 64.
    std::uint32_t index = _count[0] & 0x3F;

    // The bits from 29 upwards carry into the high word: 0x1FFFFFFF plus 1 leaves 0 in the low
    // word and adds 1 to the high one.
    std::uint64_t const low = std::uint64_t(_count[0]) + count;
    _count[0] = static_cast<std::uint32_t>(low & 0x1FFFFFFF);
    _count[1] += static_cast<std::uint32_t>(low >> 29);

    std::uint32_t const partLength = 64 - index;
    std::uint32_t i = 0;
    // A buffer that becomes exactly full is transformed at once, so at most 63 bytes wait between
    // calls.
    if (count >= partLength)
    {
        std::memcpy(_buffer + index, input, partLength);
        _transform(_buffer);
        // Whole blocks are read straight from the input without a copy into the buffer.
        for (i = partLength; count - i >= 64; i += 64)
            _transform(input + i);
        index = 0;
    }
    std::memcpy(_buffer + index, input + i, count - i);
}

void MD5::finalize(UUID& result) noexcept
{
    // The length must be taken before the padding, because update counts the padding too. The high
    // word counts units of 2^29 bytes, which are 2^32 bits, so it is already the upper half of the
    // bit count.
    unsigned char bits[8];
    StoreLittleEndian(bits, _count[0] << 3);
    StoreLittleEndian(bits + 4, _count[1]);

    std::uint32_t const index = _count[0] & 0x3F;
    // Fills up to 56 bytes modulo 64, which leaves eight for the length: an index of 3 takes 53
    // bytes, while 60 takes 60 and runs into one more block.
    update(Padding, index < 56 ? 56 - index : 120 - index);
    // Completes the block, so the last transform runs inside this call and the state is final.
    update(bits, 8);

    for (int i = 0; i < 4; ++i)
        StoreLittleEndian(result.bytes + 4 * i, _state[i]);

    // The state holds message bytes; leave nothing of them behind.
    std::memset(_count, 0, sizeof(_count));
    std::memset(_state, 0, sizeof(_state));
    std::memset(_buffer, 0, sizeof(_buffer));
    std::memset(_block, 0, sizeof(_block));
}

void MD5::_transform(unsigned char const* block) noexcept
{
    // The words are loaded into the member and not into a local array, so the wipe in finalize
    // reaches them.
    std::uint32_t* x = _block;
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLittleEndian(block + 4 * i);

    std::uint32_t a = _state[0], b = _state[1], c = _state[2], d = _state[3];

    // The first round takes the words in order. Each step uses the result of the one before it, so
    // the lines cannot change places.
    Step<F>(a, b, c, d, x[0], 7, 0xd76aa478);
    Step<F>(d, a, b, c, x[1], 12, 0xe8c7b756);
    Step<F>(c, d, a, b, x[2], 17, 0x242070db);
    Step<F>(b, c, d, a, x[3], 22, 0xc1bdceee);
    Step<F>(a, b, c, d, x[4], 7, 0xf57c0faf);
    Step<F>(d, a, b, c, x[5], 12, 0x4787c62a);
    Step<F>(c, d, a, b, x[6], 17, 0xa8304613);
    Step<F>(b, c, d, a, x[7], 22, 0xfd469501);
    Step<F>(a, b, c, d, x[8], 7, 0x698098d8);
    Step<F>(d, a, b, c, x[9], 12, 0x8b44f7af);
    Step<F>(c, d, a, b, x[10], 17, 0xffff5bb1);
    Step<F>(b, c, d, a, x[11], 22, 0x895cd7be);
    Step<F>(a, b, c, d, x[12], 7, 0x6b901122);
    Step<F>(d, a, b, c, x[13], 12, 0xfd987193);
    Step<F>(c, d, a, b, x[14], 17, 0xa679438e);
    Step<F>(b, c, d, a, x[15], 22, 0x49b40821);

    // The second round starts at word 1 and goes on by 5, modulo 16.
    Step<G>(a, b, c, d, x[1], 5, 0xf61e2562);
    Step<G>(d, a, b, c, x[6], 9, 0xc040b340);
    Step<G>(c, d, a, b, x[11], 14, 0x265e5a51);
    Step<G>(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    Step<G>(a, b, c, d, x[5], 5, 0xd62f105d);
    Step<G>(d, a, b, c, x[10], 9, 0x02441453);
    Step<G>(c, d, a, b, x[15], 14, 0xd8a1e681);
    Step<G>(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    Step<G>(a, b, c, d, x[9], 5, 0x21e1cde6);
    Step<G>(d, a, b, c, x[14], 9, 0xc33707d6);
    Step<G>(c, d, a, b, x[3], 14, 0xf4d50d87);
    Step<G>(b, c, d, a, x[8], 20, 0x455a14ed);
    Step<G>(a, b, c, d, x[13], 5, 0xa9e3e905);
    Step<G>(d, a, b, c, x[2], 9, 0xfcefa3f8);
    Step<G>(c, d, a, b, x[7], 14, 0x676f02d9);
    Step<G>(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    // The third round starts at word 5 and goes on by 3, modulo 16.
    Step<H>(a, b, c, d, x[5], 4, 0xfffa3942);
    Step<H>(d, a, b, c, x[8], 11, 0x8771f681);
    Step<H>(c, d, a, b, x[11], 16, 0x6d9d6122);
    Step<H>(b, c, d, a, x[14], 23, 0xfde5380c);
    Step<H>(a, b, c, d, x[1], 4, 0xa4beea44);
    Step<H>(d, a, b, c, x[4], 11, 0x4bdecfa9);
    Step<H>(c, d, a, b, x[7], 16, 0xf6bb4b60);
    Step<H>(b, c, d, a, x[10], 23, 0xbebfbc70);
    Step<H>(a, b, c, d, x[13], 4, 0x289b7ec6);
    Step<H>(d, a, b, c, x[0], 11, 0xeaa127fa);
    Step<H>(c, d, a, b, x[3], 16, 0xd4ef3085);
    Step<H>(b, c, d, a, x[6], 23, 0x04881d05);
    Step<H>(a, b, c, d, x[9], 4, 0xd9d4d039);
    Step<H>(d, a, b, c, x[12], 11, 0xe6db99e5);
    Step<H>(c, d, a, b, x[15], 16, 0x1fa27cf8);
    Step<H>(b, c, d, a, x[2], 23, 0xc4ac5665);

    // The fourth round starts at word 0 and goes on by 7, modulo 16.
    Step<I>(a, b, c, d, x[0], 6, 0xf4292244);
    Step<I>(d, a, b, c, x[7], 10, 0x432aff97);
    Step<I>(c, d, a, b, x[14], 15, 0xab9423a7);
    Step<I>(b, c, d, a, x[5], 21, 0xfc93a039);
    Step<I>(a, b, c, d, x[12], 6, 0x655b59c3);
    Step<I>(d, a, b, c, x[3], 10, 0x8f0ccc92);
    Step<I>(c, d, a, b, x[10], 15, 0xffeff47d);
    Step<I>(b, c, d, a, x[1], 21, 0x85845dd1);
    Step<I>(a, b, c, d, x[8], 6, 0x6fa87e4f);
    Step<I>(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    Step<I>(c, d, a, b, x[6], 15, 0xa3014314);
    Step<I>(b, c, d, a, x[13], 21, 0x4e0811a1);
    Step<I>(a, b, c, d, x[4], 6, 0xf7537e82);
    Step<I>(d, a, b, c, x[11], 10, 0xbd3af235);
    Step<I>(c, d, a, b, x[2], 15, 0x2ad7d2bb);
    Step<I>(b, c, d, a, x[9], 21, 0xeb86d391);

    // Added to the old state and not put in its place, which chains this block to all the blocks
    // before it.
    _state[0] += a;
    _state[1] += b;
    _state[2] += c;
    _state[3] += d;
}
} // namespace KALTO
