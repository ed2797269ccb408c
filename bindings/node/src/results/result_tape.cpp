#include "results/result_tape.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "results/short_text_table.h"
#include "results/text_memo.h"
#include "util/datetime.h"
#include "util/duration.h"

namespace cadenza::node {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

std::uint64_t word_at(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

std::uint32_t half_word_at(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Whether a byte of w is zero (exact, whatever the other bytes).
constexpr bool has_zero_byte(std::uint64_t w) { return ((w - kEveryByte) & ~w & kHighBits) != 0; }

// Whether a byte of w needs escaping in a JSON string: below 0x20, a quote or a backslash.
constexpr bool has_json_special(std::uint64_t w) {
  return ((w - 0x20 * kEveryByte) & ~w & kHighBits) != 0 ||
         has_zero_byte(w ^ ('"' * kEveryByte)) || has_zero_byte(w ^ ('\\' * kEveryByte));
}

bool ascii_only(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    if ((word_at(s.data() + i) & kHighBits) != 0) return false;
  }
  // The tail as the last word, which overlaps words already read.
  if (i != s.size() && s.size() >= 8) return (word_at(s.data() + s.size() - 8) & kHighBits) == 0;
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  }
  return true;
}

// Appends s as a JSON string: quotes, backslashes and control characters escaped.
void append_json_string(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Eight bytes at a time while none needs escaping.
    while (i + 8 <= s.size() && !has_json_special(word_at(s.data() + i))) i += 8;
    if (i == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    static constexpr char kHex[] = "0123456789abcdef";
    const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
    out.append(escaped, sizeof escaped);
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

// The characters of UTF-8 text, in order, to put(char32_t); a byte that starts no well-formed
// sequence reads as U+FFFD (the result's texts are well-formed: this only keeps reads in bounds).
template <class Put>
void for_each_character(std::string_view s, Put put) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    bool well_formed = length != 0 && i + length <= s.size();
    for (std::size_t k = 1; well_formed && k < length; ++k) {
      well_formed = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    }
    if (!well_formed) {
      put(char32_t{0xFFFD});
      ++i;
      continue;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    put(c);
    i += length;
  }
}

// UTF-16 code units of valid UTF-8: one per scalar value, two for those above U+FFFF.
std::uint32_t utf16_length(std::string_view s) {
  std::size_t units = 0;
  for (unsigned char c : s) units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
  return static_cast<std::uint32_t>(units);
}

// A field of a fixed record; optional fields take one bit of the record's presence mask.
struct Field {
  const char* key;
  bool optional;
};

constexpr Field kTrack[] = {{"trackId", false}, {"title", false}, {"artist", false},
                            {"duration", true}, {"position", true}, {"discNumber", true},
                            {"isrc", true}, {"resourceReference", true}, {"subtitle", true},
                            {"contributors", false}};
constexpr Field kPerson[] = {{"name", false}, {"roles", false}};
constexpr Field kIdentifier[] = {{"type", false}, {"value", false}, {"namespace", true}};
constexpr Field kLine[] = {{"year", true}, {"text", false}};
// Inside resource objects: snake_case; a file's keys are missing where absent (most files
// give a few of them).
constexpr Field kFile[] = {{"technical_reference", true}, {"type", true}, {"codec", true},
                           {"container_format", true}, {"bitrate", true},
                           {"sample_rate", true}, {"bits_per_sample", true},
                           {"channels", true}, {"is_preview", true}, {"uri", true},
                           {"hash_sum", true}, {"hash_algorithm", true}, {"file_size", true}};
constexpr Field kPeriod[] = {{"startDate", true}, {"endDate", true}};
constexpr Field kPrice[] = {{"priceType", true}, {"priceCode", true}, {"wholesalePrice", true},
                            {"wholesaleCurrency", true}, {"suggestedRetailPrice", true},
                            {"suggestedRetailCurrency", true}};
constexpr Field kRelease[] = {
    {"releaseId", false}, {"title", false}, {"defaultTitle", false}, {"subtitle", true},
    {"displayArtist", false}, {"releaseType", false}, {"genre", true}, {"subGenre", true},
    {"trackCount", false}, {"discCount", true}, {"releaseDate", true},
    {"originalReleaseDate", true}, {"labelName", true}, {"tracks", false},
    {"identifiers", false}, {"artists", false}, {"contributors", false}, {"pLine", true},
    {"cLine", true}, {"parentalWarning", true}, {"releaseTypes", false}};
// Every key present, null where absent: none takes a bit.
constexpr Field kResource[] = {{"bitrate", false},       {"duration_seconds", false},
                               {"duration_string", false}, {"file_format", false},
                               {"file_size", false},      {"resource_id", false},
                               {"resource_type", false},  {"sample_rate", false},
                               {"title", false},          {"type", false},
                               {"subtitle", false},       {"parental_warning", false},
                               {"p_line", false},         {"c_line", false},
                               {"files", false}};
constexpr Field kDeal[] = {{"dealId", false}, {"releases", false}, {"startDate", true},
                           {"endDate", true}, {"territories", false}, {"usageRights", false},
                           {"restrictions", false}, {"commercialModel", false},
                           {"excludedTerritories", false}, {"commercialModels", false},
                           {"useTypes", false}, {"validityPeriods", false}, {"takeDown", false},
                           {"allDealsCancelled", false}, {"isPreOrderDeal", true},
                           {"isPromotional", true}, {"preOrderReleaseDate", true},
                           {"preOrderPreviewDate", true}, {"releaseDisplayStartDate", true},
                           {"trackListingPreviewStartDate", true},
                           {"coverArtPreviewStartDate", true}, {"clipPreviewStartDate", true},
                           {"prices", false}, {"distributionChannels", false},
                           {"excludedDistributionChannels", false}, {"effectiveDate", true}};
constexpr Field kStatistics[] = {{"parseTimeMs", false}, {"memoryUsedBytes", false},
                                 {"elementCount", false}, {"attributeCount", false},
                                 {"commentCount", false}, {"extensionCount", false},
                                 {"namespaceCount", false}, {"fileSizeBytes", false}};
constexpr Field kFidelity[] = {{"fidelityLevel", false},
                               {"canonicalizationAlgorithm", false},
                               {"commentsPreserved", false},
                               {"extensionsPreserved", false},
                               {"processingInstructionsPreserved", false},
                               {"attributeOrderPreserved", false},
                               {"namespacePrefixesPreserved", false}};
constexpr Field kMessage[] = {
    {"messageId", false}, {"messageType", false}, {"messageDate", false},
    {"senderName", false}, {"senderId", false}, {"recipientName", false},
    {"recipientId", false}, {"version", false}, {"profile", true},
    {"releaseCount", false}, {"trackCount", false}, {"dealCount", false},
    {"resourceCount", false}, {"totalDurationSeconds", false}, {"releases", false},
    {"resources", false}, {"deals", false}, {"statistics", true}, {"fidelityInfo", true},
    {"messageThreadId", true}, {"messageControlType", true}, {"updateIndicator", true},
    {"validation", true}, {"raw", true}};
constexpr Field kValidation[] = {
    {"valid", false}, {"errors", false}, {"warnings", false}, {"omitted", false}};
constexpr Field kFinding[] = {{"line", false}, {"column", false}, {"offset", false},
                              {"path", false}, {"rule", false},   {"message", false},
                              {"severity", false}};

class Writer {
 public:
  Tape tape;

  // The tape, its texts cut to their end and its last side segment closed.
  Tape finish() {
    tape.texts.resize(texts_end_);
    if (!tape.side.empty()) tape.side.back().push_back(']');
    return std::move(tape);
  }

  void text(std::string_view s) {
    if (s.size() < kLongTextUnits && short_ascii(s)) return short_latin1(s);
    if (ascii_only(s)) return ascii_text(s);
    const std::uint32_t units = utf16_length(s);
    if (units >= kLongTextUnits) {
      long_text(s, false);
    } else {
      short_text(s, units);
    }
  }
  // A text known to hold ASCII characters only.
  void ascii_text(std::string_view s) {
    if (s.size() >= kLongTextUnits) {
      long_text(s, true);
    } else {
      short_latin1(s);
    }
  }
  void text(const std::string& s) { text(std::string_view(s)); }
  void text(const std::optional<std::string>& s) {
    if (s) text(std::string_view(*s));
  }
  void number(double d) {
    code(TapeCode::Number);
    tape.numbers.push_back(d);
  }
  void number(const std::optional<std::uint32_t>& n) {
    if (n) number(static_cast<double>(*n));
  }
  void boolean(bool b) { code(b ? TapeCode::True : TapeCode::False); }
  void boolean(const std::optional<bool>& b) {
    if (b) boolean(*b);
  }
  void null() { code(TapeCode::Null); }
  // A date in RFC 3339. The last one's text is kept: a deal's dates repeat each other and its
  // release's.
  void date(const DateTime& t) {
    if (!last_date_ || *last_date_ != t) {
      last_date_ = t;
      last_date_text_ = format_rfc3339(t);
    }
    text(std::string_view(last_date_text_));
  }
  // The value, or null when absent.
  template <class T>
  void or_null(const std::optional<T>& v) {
    if (!v) {
      null();
    } else if constexpr (std::is_same_v<T, std::string>) {
      text(*v);
    } else if constexpr (std::is_same_v<T, bool>) {
      boolean(*v);
    } else {
      number(static_cast<double>(*v));
    }
  }
  // Starts an object of n keys chosen by the document: each key's text, then its value.
  void keyed(std::size_t n, TapeCode kind = TapeCode::Keyed) {
    code(kind, static_cast<std::uint32_t>(n));
  }
  void array(std::size_t n) {
    code(TapeCode::Array, static_cast<std::uint32_t>(n));
  }
  // An object of a key list that is not one of the fixed records (the tree's elements); the
  // key list, joined, identifies it across calls.
  std::uint32_t named_shape(const std::vector<std::string>& keys) {
    shape_key_.assign(1, 'T');
    for (const std::string& key : keys) shape_key_.append(key).push_back('\0');
    auto [at, added] = named_.try_emplace(shape_key_, static_cast<std::uint32_t>(tape.shapes.size()));
    if (added) tape.shapes.push_back(TapeShape{shape_key_, keys});
    return at->second;
  }
  void shaped(std::uint32_t shape) {
    code(TapeCode::Shaped, shape);
  }
  template <class List>
  void texts(const List& list) {
    array(list.size());
    for (const std::string& s : list) text(std::string_view(s));
  }

  // Starts a fixed record: its shape from the presence of its optional fields, in order. type
  // names the field list: one letter per list, as the shape's signature is the type and the mask.
  template <std::size_t N>
  void record(char type, const Field (&fields)[N], std::initializer_list<bool> present) {
    std::uint32_t mask = 0;
    std::uint32_t bit = 0;
    for (bool p : present) mask |= static_cast<std::uint32_t>(p) << bit++;
    // The type's last shape is mostly the next one's too: the table is asked only on a change.
    LastShape& last = last_shapes_[static_cast<unsigned char>(type) & 0x7F];
    if (last.index == kNoShape || last.mask != mask) {
      const std::uint64_t key = (std::uint64_t{static_cast<unsigned char>(type)} << 32) | mask;
      auto [at, added] =
          records_.try_emplace(key, static_cast<std::uint32_t>(tape.shapes.size()));
      if (added) {
        TapeShape shape;
        shape.signature.assign(1, type);
        shape.signature.append(reinterpret_cast<const char*>(&mask), sizeof mask);
        auto it = present.begin();
        for (const Field& f : fields) {
          if (f.optional && !*it++) continue;
          shape.keys.emplace_back(f.key);
        }
        tape.shapes.push_back(std::move(shape));
      }
      last = LastShape{mask, at->second};
    }
    code(TapeCode::Shaped, last.index);
  }

 private:
  // The codes list grows here, out of the inlined pushes: two pushes checked once.
  void code(TapeCode c) {
    room_for_codes(1);
    tape.codes.push_back(static_cast<std::uint32_t>(c));
  }
  void code(TapeCode c, std::uint32_t operand) {
    room_for_codes(2);
    tape.codes.push_back(static_cast<std::uint32_t>(c));
    tape.codes.push_back(operand);
  }
  void room_for_codes(std::size_t n) {
    std::vector<std::uint32_t>& codes = tape.codes;
    if (codes.capacity() - codes.size() < n) [[unlikely]] grow_codes();
  }
  [[gnu::noinline]] void grow_codes() {
    tape.codes.reserve(tape.codes.capacity() < 4096 ? 8192 : 2 * tape.codes.capacity());
  }

  // Whether a text of fewer than 16 bytes is ASCII: two overlapping words, or its bytes.
  static bool short_ascii(std::string_view s) {
    const char* p = s.data();
    const std::size_t n = s.size();
    if (n >= 8) return ((word_at(p) | word_at(p + n - 8)) & kHighBits) == 0;
    if (n >= 4) return ((half_word_at(p) | half_word_at(p + n - 4)) & 0x80808080U) == 0;
    unsigned char any = 0;
    for (std::size_t i = 0; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
    return any < 0x80;
  }
  // A short text of one byte per character into texts. tape.texts is kept longer than the
  // texts in it (zeros past texts_end_), so that a text goes in by a few fixed-size stores;
  // finish() cuts it to its texts.
  void short_latin1(std::string_view s) {
    const char* p = s.data();
    const std::size_t n = s.size();
    // A text of two bytes or more is written once; its repeats refer to it (V8 has the
    // one-character strings made already).
    TapeCode kind = TapeCode::Text;
    if (n >= 2) {
      const ShortTextTable::Found found = shorts_.find_or_keep(short_key(p, n), kept_shorts_);
      if (found.earlier != ShortTextTable::kNone) {
        code(TapeCode::ShortRepeat, found.earlier);
        return;
      }
      if (found.kept) {
        kind = TapeCode::KeptText;
        ++kept_shorts_;
      }
    }
    code(kind, static_cast<std::uint32_t>(n));
    if (tape.texts.size() - texts_end_ < kLongTextUnits) [[unlikely]] grow_texts();
    char* out = tape.texts.data() + texts_end_;
    texts_end_ += n;
    if (n >= 8) {
      std::memcpy(out, p, 8);
      std::memcpy(out + n - 8, p + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(out, p, 4);
      std::memcpy(out + n - 4, p + n - 4, 4);
    } else {
      for (std::size_t i = 0; i < n; ++i) out[i] = p[i];
    }
  }
  // The bytes of a text of 2 to 16 bytes as two words, overlapping where it has more than 8.
  static ShortTextTable::Key short_key(const char* p, std::size_t n) {
    ShortTextTable::Key key{0, 0, static_cast<std::uint32_t>(n)};
    if (n >= 8) {
      key.first = word_at(p);
      key.last = word_at(p + n - 8);
    } else if (n >= 4) {
      key.first = half_word_at(p) | std::uint64_t{half_word_at(p + n - 4)} << 32;
    } else {
      key.first = static_cast<unsigned char>(p[0]) | static_cast<unsigned>(static_cast<unsigned char>(p[1])) << 8 |
                  static_cast<unsigned>(static_cast<unsigned char>(p[n - 1])) << 16;
    }
    return key;
  }
  [[gnu::noinline]] void grow_texts() {
    tape.texts.resize(tape.texts.size() < 4096 ? 8192 : 2 * tape.texts.size());
  }

  void long_text(std::string_view s, bool ascii) {
    // Only long texts are looked up: the decoder makes a short one as fast as it finds it.
    const std::uint32_t earlier = memo_.find_or_remember(s, long_texts_);
    if (earlier != TextMemo::kNone) {
      code(TapeCode::Repeat, earlier);
      return;
    }
    ++long_texts_;
    if (!ascii) tape.ascii = false;
    code(TapeCode::LongText);
    append_json_string(side_item(), s);
  }

  // A short text with characters beyond ASCII: in Latin-1 when they all fit one byte, else in
  // UTF-16.
  void short_text(std::string_view s, std::uint32_t units) {
    char16_t wide[kLongTextUnits];
    std::size_t n = 0;
    bool latin1 = true;
    bool fits = true;
    for_each_character(s, [&](char32_t c) {
      const std::size_t need = c >= 0x10000 ? 2 : 1;
      if (n + need > units) {
        fits = false;
        return;
      }
      latin1 = latin1 && c <= 0xFF;
      if (need == 2) {
        wide[n++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        wide[n++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        wide[n++] = static_cast<char16_t>(c);
      }
    });
    if (!fits || n != units) {
      // Not well-formed UTF-8 after all: V8 decodes it on the side.
      long_text(s, false);
      return;
    }
    if (latin1) {
      char bytes[kLongTextUnits];
      for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(wide[i]);
      short_latin1(std::string_view(bytes, n));
    } else {
      code(TapeCode::WideText, units);
      tape.wide_texts.append(wide, n);
    }
  }
  // The segment of the side that the next item goes to, its separator written.
  std::string& side_item() {
    if (tape.side.empty() || tape.side.back().size() >= kSideSegmentBytes) {
      if (!tape.side.empty()) tape.side.back().push_back(']');
      tape.side.emplace_back(1, '[');
    } else {
      tape.side.back().push_back(',');
    }
    return tape.side.back();
  }

  struct LastShape {
    std::uint32_t mask = 0;
    std::uint32_t index = kNoShape;
  };
  static constexpr std::uint32_t kNoShape = UINT32_MAX;

  TextMemo memo_;
  ShortTextTable shorts_;
  std::uint32_t kept_shorts_ = 0;  // KeptText codes so far
  std::array<LastShape, 128> last_shapes_{};  // by record type (an ASCII letter)
  std::optional<DateTime> last_date_;
  std::string last_date_text_;
  std::uint32_t long_texts_ = 0;  // LongText codes so far
  std::size_t texts_end_ = 0;     // bytes of tape.texts that hold texts
  std::unordered_map<std::uint64_t, std::uint32_t> records_;  // record type and mask -> index
  std::unordered_map<std::string, std::uint32_t> named_;      // key list -> index
  std::string shape_key_;
};

// The tree's values; each tree shape becomes a tape shape when first met.
class TreeWriter {
 public:
  TreeWriter(Writer& w, const tree::Tree& tree)
      : w_(w), tree_(tree), ascii_(ascii_only(tree.texts)), shapes_(tree.shapes.size(), kUnset) {}

  [[gnu::flatten]] void value(std::uint32_t index) {
    const tree::Value& v = tree_.at(index);
    switch (v.kind) {
      case tree::ValueKind::Text:
        if (ascii_) {
          w_.ascii_text(tree_.text(v));
        } else {
          w_.text(tree_.text(v));
        }
        return;
      case tree::ValueKind::Number: w_.number(tree_.numbers[v.first]); return;
      case tree::ValueKind::True: w_.boolean(true); return;
      case tree::ValueKind::False: w_.boolean(false); return;
      case tree::ValueKind::Null: w_.null(); return;
      case tree::ValueKind::Array:
        w_.array(v.count);
        for (std::uint32_t k = 0; k < v.count; ++k) value(tree_.item(v, k));
        return;
      case tree::ValueKind::Map:
        w_.keyed(v.count);
        for (std::uint32_t k = 0; k < 2 * v.count; ++k) value(tree_.item(v, k));
        return;
      case tree::ValueKind::Object:
        if (shapes_[v.shape] == kUnset) shapes_[v.shape] = w_.named_shape(tree_.keys(v));
        w_.shaped(shapes_[v.shape]);
        for (std::uint32_t k = 0; k < v.count; ++k) value(tree_.item(v, k));
        return;
    }
  }

 private:
  static constexpr std::uint32_t kUnset = UINT32_MAX;
  Writer& w_;
  const tree::Tree& tree_;
  // Whether all of the tree's texts are ASCII (one look at them all, not one per text).
  const bool ascii_;
  std::vector<std::uint32_t> shapes_;
};

// The summary's records, reshaped into the result's keys as they are written: enumerations and
// identifier types by name, dates in RFC 3339, counts as 32-bit numbers.

std::uint32_t cut32(std::uint64_t n) { return static_cast<std::uint32_t>(n); }

double seconds_of(const Duration& d) {
  return static_cast<double>(d.seconds) + static_cast<double>(d.nanoseconds) / 1e9;
}

void write_date(Writer& w, const std::optional<DateTime>& t) {
  if (t) w.date(*t);
}

void write_people(Writer& w, const std::vector<FlattenedArtist>& people) {
  w.array(people.size());
  for (const FlattenedArtist& p : people) {
    w.record('p', kPerson, {});
    w.text(p.name);
    w.texts(p.roles);
  }
}

void write_line(Writer& w, const RightsLine& line) {
  w.record('l', kLine, {line.year.has_value()});
  w.text(line.year);
  w.text(line.text);
}

void write_line_or_null(Writer& w, const std::optional<RightsLine>& line) {
  if (line) {
    write_line(w, *line);
  } else {
    w.null();
  }
}

void write_track(Writer& w, const FlattenedTrack& t) {
  w.record('t', kTrack, {t.duration_text.has_value(), true, t.disc_number.has_value(),
                         t.isrc.has_value(), true, t.subtitle.has_value()});
  w.text(t.track_id);
  w.text(t.title);
  w.text(t.display_artist);
  w.text(t.duration_text);
  w.number(static_cast<double>(cut32(t.position)));
  if (t.disc_number) w.number(static_cast<double>(static_cast<std::uint32_t>(*t.disc_number)));
  w.text(t.isrc);
  w.text(t.resource_reference);
  w.text(t.subtitle);
  write_people(w, t.contributors);
}

void write_release(Writer& w, const FlattenedRelease& r) {
  w.record('r', kRelease,
           {r.subtitle.has_value(), r.genre.has_value(), r.sub_genre.has_value(),
            r.disc_count.has_value(), r.release_date.has_value(),
            r.original_release_date.has_value(), r.label_name.has_value(), r.p_line.has_value(),
            r.c_line.has_value(), r.parental_warning.has_value()});
  w.text(r.release_id);
  w.text(r.titles.empty() ? std::string_view() : std::string_view(r.titles.begin()->text));
  w.text(r.default_title);
  w.text(r.subtitle);
  w.text(r.display_artist);
  w.text(r.release_type);
  w.text(r.genre);
  w.text(r.sub_genre);
  w.number(static_cast<double>(cut32(r.track_count)));
  if (r.disc_count) w.number(static_cast<double>(cut32(*r.disc_count)));
  write_date(w, r.release_date);
  write_date(w, r.original_release_date);
  w.text(r.label_name);
  w.array(r.tracks.size());
  for (const FlattenedTrack& t : r.tracks) write_track(w, t);
  w.array(r.identifiers.size());
  for (const Identifier& id : r.identifiers) {
    const bool has_namespace = !id.id_namespace.empty();
    w.record('i', kIdentifier, {has_namespace});
    w.text(debug_name(id.id_type));
    w.text(id.value);
    if (has_namespace) w.text(id.id_namespace);
  }
  write_people(w, r.artists);
  write_people(w, r.contributors);
  if (r.p_line) write_line(w, *r.p_line);
  if (r.c_line) write_line(w, *r.c_line);
  w.text(r.parental_warning);
  w.texts(r.release_types);
}

// The first eight bytes of a key as a big-endian number, zero-filled: keys compare as their
// prefixes do unless the prefixes are equal.
std::uint64_t key_prefix(std::string_view key) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0U);
  }
  return prefix;
}

void write_file(Writer& w, const TechnicalFile& f) {
  w.record('F', kFile,
           {f.technical_reference.has_value(), f.delivery_type.has_value(), f.codec.has_value(),
            f.container_format.has_value(), f.bitrate.has_value(), f.sample_rate.has_value(),
            f.bits_per_sample.has_value(), f.channels.has_value(), f.is_preview.has_value(),
            f.uri.has_value(), f.hash_sum.has_value(), f.hash_algorithm.has_value(),
            f.file_size.has_value()});
  w.text(f.technical_reference);
  w.text(f.delivery_type);
  w.text(f.codec);
  w.text(f.container_format);
  w.number(f.bitrate);
  w.number(f.sample_rate);
  w.number(f.bits_per_sample);
  w.number(f.channels);
  w.boolean(f.is_preview);
  w.text(f.uri);
  w.text(f.hash_sum);
  w.text(f.hash_algorithm);
  if (f.file_size) w.text(std::to_string(*f.file_size));
}

// The resources object: keyed by resource reference, in ascending byte order of the references.
void write_resources(Writer& w, const InsertionOrderedMap<FlattenedResource>& resources) {
  using Entry = InsertionOrderedMap<FlattenedResource>::Entry;
  // The map's keys are distinct: sorting gives the object's key order.
  struct Ordered {
    std::uint64_t prefix;
    const Entry* entry;
  };
  std::vector<Ordered> order;
  order.reserve(resources.size());
  for (const Entry& entry : resources) order.push_back({key_prefix(entry.first), &entry});
  std::sort(order.begin(), order.end(), [](const Ordered& a, const Ordered& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return a.entry->first < b.entry->first;
  });
  w.keyed(order.size(), TapeCode::KeyedRecords);
  for (const Ordered& o : order) {
    const auto& [reference, r] = *o.entry;
    w.text(reference);
    // Every key present, null where the value is absent.
    w.record('x', kResource, {});
    w.or_null(r.bitrate);
    if (r.duration) {
      w.number(seconds_of(*r.duration));
      w.text(duration_text(*r.duration));
    } else {
      w.null();
      w.null();
    }
    w.or_null(r.file_format);
    if (r.file_size) {
      w.text(std::to_string(*r.file_size));
    } else {
      w.null();
    }
    w.text(r.resource_id);
    w.text(r.resource_type);
    w.or_null(r.sample_rate);
    w.text(r.title);
    w.or_null(r.type_as_written);
    w.or_null(r.subtitle);
    w.or_null(r.parental_warning);
    write_line_or_null(w, r.p_line);
    write_line_or_null(w, r.c_line);
    w.array(r.files.size());
    for (const TechnicalFile& f : r.files) write_file(w, f);
  }
}

void write_deal(Writer& w, const FlattenedDeal& d) {
  w.record('d', kDeal,
           {d.start_date.has_value(), d.end_date.has_value(), d.is_pre_order_deal.has_value(),
            d.is_promotional.has_value(), d.pre_order_release_date.has_value(),
            d.pre_order_preview_date.has_value(), d.release_display_start.has_value(),
            d.track_listing_preview_start.has_value(), d.cover_art_preview_start.has_value(),
            d.clip_preview_start.has_value(), d.effective_date.has_value()});
  w.text(d.deal_id);
  w.texts(d.release_references);
  write_date(w, d.start_date);
  write_date(w, d.end_date);
  w.texts(d.territories);
  w.texts(d.usage_rights);
  w.texts(d.restrictions);
  w.text(d.commercial_model_types.empty() ? std::string_view()
                                          : std::string_view(d.commercial_model_types.front()));
  w.texts(d.excluded_territories);
  w.texts(d.commercial_models);
  w.texts(d.use_types);
  w.array(d.validity_periods.size());
  for (const ValidityPeriod& p : d.validity_periods) {
    w.record('v', kPeriod, {p.start.has_value(), p.end.has_value()});
    write_date(w, p.start);
    write_date(w, p.end);
  }
  w.boolean(d.take_down);
  w.boolean(d.all_deals_cancelled);
  w.boolean(d.is_pre_order_deal);
  w.boolean(d.is_promotional);
  write_date(w, d.pre_order_release_date);
  write_date(w, d.pre_order_preview_date);
  write_date(w, d.release_display_start);
  write_date(w, d.track_listing_preview_start);
  write_date(w, d.cover_art_preview_start);
  write_date(w, d.clip_preview_start);
  w.array(d.prices.size());
  for (const Price& p : d.prices) {
    w.record('$', kPrice,
             {p.price_type.has_value(), p.price_code.has_value(), p.wholesale_price.has_value(),
              p.wholesale_currency.has_value(), p.suggested_retail_price.has_value(),
              p.suggested_retail_currency.has_value()});
    w.text(p.price_type);
    w.text(p.price_code);
    w.text(p.wholesale_price);
    w.text(p.wholesale_currency);
    w.text(p.suggested_retail_price);
    w.text(p.suggested_retail_currency);
  }
  w.texts(d.distribution_channels);
  w.texts(d.excluded_distribution_channels);
  write_date(w, d.effective_date);
}

void write_findings(Writer& w, const std::vector<validate::Finding>& findings) {
  w.array(findings.size());
  for (const validate::Finding& f : findings) {
    w.record('n', kFinding, {});
    w.number(static_cast<double>(f.line));
    w.number(static_cast<double>(f.column));
    w.number(static_cast<double>(f.offset));
    w.text(f.path);
    w.text(f.rule);
    w.text(f.message);
    w.text(std::string_view(f.severity == validate::Severity::Error ? "error" : "warning"));
  }
}

void write_validation(Writer& w, const validate::Report& r) {
  w.record('V', kValidation, {});
  w.boolean(r.valid);
  write_findings(w, r.errors);
  write_findings(w, r.warnings);
  w.number(static_cast<double>(r.omitted));
}

void write_tree(Writer& w, const tree::Tree& tree) {
  if (tree.values.empty()) {
    w.null();
  } else {
    TreeWriter(w, tree).value(tree.root);
  }
}

void write_message(Writer& w, const JsMessage& m, TreeTape tree) {
  const FlattenedMessage& s = m.summary;
  w.record('m', kMessage,
           {s.profile.has_value(), m.statistics.has_value(), m.fidelity_info.has_value(),
            s.message_thread_id.has_value(), s.message_control_type.has_value(),
            s.update_indicator.has_value(), m.validation.has_value(), m.raw.has_value()});
  w.text(s.message_id);
  w.text(s.message_type);
  w.date(s.message_date);
  w.text(s.sender.name);
  w.text(s.sender.id);
  w.text(s.recipient.name);
  w.text(s.recipient.id);
  w.text(s.version);
  w.text(s.profile);
  w.number(static_cast<double>(cut32(s.releases.size())));
  w.number(static_cast<double>(cut32(s.stats.track_count)));
  w.number(static_cast<double>(cut32(s.deals.size())));
  w.number(static_cast<double>(cut32(s.resources.size())));
  w.number(seconds_of(s.stats.total_duration));
  w.array(s.releases.size());
  for (const FlattenedRelease& r : s.releases) write_release(w, r);
  write_resources(w, s.resources);
  w.array(s.deals.size());
  for (const FlattenedDeal& d : s.deals) write_deal(w, d);
  if (m.statistics) {
    const JsStatistics& stats = *m.statistics;
    w.record('s', kStatistics, {});
    w.number(stats.parse_time_ms);
    for (std::uint32_t n : {stats.memory_used_bytes, stats.element_count, stats.attribute_count,
                            stats.comment_count, stats.extension_count, stats.namespace_count,
                            stats.file_size_bytes}) {
      w.number(static_cast<double>(n));
    }
  }
  if (m.fidelity_info) {
    const JsFidelityInfo& f = *m.fidelity_info;
    w.record('f', kFidelity, {});
    w.text(f.fidelity_level);
    w.text(f.canonicalization_algorithm);
    for (bool b : {f.comments_preserved, f.extensions_preserved,
                   f.processing_instructions_preserved, f.attribute_order_preserved,
                   f.namespace_prefixes_preserved}) {
      w.boolean(b);
    }
  }
  w.text(s.message_thread_id);
  w.text(s.message_control_type);
  w.text(s.update_indicator);
  if (m.validation) write_validation(w, *m.validation);
  // The tree, the bulk of such a result, comes last.
  if (m.raw && tree == TreeTape::Inline) {
    write_tree(w, *m.raw);
  } else if (m.raw) {
    w.null();
  }
}

// A tree needs about two codes per value and carries most of its texts.
void reserve_for(Writer& w, const tree::Tree& tree) {
  w.tape.codes.reserve(2 * tree.values.size());
  w.tape.texts.reserve(tree.texts.size() / 2);
}

}  // namespace

namespace {

Tape finish(Writer& w) { return w.finish(); }

}  // namespace

Tape result_tape(const JsMessage& message, TreeTape tree) {
  Writer w;
  if (message.raw && tree == TreeTape::Inline) reserve_for(w, *message.raw);
  write_message(w, message, tree);
  return finish(w);
}

Tape tree_tape(const tree::Tree& tree) {
  Writer w;
  reserve_for(w, tree);
  write_tree(w, tree);
  return finish(w);
}

Tape report_tape(const validate::Report& report) {
  Writer w;
  write_validation(w, report);
  return finish(w);
}

}  // namespace cadenza::node
