#pragma once
// Hashes of names and references taken from documents, for the hash tables that index them.
// The key is drawn at random once per process, so a document cannot be made of keys that
// collide in those tables (which would make their lookups quadratic): SipHash-1-3, the
// keyed hash meant for tables over untrusted keys.

#include <cstdint>
#include <string_view>

namespace cadenza {

struct SipKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

// SipHash-c-d of bytes under key.
template <int CompressionRounds, int FinalRounds>
std::uint64_t siphash(std::string_view bytes, SipKey key);

// SipHash-1-3 under the process's key.
std::uint64_t keyed_hash(std::string_view bytes);

}  // namespace cadenza
