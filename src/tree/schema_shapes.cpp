/*
 * Flattens the generated schema tables of one version into the arrays a tree is built from. The
 * constructor goes through the complex types in order, appends their attributes and children to
 * two shared arrays and gives each type spans of its own runs. Plain types for the text kinds
 * follow, then the roots, and only then is the table formed. Its spans point into the object's own
 * containers, so these must not change once the table is handed out.
 */
#include "tree/schema_shapes.h"

#include <deque>
#include <string>
#include <vector>

#include "schema/schema.h"

namespace cadenza::tree {

namespace {

TextKind text_kind(const schema::Tables& t, std::uint16_t simple_type) {
  switch (t.simple_types[simple_type].builtin) {
    case schema::Builtin::Boolean: return TextKind::Boolean;
    case schema::Builtin::Integer: return TextKind::Integer;
    case schema::Builtin::Decimal: return TextKind::Decimal;
    default: return TextKind::String;
  }
}

// Complex types keep their index; the plain-text leaves of each kind follow them.
class SchemaShapes {
 public:
  explicit SchemaShapes(ErnVersion version) {
    const schema::Tables& t = schema::tables(version);
    const auto complex = static_cast<std::uint32_t>(t.complex_types.size());
    // Index of the plain type for a text kind: with 10 complex types, String (1) is type 11 and
    // Decimal (4) is type 14.
    auto leaf = [complex](TextKind kind) { return complex + static_cast<std::uint32_t>(kind); };
    // Reserved in full first: the types' spans point into these vectors.
    attributes_.reserve(t.attributes.size());
    children_.reserve(t.elements.size());
    for (const schema::ComplexType& type : t.complex_types) {
      TypeShape shape{};
      shape.text = type.content == schema::Content::Text ? text_kind(t, type.text_type) : TextKind::None;
      const std::size_t attributes_from = attributes_.size();
      for (std::uint16_t a = 0; a < type.attribute_count; ++a) {
        const schema::AttributeDecl& decl = t.attributes[type.first_attribute + a];
        // A deque leaves its strings in place as it grows at the end, so the views kept in
        // attributes_ stay valid; a vector would move short strings together with their
        // characters.
        std::string& key = keys_.emplace_back(1, '@');
        key.append(schema::text(t, decl.name));
        attributes_.push_back(AttributeShape{key, text_kind(t, decl.type)});
      }
      const std::size_t children_from = children_.size();
      for (std::uint16_t e = 0; e < type.element_count; ++e) {
        const std::uint16_t index = static_cast<std::uint16_t>(type.first_element + e);
        const schema::ElementDecl& decl = t.elements[index];
        ChildShape child{};
        child.name = schema::text(t, decl.name);
        // For a leaf, decl.type is a simple type and only selects the text kind; otherwise it
        // already is the index into types_.
        child.type = decl.shape == schema::Shape::Leaf ? leaf(text_kind(t, decl.type)) : decl.type;
        child.repeatable = decl.repeatable;
        if (decl.pair_anchor != schema::kNoIndex) {
          // The anchor itself gets 1 and an element one position after it gets 2, which leaves 0
          // for children outside the sequence.
          child.sequence_member =
              static_cast<std::uint8_t>(1 + decl.position - t.elements[decl.pair_anchor].position);
          shape.has_sequence = true;
        }
        children_.push_back(child);
      }
      shape.attributes = std::span(attributes_).subspan(attributes_from, attributes_.size() - attributes_from);
      shape.children = std::span(children_).subspan(children_from, children_.size() - children_from);
      types_.push_back(shape);
    }
    // Must follow the order of TextKind's enumerators, because leaf() computes indices from their
    // values. None's slot is filled with String to keep that numbering without a gap.
    for (const TextKind kind : {TextKind::None, TextKind::String, TextKind::Boolean,
                                TextKind::Integer, TextKind::Decimal}) {
      types_.push_back(TypeShape{kind == TextKind::None ? TextKind::String : kind, {}, {}, false});
    }
    for (const schema::Root& root : t.roots) {
      roots_.push_back(RootShape{schema::text(t, root.name), root.type});
    }
    // Comes last because types_ and roots_ may reallocate while they grow, which would leave
    // earlier spans dangling.
    table_ = ShapeTable{types_, roots_};
  }

  const ShapeTable& table() const { return table_; }

 private:
  std::deque<std::string> keys_;
  std::vector<AttributeShape> attributes_;
  std::vector<ChildShape> children_;
  std::vector<TypeShape> types_;
  std::vector<RootShape> roots_;
  ShapeTable table_;
};

}  // namespace

const ShapeTable& shape_table(ErnVersion version) {
  switch (version) {
    case ErnVersion::V3_8_2: {
      static const SchemaShapes shapes(ErnVersion::V3_8_2);
      return shapes.table();
    }
    case ErnVersion::V4_2: {
      static const SchemaShapes shapes(ErnVersion::V4_2);
      return shapes.table();
    }
    case ErnVersion::V4_3: break;
  }
  static const SchemaShapes shapes(ErnVersion::V4_3);
  return shapes.table();
}

}  // namespace cadenza::tree
