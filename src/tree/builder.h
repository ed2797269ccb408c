#pragma once
// TreeBuilder: the schema-shaped tree (tree.h) from the reader's tag events. It is fed the start,
// empty-element and end tags of a document the reader has already checked; the character data,
// CDATA sections, comments and processing instructions between tags it reads itself from the
// bytes between them, so texts come out exactly as written (untrimmed, references expanded,
// CDATA verbatim). Nothing is validated here: the engine's checks run on the same events and
// decide whether the parse succeeds.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <functional>
#include <unordered_map>
#include <vector>

#include "tree/shapes.h"
#include "tree/tree.h"
#include "xml/reader.h"

namespace cadenza::tree {

struct TreeOptions {
  bool comments = false;                 // keep comments in "#other"
  bool processing_instructions = false;  // keep processing instructions in "#other"
};

class TreeBuilder {
 public:
  // document_bytes: the document's size, from which the tree's arrays are sized once.
  TreeBuilder(const ShapeTable& table, TreeOptions options, std::size_t document_bytes = 0);

  // A start or empty-element tag; after points just past its '>'.
  void on_start(const xml::Event& tag, const char* after);
  // An end tag; after points just past its '>'.
  void on_end(const xml::Event& tag, const char* after);

  // Whether the root element has been closed.
  bool complete() const { return complete_; }
  // The tree, once complete().
  Tree take() { return std::move(tree_); }

 private:
  enum class FrameKind : std::uint8_t { Object, Generic };
  struct Pair {
    std::uint32_t ordinal;  // the key's place (builder.cpp)
    std::uint32_t value;
    std::uint32_t at;  // element children of the parent before this one
  };
  struct Frame {
    FrameKind kind;
    bool in_other;          // Generic: a node of a schema object's "#other" (carries "#index")
    std::uint32_t type;     // Object: the schema type
    std::uint32_t ordinal;  // Object: its key's place in the parent's type
    std::uint32_t index;    // its position among the parent's child nodes
    std::string_view name;  // as written
    const char* text_from;  // start of the content not yet read
    // This frame's runs of pairs_, pending_text_, attribute_names_ and scopes_.
    std::size_t pairs_from;
    std::size_t text_from_offset;
    std::size_t names_from;
    std::size_t scopes_from;
    std::uint32_t nodes;   // child nodes kept so far: elements, kept comments and PIs
    bool broken;           // the text is not one plain run (a child node or stray text came)
    std::uint32_t next_child;  // Object: where the search for the next child's name starts
    std::uint64_t seen;        // Object: child ordinals below 64 that have a value
  };

  void open(const xml::Event& tag, const char* after, bool empty);
  void close(const char* lt);
  // The character data, CDATA, comments and PIs of [from, to), inside frame.
  void read_content(Frame& frame, const char* from, const char* to);
  void add_text_piece(Frame& frame, std::string_view text, bool cdata);
  // A node of frame's "#other" (schema object) or "#children" (generic); index is its "#index".
  void add_node(Frame& frame, std::uint32_t value, std::uint32_t index);
  void add_comment(Frame& frame, std::string_view text);
  void add_processing_instruction(Frame& frame, std::string_view body);
  // Whether a non-repeatable child ordinal already has a value in frame.
  bool has_child(const Frame& frame, std::uint32_t ordinal) const;
  void read_attributes(const xml::Event& tag, Frame& frame);
  std::uint32_t finish_object(const Frame& frame, std::string_view text);
  std::uint32_t finish_generic(const Frame& frame, std::string_view text);
  // The object of a schema type from pairs_[from, end), which it reorders.
  std::uint32_t emit_object(const Frame& frame);
  // Replaces the members of the repeated sequence in pairs_[from, end) by one aligned array
  // per member.
  void align_sequence(const TypeShape& type, std::size_t from);
  // "#attributes" of pairs_[from, end): the undeclared attributes.
  std::uint32_t attribute_map(const Frame& frame, std::size_t from, std::size_t end);
  std::string_view namespace_of(std::string_view name) const;

  std::uint32_t add_value(Value v);
  std::uint32_t add_text(std::string_view s);
  std::uint32_t add_number(double d);
  std::uint32_t text_value(std::string_view s, TextKind kind);
  // The shape of a signature's objects, made from keys when first met.
  std::uint32_t shape_of(std::string_view signature, std::span<const std::string_view> keys);
  std::uint32_t add_shaped(std::uint32_t shape, std::span<const std::uint32_t> items);
  std::uint32_t add_object(std::string_view signature, std::span<const std::string_view> keys,
                           std::span<const std::uint32_t> items);
  std::uint32_t add_container(ValueKind kind, std::span<const std::uint32_t> items,
                              std::uint32_t count);

  const ShapeTable& table_;
  TreeOptions options_;
  Tree tree_;
  bool complete_ = false;
  bool started_ = false;

  std::vector<Frame> frames_;
  std::vector<Pair> pairs_;
  std::string pending_text_;
  std::vector<std::string_view> attribute_names_;  // undeclared attributes, as written
  struct Scope {
    std::string_view prefix;  // empty for the default namespace
    std::string uri;
  };
  std::vector<Scope> scopes_;

  // Scratch of emit_object and finish_generic (not reentrant), reused.
  std::vector<std::string_view> keys_;
  std::vector<std::uint32_t> items_;
  std::vector<std::uint32_t> run_;
  std::vector<Pair> other_;
  std::string signature_;
  std::string expand_scratch_;
  struct SignatureHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::uint32_t, SignatureHash, std::equal_to<>> shape_index_;
  // Per schema type, the signature and shape of its last object: most objects of a type have
  // the keys of the one before.
  struct LastShape {
    std::string signature;
    std::uint32_t shape = UINT32_MAX;
  };
  std::vector<LastShape> last_shapes_;
  // The shapes of generic elements, by which optional keys they have (finish_generic).
  std::uint32_t generic_shapes_[16] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX,
                                       UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX,
                                       UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX,
                                       UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
};

}  // namespace cadenza::tree
