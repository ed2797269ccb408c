/*
 * Compiles a schema pattern into a table-driven automaton and matches whole values against it. A
 * recursive descent parser first builds a graph of nodes: character sets that consume a code
 * point, splits and jumps that consume nothing, and one match node. determinize() then groups code
 * points into classes that no set tells apart and turns sets of nodes into numbered states.
 * Matching is one table step per code point with no backtracking, at the price of the work done
 * when compiling. Syntax the parser does not support yields no pattern at all.
 */
#include "validate/pattern.h"

#include <algorithm>
#include <utility>

namespace cadenza::validate {

namespace {

// One code point of UTF-8 text at i, advancing i (text already checked as UTF-8).
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
  // The mask keeps the payload bits of the lead byte: five, four or three for sequences of two,
  // three or four bytes. For C3 A9 that is 3, then 3 << 6 | 0x29 = 0xE9.
  char32_t c = b & (0x3F >> extra);
  for (; extra > 0 && i < s.size(); --extra) c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return c;
}

}  // namespace

// Recursive descent over the pattern, building fragments of the automaton: each fragment is a
// start node and the list of dangling exits to patch.
class PatternParser {
 public:
  using Node = Pattern::Node;
  using Range = Pattern::Range;

  explicit PatternParser(std::string_view source) : src_(source) {}

  std::optional<Pattern> run() {
    auto whole = alternation();
    // alternation() also stops at a ')', so an unmatched one shows up here as source left over.
    if (!whole || pos_ != src_.size()) return std::nullopt;
    const int match = add(node(Node::Kind::Match));
    patch(whole->exits, match);
    Pattern p;
    p.nodes_ = std::move(nodes_);
    p.start_ = whole->start;
    return p;
  }

 private:
  // A link not yet set, named by node index because nodes_ may reallocate while fragments are
  // being built.
  struct Exit {
    int node;
    bool other;  // the Split's second choice
  };
  struct Fragment {
    int start;
    std::vector<Exit> exits;
  };

  static Node node(Node::Kind kind) {
    Node n;
    n.kind = kind;
    return n;
  }
  int add(Node n) {
    nodes_.push_back(std::move(n));
    return static_cast<int>(nodes_.size()) - 1;
  }
  void patch(const std::vector<Exit>& exits, int to) {
    for (const Exit& e : exits) (e.other ? nodes_[e.node].other : nodes_[e.node].next) = to;
  }
  // An empty fragment: a jump with a dangling exit.
  Fragment empty() {
    // Stands for the empty string, as in the right side of "a|" or in a{0}, so that callers have a
    // start to link to and an exit to patch.
    const int j = add(node(Node::Kind::Jump));
    return {j, {{j, false}}};
  }

  bool at_end() const { return pos_ >= src_.size(); }
  char peek() const { return src_[pos_]; }

  std::optional<Fragment> alternation() {
    auto left = sequence();
    if (!left) return std::nullopt;
    while (!at_end() && peek() == '|') {
      ++pos_;
      auto right = sequence();
      if (!right) return std::nullopt;
      Node split = node(Node::Kind::Split);
      split.next = left->start;
      split.other = right->start;
      const int s = add(std::move(split));
      std::vector<Exit> exits = std::move(left->exits);
      // Both branches stay open and are later patched to the same successor. For a|b|c the split
      // over a and b becomes the left branch of a second split.
      exits.insert(exits.end(), right->exits.begin(), right->exits.end());
      left = Fragment{s, std::move(exits)};
    }
    return left;
  }

  std::optional<Fragment> sequence() {
    std::optional<Fragment> result;
    // The '|' or ')' is left unread for alternation() or the group in atom() to handle.
    while (!at_end() && peek() != '|' && peek() != ')') {
      auto piece = quantified();
      if (!piece) return std::nullopt;
      if (!result) {
        result = std::move(piece);
      } else {
        patch(result->exits, piece->start);
        result->exits = std::move(piece->exits);
      }
    }
    if (!result) return empty();
    return result;
  }

