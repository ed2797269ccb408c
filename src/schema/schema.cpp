/*
 * Answers lookups over the constant tables of one ERN schema version. tables() picks the set; the
 * other functions take it as an argument and keep no state of their own. They pass 16-bit indices
 * to one another, with kNoIndex for no entry, and compare names through text(). Elements are found
 * by hashing, pattern edges and allowed values by binary search, the rest by linear scans, so the
 * order of some table data matters.
 */
#include "schema/schema.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace cadenza::schema {

extern const Tables kErn382Tables;
extern const Tables kErn42Tables;
extern const Tables kErn43Tables;

const Tables& tables(ErnVersion version) {
  switch (version) {
    case ErnVersion::V3_8_2: return kErn382Tables;
    case ErnVersion::V4_2: return kErn42Tables;
    case ErnVersion::V4_3: return kErn43Tables;
  }
  // Reached only for a value outside the three cases above; 4.3 is then the fallback.
  return kErn43Tables;
}

std::uint16_t find_root(const Tables& t, std::string_view name) {
  for (const Root& root : t.roots) {
    if (text(t, root.name) == name) return root.type;
  }
  return kNoIndex;
}

// element_slots must be laid out with this same hash, since find_element starts probing at it;
// changing a constant or shift here means rebuilding the tables.
std::uint32_t element_hash(std::uint16_t parent, std::string_view name) {
  // The first and the last (up to) 8 bytes as little-endian numbers, the length and the parent.
  std::uint64_t head = 0, tail = 0;
  // For 8 to 15 bytes the two loads overlap: a 10-byte name gives bytes 0-7 and 2-9. Past 16 bytes
  // the middle is not hashed, so find_element has to compare the full text.
  if (name.size() >= 8) {
    std::memcpy(&head, name.data(), 8);
    std::memcpy(&tail, name.data() + name.size() - 8, 8);
    if constexpr (std::endian::native == std::endian::big) {
      head = __builtin_bswap64(head);
      tail = __builtin_bswap64(tail);
    }
  } else {
    for (std::size_t i = 0; i < name.size(); ++i) {
      head |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
    }
    tail = head;
  }
  std::uint64_t h = head * 0x9E3779B97F4A7C15ull ^ tail * 0xC2B2AE3D27D4EB4Full ^
                    (std::uint64_t{name.size()} << 32 | parent);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

const ElementDecl* find_element(const Tables& t, std::uint16_t parent, std::string_view name) {
  // The mask needs a power-of-two slot count, and at least one slot must hold kNoIndex, or the
  // search for an absent name never ends.
  const std::size_t mask = t.element_slots.size() - 1;
  for (std::size_t i = element_hash(parent, name) & mask;; i = (i + 1) & mask) {
    const std::uint16_t e = t.element_slots[i];
    if (e == kNoIndex) return nullptr;
    const ElementDecl& decl = t.elements[e];
    if (decl.parent == parent && text(t, decl.name) == name) return &decl;
  }
}

const AttributeDecl* find_attribute(const Tables& t, std::uint16_t type, std::string_view name) {
  if (type >= t.complex_types.size()) return nullptr;
  const ComplexType& ct = t.complex_types[type];
  for (const AttributeDecl& a : t.attributes.subspan(ct.first_attribute, ct.attribute_count)) {
    if (text(t, a.name) == name) return &a;
  }
  return nullptr;
}

std::uint16_t find_complex_type(const Tables& t, std::string_view name) {
  for (std::size_t i = 0; i < t.complex_types.size(); ++i) {
    if (text(t, t.complex_types[i].name) == name) return static_cast<std::uint16_t>(i);
  }
  return kNoIndex;
}

std::uint16_t find_simple_type(const Tables& t, std::string_view name) {
  for (std::size_t i = 0; i < t.simple_types.size(); ++i) {
    if (text(t, t.simple_types[i].name) == name) return static_cast<std::uint16_t>(i);
  }
  return kNoIndex;
}

std::uint16_t next_state(const Tables& t, std::uint16_t state, std::uint16_t element) {
  for (const Transition& tr : transitions_of(t, state)) {
    if (tr.element == element) return tr.target;
  }
  return kNoIndex;
}

namespace {

// The code point at `i` of UTF-8 text, advancing `i`; -1 for a malformed sequence.
long next_code_point(std::string_view s, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i++]);
  if (lead < 0x80) return lead;
  int extra;
  long cp;
  if (lead >= 0xC2 && lead <= 0xDF) extra = 1, cp = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) extra = 2, cp = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) extra = 3, cp = lead & 0x07;
  else return -1;
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return -1;
    const auto c = static_cast<unsigned char>(s[i++]);
    if ((c & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Least value for each count of continuation bytes, to refuse overlong forms: E0 80 80 decodes
  // to 0, below 0x800.
  static constexpr long kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

}  // namespace

bool pattern_matches(const Tables& t, std::uint16_t pattern, std::string_view value) {
  if (pattern >= t.pattern_automata.size()) return false;
  std::uint16_t state = t.pattern_automata[pattern].first_state;
  for (std::size_t i = 0; i < value.size();) {
    const long cp = next_code_point(value, i);
    if (cp < 0) return false;
    const PatternState& s = t.pattern_states[state];
    auto edges = t.pattern_edges.subspan(s.first_edge, s.edge_count);
    // Edges must be sorted by first and not overlap. Only the edge before the first one starting
    // beyond cp can hold it: with 0-9 and A-Z, 'B' yields the end, and stepping back reaches A-Z.
    auto it = std::upper_bound(edges.begin(), edges.end(), static_cast<char32_t>(cp),
                               [](char32_t c, const PatternEdge& e) { return c < e.first; });
    if (it == edges.begin() || (--it)->last < static_cast<char32_t>(cp)) return false;
    state = it->target;
  }
  return t.pattern_states[state].accepting;
}

int find_edition(const Tables& t, std::string_view id) {
  for (std::size_t i = 0; i < t.editions.size(); ++i) {
    if (text(t, t.editions[i]) == id) return static_cast<int>(i);
  }
  return -1;
}

const ValueSet* value_set_of(const Tables& t, std::uint16_t simple_type) {
  // The nearest type in the base chain with a value set decides. A base index past the table ends
  // the walk, and the chain must have no cycle.
  while (simple_type < t.simple_types.size()) {
    const SimpleType& s = t.simple_types[simple_type];
    if (s.value_set != kNoIndex) return &t.value_sets[s.value_set];
    simple_type = s.base;
  }
  return nullptr;
}

bool value_allowed(const Tables& t, std::uint16_t simple_type, std::string_view value, int edition) {
  const ValueSet* set = value_set_of(t, simple_type);
  if (set == nullptr) return true;
  // Also catches the -1 that find_edition gives for an unknown id, before it could become a shift
  // count.
  if (edition < 0 || edition >= static_cast<int>(t.editions.size())) return false;
  // Edition n is bit n, so edition 2 tests mask 4; the byte has room for eight editions.
  const auto bit = static_cast<std::uint8_t>(1u << edition);
  if ((set->editions & bit) == 0) return false;
  auto range = t.values.subspan(set->first, set->count);
  auto it = std::lower_bound(range.begin(), range.end(), value,
                             [&](const Value& v, std::string_view s) { return text(t, v.text) < s; });
  return it != range.end() && text(t, it->text) == value && (it->editions & bit) != 0;
}

}  // namespace cadenza::schema
