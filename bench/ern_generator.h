#pragma once
// Deterministic generator of realistic ERN 4.3 NewReleaseMessages for benchmarks: albums with
// titles, artists, resource references and P-lines, sound recordings with ISRC and duration,
// and deals, wrapped in the elements a real delivery carries around them.

#include <cstddef>
#include <string>

namespace cadenza::bench {

struct GeneratedMessage {
  std::string xml;
  std::size_t releases = 0;
  std::size_t sound_recordings = 0;
  std::size_t deals = 0;
};

// Albums are added until the document reaches at least target_bytes. The same seed and size
// give the same bytes.
GeneratedMessage generate_ern43(std::size_t target_bytes, unsigned seed = 42);

}  // namespace cadenza::bench