  // An atom's source range, so that counted repeats can build it again.
  std::optional<Fragment> quantified() {
    // Kept so that again() can parse the atom anew: nodes hold a single set of links, so each copy
    // in a repeat needs nodes of its own.
    const std::size_t atom_begin = pos_;
    auto first = atom();
    if (!first) return std::nullopt;
    if (at_end()) return first;
    int min = 1;
    int max = 1;  // -1: unbounded
    const char q = peek();
    if (q == '?') {
      min = 0;
    } else if (q == '*') {
      min = 0;
      max = -1;
    } else if (q == '+') {
      max = -1;
    } else if (q == '{') {
      std::size_t p = pos_ + 1;
      auto number = [&](int& out) {
        const std::size_t begin = p;
        out = 0;
        // Reading stops once out reaches 1000, which rules out overflow; a longer number then
        // fails either the '}' test or the limit of 100.
        while (p < src_.size() && src_[p] >= '0' && src_[p] <= '9' && out < 1000) {
          out = out * 10 + (src_[p++] - '0');
        }
        return p != begin;
      };
      if (!number(min)) return std::nullopt;
      max = min;
      if (p < src_.size() && src_[p] == ',') {
        ++p;
        if (p < src_.size() && src_[p] == '}') {
          max = -1;
        } else if (!number(max) || max < min) {
          return std::nullopt;
        }
      }
      if (p >= src_.size() || src_[p] != '}') return std::nullopt;
      if (min > 100 || max > 100) return std::nullopt;  // DDEX's counts are small
      // Left on the '}' so that the shared increment below steps over the last character of any
      // quantifier.
      pos_ = p;
    } else {
      return first;
    }
    ++pos_;
    const std::size_t after = pos_;
    auto again = [&]() -> std::optional<Fragment> {
      pos_ = atom_begin;
      auto f = atom();
      pos_ = after;
      return f;
    };
    // min copies in a row, then either a loop or (max - min) optional copies.
    std::optional<Fragment> result;
    auto append = [&](Fragment f) {
      if (!result) {
        result = std::move(f);
      } else {
        patch(result->exits, f.start);
        result->exits = std::move(f.exits);
      }
    };
    auto optional_of = [&](Fragment f) {
      Node split = node(Node::Kind::Split);
      // The split enters the copy or goes round it, so the exits are those of the copy plus the
      // split's own second link.
      split.next = f.start;
      const int s = add(std::move(split));
      std::vector<Exit> exits = std::move(f.exits);
      exits.push_back({s, true});
      return Fragment{s, std::move(exits)};
    };
    // The atom already parsed serves as the first copy, and again() runs only for further ones.
    // a{2,4} becomes two plain copies and two optional ones, a+ one copy and a loop over a second.
    std::optional<Fragment> copy = std::move(first);
    for (int i = 0; i < min; ++i) {
      if (!copy) copy = again();
      if (!copy) return std::nullopt;
      append(std::move(*copy));
      copy.reset();
    }
    if (max == -1) {
      if (!copy) copy = again();
      if (!copy) return std::nullopt;
      Node split = node(Node::Kind::Split);
      split.next = copy->start;
      const int s = add(std::move(split));
      // The end of the copy leads back to the split, whose second link is the way out. Entry is at
      // the split, so the loop may run zero times.
      patch(copy->exits, s);
      append(Fragment{s, {{s, true}}});
    } else {
      for (int i = min; i < max; ++i) {
        if (!copy) copy = again();
        if (!copy) return std::nullopt;
        append(optional_of(std::move(*copy)));
        copy.reset();
      }
    }
    // Reached for a count of zero, such as a{0}: the nodes of the parsed atom stay in nodes_ but
    // nothing links to them.
    if (!result) return empty();
    return result;
  }

  Fragment set(std::vector<Range> ranges, bool negated) {
    Node n = node(Node::Kind::Set);
    n.ranges = std::move(ranges);
    n.negated = negated;
    const int i = add(std::move(n));
    return {i, {{i, false}}};
  }

