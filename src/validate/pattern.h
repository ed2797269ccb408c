#pragma once
// XML Schema regular expressions (the pattern facet), compiled to a Thompson automaton, which
// is made deterministic at compile time (the schemas' patterns are small), and matched against
// a whole value in time linear in its length: one table step per character. Supports what DDEX's schemas
// write: literals, '.', character classes with ranges and negation, the escapes \d \D \s \S \w
// \W \i \c and escaped metacharacters, groups, '|', and the quantifiers ? * + {n} {n,} {n,m}.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cadenza::validate {

class Pattern {
 public:
  // The compiled pattern, or nullopt when source uses what is not supported (the caller then
  // treats the facet as satisfied and says so).
  static std::optional<Pattern> compile(std::string_view source);

  // Whether the whole of value (UTF-8) matches.
  bool matches(std::string_view value) const;

 private:
  // The deterministic automaton over character classes: code points are split into the
  // intervals that no range of the pattern cuts, each interval a class.
  void determinize();
  int class_of(char32_t c) const;

  struct Range {
    char32_t low;
    char32_t high;
  };
  struct Node {
    enum class Kind : std::uint8_t { Set, Split, Jump, Match };
    Kind kind = Kind::Match;
    bool negated = false;
    std::vector<Range> ranges;  // Set: the characters it takes
    int next = -1;              // Set, Jump: the following node; Split: the first choice
    int other = -1;             // Split: the second choice
  };
  friend class PatternParser;

  std::vector<Node> nodes_;
  int start_ = 0;

  std::vector<char32_t> class_starts_;     // ascending; class i is [starts[i], starts[i+1])
  std::uint8_t ascii_class_[128] = {};     // the class of each ASCII character
  std::vector<std::int32_t> transitions_;  // state * classes + class -> state, -1: no match
  std::vector<bool> accepting_;
  std::size_t classes_ = 0;
};

}  // namespace cadenza::validate
