#include "common/collections/seeded_hash.h"

#include <chrono>
#include <cstring>
#include <random>

namespace vorn {

namespace {

uint64_t draw_seed() {
  std::random_device device;
  uint64_t seed = (static_cast<uint64_t>(device()) << 32) ^ device();
  seed ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return seed | 1;
}

inline uint64_t read64(const char* p) {
  uint64_t value;
  std::memcpy(&value, p, 8);
  return value;
}

inline uint64_t read32(const char* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

// The two halves of the full 128-bit product, folded together: one multiplication
// mixes every bit of both operands into the result.
inline uint64_t fold_multiply(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

constexpr uint64_t kMix0 = 0xa0761d6478bd642fULL;
constexpr uint64_t kMix1 = 0xe7037ed1a0b428dbULL;

}  // namespace

uint64_t process_hash_seed() {
  static const uint64_t seed = draw_seed();
  return seed;
}

// Sixteen bytes per multiplication; a name of up to 16 bytes is read as two words
// (overlapping reads cover every byte) and costs two multiplications in all.
uint64_t seeded_hash_bytes(std::string_view bytes) {
  static const uint64_t seed = process_hash_seed() ^ fold_multiply(process_hash_seed() ^ kMix0, kMix1);
  const char* p = bytes.data();
  const size_t n = bytes.size();
  uint64_t state = seed;
  uint64_t a = 0;
  uint64_t b = 0;
  if (n <= 16) {
    if (n >= 4) {
      const size_t middle = (n >> 3) << 2;
      a = (read32(p) << 32) | read32(p + middle);
      b = (read32(p + n - 4) << 32) | read32(p + n - 4 - middle);
    } else if (n > 0) {
      a = (static_cast<uint64_t>(static_cast<unsigned char>(p[0])) << 16) |
          (static_cast<uint64_t>(static_cast<unsigned char>(p[n >> 1])) << 8) |
          static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1]));
    }
  } else {
    size_t left = n;
    while (left > 16) {
      state = fold_multiply(read64(p) ^ kMix1, read64(p + 8) ^ state);
      p += 16;
      left -= 16;
    }
    a = read64(p + left - 16);
    b = read64(p + left - 8);
  }
  return fold_multiply(kMix1 ^ n, fold_multiply(a ^ kMix1, b ^ state));
}

}  // namespace vorn