  // The class of an escape after '\' (multi-character escapes and single escaped characters).
  std::optional<std::pair<std::vector<Range>, bool>> escape() {
    if (at_end()) return std::nullopt;
    const char c = src_[pos_++];
    const std::vector<Range> digits = {{'0', '9'}};
    const std::vector<Range> spaces = {{' ', ' '}, {'\t', '\t'}, {'\n', '\n'}, {'\r', '\r'}};
    // Word characters, approximated by ASCII letters and digits and every non-ASCII character.
    const std::vector<Range> word = {{'0', '9'}, {'A', 'Z'}, {'a', 'z'}, {0x80, 0x10FFFF}};
    const std::vector<Range> name_start = {{':', ':'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}, {0xC0, 0x10FFFF}};
    // '-' to '.' covers just those two neighbours in ASCII, leaving out '/', and '0' to ':' is the
    // digits and the colon.
    const std::vector<Range> name = {{'-', '.'}, {'0', ':'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}, {0xB7, 0xB7}, {0xC0, 0x10FFFF}};
    switch (c) {
      case 'd': return std::pair{digits, false};
      case 'D': return std::pair{digits, true};
      case 's': return std::pair{spaces, false};
      case 'S': return std::pair{spaces, true};
      case 'w': return std::pair{word, false};
      case 'W': return std::pair{word, true};
      case 'i': return std::pair{name_start, false};
      case 'I': return std::pair{name_start, true};
      case 'c': return std::pair{name, false};
      case 'C': return std::pair{name, true};
      case 'n': return std::pair{std::vector<Range>{{'\n', '\n'}}, false};
      case 'r': return std::pair{std::vector<Range>{{'\r', '\r'}}, false};
      case 't': return std::pair{std::vector<Range>{{'\t', '\t'}}, false};
      case '\\': case '|': case '.': case '-': case '^': case '?': case '*': case '+':
      case '{': case '}': case '(': case ')': case '[': case ']':
        // An escaped metacharacter stands for itself, as a range of one.
        return std::pair{std::vector<Range>{{static_cast<char32_t>(c), static_cast<char32_t>(c)}}, false};
      default: return std::nullopt;  // \p{..} and the rest: not supported
    }
  }

  std::optional<Fragment> atom() {
    const char c = peek();
    if (c == '(') {
      ++pos_;
      auto inner = alternation();
      if (!inner || at_end() || peek() != ')') return std::nullopt;
      ++pos_;
      return inner;
    }
    if (c == '[') return char_class();
    if (c == '\\') {
      ++pos_;
      auto e = escape();
      if (!e) return std::nullopt;
      return set(std::move(e->first), e->second);
    }
    if (c == '.') {
      ++pos_;
      // Any character but a line feed or carriage return, written as a negated set.
      return set({{'\n', '\n'}, {'\r', '\r'}}, true);
    }
    // A quantifier here has no atom to repeat, and these brackets must be escaped to be literal.
    if (c == '?' || c == '*' || c == '+' || c == '{' || c == ')' || c == ']') return std::nullopt;
    // '^' and '$' come through here as plain characters; there are no anchors, since a pattern
    // covers the whole value anyway.
    const char32_t cp = next_code_point(src_, pos_);
    return set({{cp, cp}}, false);
  }

  // [...] with ranges, escapes and a leading '^'. Subtraction ([a-z-[aeiou]]) is not supported.
  std::optional<Fragment> char_class() {
    ++pos_;
    bool negated = false;
    if (!at_end() && peek() == '^') {
      negated = true;
      ++pos_;
    }
    std::vector<Range> ranges;
    bool first = true;
    // first lets a ']' directly after '[' or '[^' count as a member instead of closing the class.
    while (!at_end() && (peek() != ']' || first)) {
      first = false;
      // This also turns away subtraction, whose inner class begins with '['.
      if (peek() == '[') return std::nullopt;
      char32_t low;
      if (peek() == '\\') {
        ++pos_;
        auto e = escape();
        // Negated escapes such as \D are refused inside a class: negation is one flag for the
        // whole set and cannot apply to one member.
        if (!e || e->second) return std::nullopt;
        // An escape for several characters, such as \d, joins the set whole and cannot begin a
        // range.
        if (e->first.size() != 1 || e->first[0].low != e->first[0].high) {
          ranges.insert(ranges.end(), e->first.begin(), e->first.end());
          continue;
        }
        low = e->first[0].low;
      } else {
        low = next_code_point(src_, pos_);
      }
      char32_t high = low;
      // A '-' right before the ']' is a member, not a range: [a-] holds a and '-'.
      if (pos_ + 1 < src_.size() && peek() == '-' && src_[pos_ + 1] != ']') {
        ++pos_;
        if (peek() == '\\') {
          ++pos_;
          auto e = escape();
          if (!e || e->second || e->first.size() != 1) return std::nullopt;
          high = e->first[0].low;
        } else {
          high = next_code_point(src_, pos_);
        }
        if (high < low) return std::nullopt;
      }
      ranges.push_back({low, high});
    }
    if (at_end()) return std::nullopt;
    ++pos_;  // ']'
    return set(std::move(ranges), negated);
  }

  std::string_view src_;
  std::size_t pos_ = 0;
  std::vector<Node> nodes_;
};

std::optional<Pattern> Pattern::compile(std::string_view source) {
  auto pattern = PatternParser(source).run();
  if (pattern) pattern->determinize();
  return pattern;
}

