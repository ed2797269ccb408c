/*
 * Turns a JsMessage into one JSON text by appending straight to a single string, with no tree
 * built in between. The write functions go down from the message to its releases, tracks and
 * deals; each opens an Object, whose constructor and destructor write the braces, and names its
 * keys in the order they are to appear. All of them share one Writer, which escapes the texts and
 * gathers their bits as they pass. result_json asks it at the end whether the whole output was
 * ASCII, so that answer holds only once everything is written.
 */
#include "result_json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace cadenza::node {

namespace {

// Appends JSON tokens and leaves the commas between object members to Object. It holds no nesting
// state, so the callers must keep the brackets balanced.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void raw(std::string_view s) { out_.append(s); }
  void ch(char c) { out_.push_back(c); }

  // Copies the text in runs: run marks the first byte not yet copied, and a run is flushed only
  // where a byte must be escaped. For a"b that appends a, then the escaped quote, then b after the
  // loops. Bytes from 0x80 up stay as they are, so UTF-8 passes through.
  void text(std::string_view s) {
    out_.push_back('"');
    const char* p = s.data();
    const char* const end = p + s.size();
    const char* run = p;
    // Eight bytes at a time: most texts hold nothing to escape.
    while (end - p >= 8) {
      std::uint64_t x;
      // memcpy, since p can stand at any alignment.
      std::memcpy(&x, p, 8);
      high_ |= x;
      if (!needs_escape(x)) {
        p += 8;
        continue;
      }
      // At least one of these eight bytes needs escaping. The loop goes through all of them, so p
      // ends on the next word and the fast path resumes.
      for (const char* stop = p + 8; p < stop; ++p) {
        if (!kEscape[static_cast<unsigned char>(*p)]) continue;
        out_.append(run, p);
        run = p + 1;
        escape(static_cast<unsigned char>(*p));
      }
    }
    // The last zero to seven bytes, which cannot be loaded as a whole word.
    for (; p < end; ++p) {
      high_ |= static_cast<unsigned char>(*p);
      if (!kEscape[static_cast<unsigned char>(*p)]) continue;
      out_.append(run, p);
      run = p + 1;
      escape(static_cast<unsigned char>(*p));
    }
    out_.append(run, end);
    out_.push_back('"');
  }

  // 24 characters are enough: the largest value has 20 digits. to_chars writes no terminating
  // zero, so the append is bounded by the pointer it returns.
  void number(std::uint64_t n) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out_.append(buf, end);
  }

  void number(std::int64_t n) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out_.append(buf, end);
  }

  // Shortest text that reads back as the same double.
  void number(double d) {
    // to_chars would write inf and nan, which JSON has no tokens for, so both are handled before
    // it is reached.
    if (std::isinf(d)) {
      raw(d > 0 ? "1e999" : "-1e999");  // JSON.parse reads these as the infinities
      return;
    }
    if (std::isnan(d)) {
      raw("null");  // never produced: durations and clock readings are numbers
      return;
    }
    // The longest shortest form of a double takes 24 characters, as in -1.7976931348623157e+308. A
    // whole value gets no fraction: 180.0 is written as 180.
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, d).ptr;
    out_.append(buf, end);
  }

  void boolean(bool b) { raw(b ? "true" : "false"); }

  void texts(const std::vector<std::string>& list) {
    ch('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i != 0) ch(',');
      text(list[i]);
    }
    ch(']');
  }

  // Recurses once per nesting level, so the depth of the value is the depth of the call stack.
  // Integers and doubles reach different number overloads, which lets an int64 keep all its digits
  // in the text. The last branch takes objects and keeps the member order they are stored in.
  void json(const JsonValue& value) {
    std::visit(
        [this](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::nullptr_t>) {
            raw("null");
          } else if constexpr (std::is_same_v<V, bool>) {
            boolean(v);
          } else if constexpr (std::is_same_v<V, std::int64_t> || std::is_same_v<V, double>) {
            number(v);
          } else if constexpr (std::is_same_v<V, std::string>) {
            text(v);
          } else if constexpr (std::is_same_v<V, JsonArray>) {
            ch('[');
            bool first = true;
            for (const JsonValue& item : v) {
              if (!first) ch(',');
              first = false;
              json(item);
            }
            ch(']');
          } else {
            ch('{');
            for (std::size_t i = 0; i < v.size(); ++i) {
              if (i != 0) ch(',');
              text(v.key(i));
              ch(':');
              json(v.value(i));
            }
            ch('}');
          }
        },
        value.get());
  }

  // Eight-byte words and single tail bytes are ORed into the same field, so one byte from 0x80 up
  // leaves its top bit set. Only bytes passed to text() count; the keys given to Object are ASCII
  // literals.
  bool ascii() const { return (high_ & 0x8080808080808080ULL) == 0; }

 private:
  void escape(unsigned char c) {
    switch (c) {
      case '"': raw("\\\""); return;
      case '\\': raw("\\\\"); return;
      case '\n': raw("\\n"); return;
      case '\r': raw("\\r"); return;
      case '\t': raw("\\t"); return;
      case '\b': raw("\\b"); return;
      case '\f': raw("\\f"); return;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out_.append(u, sizeof u);
      }
    }
  }

  // A byte below 0x20, a double quote or a backslash somewhere in x.
  static bool needs_escape(std::uint64_t x) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    // Taking 0x20 from each byte sets the top bit of those below it: 0x1F becomes 0xFF. ~x drops
    // bytes that had the bit already. A borrow may also mark the byte above, but only when a lower
    // byte really is a control character, so the yes or no is exact.
    const std::uint64_t control = (x - kOnes * 0x20) & ~x & kHigh;
    // XOR with a repeated character turns its occurrences into zero bytes, which has_zero then
    // finds.
    return (control | has_zero(x ^ (kOnes * '"')) | has_zero(x ^ (kOnes * '\\'))) != 0;
  }

  // Must mark the same bytes as needs_escape: one marked only here would be escaped in the tail of
  // a text but missed in a full word.
  static constexpr auto kEscape = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    t['"'] = true;
    t['\\'] = true;
    return t;
  }();

  std::string& out_;
  std::uint64_t high_ = 0;  // OR of every text byte, for the ASCII check
};

// Writes ,"key": (or {"key": for the first member) and tracks which comes next.
class Object {
 public:
  // The closing brace comes from the destructor, so a nested Object has to go out of scope before
  // its parent writes on. The write functions ensure this by returning.
  explicit Object(Writer& w) : w_(w) { w_.ch('{'); }
  ~Object() { w_.ch('}'); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // The key goes out unescaped, with its quotes and colon already in place. The caller must write
  // exactly one value to the returned Writer.
  Writer& key(std::string_view quoted_key_colon) {
    if (!first_) w_.ch(',');
    first_ = false;
    w_.raw(quoted_key_colon);
    return w_;
  }

  void text(std::string_view k, const std::string& v) { key(k).text(v); }
  // An absent value leaves first_ alone too, so the next member still gets the right separator.
  void text(std::string_view k, const std::optional<std::string>& v) {
    if (v) key(k).text(*v);
  }
  // Widened explicitly: a uint32_t would convert equally well to each of the three Writer
  // overloads, and the call would be ambiguous.
  void number(std::string_view k, std::uint32_t v) { key(k).number(std::uint64_t{v}); }
  void number(std::string_view k, const std::optional<std::uint32_t>& v) {
    if (v) key(k).number(std::uint64_t{*v});
  }
  void number(std::string_view k, double v) { key(k).number(v); }
  void boolean(std::string_view k, bool v) { key(k).boolean(v); }
  void texts(std::string_view k, const std::vector<std::string>& v) { key(k).texts(v); }

 private:
  Writer& w_;
  bool first_ = true;
};

void write_track(Writer& w, const JsTrack& t) {
  Object o(w);
  o.text("\"trackId\":", t.track_id);
  o.text("\"title\":", t.title);
  o.text("\"artist\":", t.artist);
  o.text("\"duration\":", t.duration);
  o.number("\"position\":", t.position);
  o.number("\"discNumber\":", t.disc_number);
  o.text("\"isrc\":", t.isrc);
  o.text("\"resourceReference\":", t.resource_reference);
}

void write_release(Writer& w, const JsRelease& r) {
  Object o(w);
  o.text("\"releaseId\":", r.release_id);
  o.text("\"title\":", r.title);
  o.text("\"defaultTitle\":", r.default_title);
  o.text("\"subtitle\":", r.subtitle);
  o.text("\"displayArtist\":", r.display_artist);
  o.text("\"releaseType\":", r.release_type);
  o.text("\"genre\":", r.genre);
  o.text("\"subGenre\":", r.sub_genre);
  o.number("\"trackCount\":", r.track_count);
  o.number("\"discCount\":", r.disc_count);
  o.text("\"releaseDate\":", r.release_date);
  o.text("\"originalReleaseDate\":", r.original_release_date);
  o.text("\"labelName\":", r.label_name);
  // The returned Writer is w itself. The array has no helper class, so its commas are written
  // here; an empty list gives [].
  Writer& tracks = o.key("\"tracks\":");
  tracks.ch('[');
  for (std::size_t i = 0; i < r.tracks.size(); ++i) {
    if (i != 0) tracks.ch(',');
    write_track(tracks, r.tracks[i]);
  }
  tracks.ch(']');
}

void write_deal(Writer& w, const JsDeal& d) {
  Object o(w);
  o.text("\"dealId\":", d.deal_id);
  o.texts("\"releases\":", d.releases);
  o.text("\"startDate\":", d.start_date);
  o.text("\"endDate\":", d.end_date);
  o.texts("\"territories\":", d.territories);
  o.texts("\"usageRights\":", d.usage_rights);
  o.texts("\"restrictions\":", d.restrictions);
  o.text("\"commercialModel\":", d.commercial_model);
}

void write_statistics(Writer& w, const JsStatistics& s) {
  Object o(w);
  o.number("\"parseTimeMs\":", s.parse_time_ms);
  o.number("\"memoryUsedBytes\":", s.memory_used_bytes);
  o.number("\"elementCount\":", s.element_count);
  o.number("\"attributeCount\":", s.attribute_count);
  o.number("\"commentCount\":", s.comment_count);
  o.number("\"extensionCount\":", s.extension_count);
  o.number("\"namespaceCount\":", s.namespace_count);
  o.number("\"fileSizeBytes\":", s.file_size_bytes);
}

void write_fidelity(Writer& w, const JsFidelityInfo& f) {
  Object o(w);
  o.text("\"fidelityLevel\":", f.fidelity_level);
  o.text("\"canonicalizationAlgorithm\":", f.canonicalization_algorithm);
  o.boolean("\"commentsPreserved\":", f.comments_preserved);
  o.boolean("\"extensionsPreserved\":", f.extensions_preserved);
  o.boolean("\"processingInstructionsPreserved\":", f.processing_instructions_preserved);
  o.boolean("\"attributeOrderPreserved\":", f.attribute_order_preserved);
  o.boolean("\"namespacePrefixesPreserved\":", f.namespace_prefixes_preserved);
}

void write_message(Writer& w, const JsMessage& m) {
  Object o(w);
  o.text("\"messageId\":", m.message_id);
  o.text("\"messageType\":", m.message_type);
  o.text("\"messageDate\":", m.message_date);
  o.text("\"senderName\":", m.sender_name);
  o.text("\"senderId\":", m.sender_id);
  o.text("\"recipientName\":", m.recipient_name);
  o.text("\"recipientId\":", m.recipient_id);
  o.text("\"version\":", m.version);
  o.text("\"profile\":", m.profile);
  o.number("\"releaseCount\":", m.release_count);
  o.number("\"trackCount\":", m.track_count);
  o.number("\"dealCount\":", m.deal_count);
  o.number("\"resourceCount\":", m.resource_count);
  o.number("\"totalDurationSeconds\":", m.total_duration_seconds);
  Writer& releases = o.key("\"releases\":");
  releases.ch('[');
  for (std::size_t i = 0; i < m.releases.size(); ++i) {
    if (i != 0) releases.ch(',');
    write_release(releases, m.releases[i]);
  }
  releases.ch(']');
  o.key("\"resources\":").json(m.resources);
  Writer& deals = o.key("\"deals\":");
  deals.ch('[');
  for (std::size_t i = 0; i < m.deals.size(); ++i) {
    if (i != 0) deals.ch(',');
    write_deal(deals, m.deals[i]);
  }
  deals.ch(']');
  // The nested object is written and closed within this call, before the outer one adds another
  // key or its brace.
  if (m.statistics) write_statistics(o.key("\"statistics\":"), *m.statistics);
  if (m.fidelity_info) write_fidelity(o.key("\"fidelityInfo\":"), *m.fidelity_info);
}

}  // namespace

// ascii is read after write_message returns, when every text has been seen and the outermost brace
// is written. The reserve spares small results the first reallocations.
JsonText result_json(const JsMessage& message) {
  JsonText out;
  out.text.reserve(4096);
  Writer w(out.text);
  write_message(w, message);
  out.ascii = w.ascii();
  return out;
}

}  // namespace cadenza::node