void Pattern::determinize() {
  // The class boundaries: every range's low end and one past its high end.
  std::vector<char32_t> cuts = {0};
  for (const Node& node : nodes_) {
    for (const Range& r : node.ranges) {
      // For [a-c] the cuts are 0, a and d, giving three classes: below a, a to c, and d onwards.
      // No set has an edge inside a class.
      cuts.push_back(r.low);
      if (r.high < 0x10FFFF) cuts.push_back(r.high + 1);
    }
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  class_starts_ = cuts;
  classes_ = cuts.size();
  // The cuts are distinct code points starting at 0, so an ASCII character has class 127 at most
  // and fits the byte. class_of() reads class_starts_, which must therefore be filled by now.
  for (char32_t c = 0; c < 128; ++c) ascii_class_[c] = static_cast<std::uint8_t>(class_of(c));

  // Subset construction over the node sets reached by following splits and jumps.
  auto closure = [this](std::vector<int> from) {
    std::vector<bool> seen(nodes_.size(), false);
    std::vector<int> out;
    while (!from.empty()) {
      const int i = from.back();
      from.pop_back();
      // The seen test ends the walk on cycles of splits, which nested repeats such as (a*)*
      // create.
      if (i < 0 || seen[static_cast<std::size_t>(i)]) continue;
      seen[static_cast<std::size_t>(i)] = true;
      const Node& node = nodes_[static_cast<std::size_t>(i)];
      if (node.kind == Node::Kind::Split) {
        from.push_back(node.other);
        from.push_back(node.next);
      } else if (node.kind == Node::Kind::Jump) {
        from.push_back(node.next);
      } else {
        out.push_back(i);
      }
    }
    // Sorted so that the same set of nodes compares equal however it was reached; otherwise one
    // state would be stored several times.
    std::sort(out.begin(), out.end());
    return out;
  };
  // The start set becomes state 0, where matches() begins.
  std::vector<std::vector<int>> states = {closure({start_})};
  for (std::size_t s = 0; s < states.size(); ++s) {
    // A copy, because states grows inside this loop and a reference could be left dangling by a
    // reallocation.
    const std::vector<int> set = states[s];
    accepting_.push_back(std::any_of(set.begin(), set.end(), [this](int i) {
      return nodes_[static_cast<std::size_t>(i)].kind == Node::Kind::Match;
    }));
    for (std::size_t k = 0; k < classes_; ++k) {
      const char32_t c = class_starts_[k];  // every member of a class behaves alike
      std::vector<int> next;
      for (const int i : set) {
        const Node& node = nodes_[static_cast<std::size_t>(i)];
        if (node.kind != Node::Kind::Set) continue;
        const bool in = std::any_of(node.ranges.begin(), node.ranges.end(),
                                    [c](const Range& r) { return c >= r.low && c <= r.high; });
        // in != negated covers both kinds of set: a plain one takes its members, a negated one
        // everything else.
        if (in != node.negated) next.push_back(node.next);
      }
      std::int32_t target = -1;
      if (!next.empty()) {
        std::vector<int> reached = closure(std::move(next));
        auto it = std::find(states.begin(), states.end(), reached);
        // Worked out before the push, so a set not found gets the index it is about to occupy.
        target = static_cast<std::int32_t>(it - states.begin());
        if (it == states.end()) states.push_back(std::move(reached));
      }
      // Rows follow state order, classes_ entries each. For the pattern ab there are four classes,
      // and row 0 is -1, 1, -1, -1: only a leads on, to state 1.
      transitions_.push_back(target);
    }
  }
}

int Pattern::class_of(char32_t c) const {
  const auto it = std::upper_bound(class_starts_.begin(), class_starts_.end(), c);
  // class_starts_ begins with 0, so the bound is past the first entry and the result is not
  // negative.
  return static_cast<int>(it - class_starts_.begin()) - 1;
}

bool Pattern::matches(std::string_view value) const {
  std::int32_t state = 0;
  std::size_t i = 0;
  while (i < value.size()) {
    const auto b = static_cast<unsigned char>(value[i]);
    int k;
    if (b < 0x80) {
      k = ascii_class_[b];
      ++i;
    } else {
      k = class_of(next_code_point(value, i));
    }
    state = transitions_[static_cast<std::size_t>(state) * classes_ + static_cast<std::size_t>(k)];
    // -1 means no continuation can match; it must not reach the next lookup, where it would index
    // outside the table.
    if (state < 0) return false;
  }
  // The value has to end in an accepting state, so a matching prefix is not enough. An empty value
  // is decided by state 0 alone.
  return accepting_[static_cast<std::size_t>(state)];
}

}  // namespace cadenza::validate
