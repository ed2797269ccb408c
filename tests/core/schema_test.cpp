/*
 * Queries the schema tables of three ERN versions through their lookup functions and compares the
 * answers with literal facts about the schemas. The tables refer to each other by 16-bit index,
 * with kNoIndex for no entry, so a typical check goes from a type name to its index, then to a
 * declaration, then into the array that the declaration's shape selects. Small helpers wrap those
 * steps and walk a type's content model as a state machine. The tests share no mutable state and
 * can run in any order. The expected values are tied to the schema data, so new data means new
 * literals here.
 */
#include "schema/schema.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace cadenza::schema {
namespace {

// A failed lookup is recorded with EXPECT, which does not stop the test, so a reference must still
// be returned. On success it refers to the entry inside t.elements itself, not a copy, and
// PairsOfTheRepeatedSequence depends on that to turn an address back into an index.
const ElementDecl& element(const Tables& t, std::string_view parent, std::string_view name) {
  const std::uint16_t type = find_complex_type(t, parent);
  EXPECT_NE(type, kNoIndex) << parent;
  const ElementDecl* decl = find_element(t, type, name);
  EXPECT_NE(decl, nullptr) << parent << "/" << name;
  // Static because it is returned by reference; an automatic variable would be gone by the time
  // the caller reads it.
  static const ElementDecl none{};
  return decl ? *decl : none;
}

// The shape decides which array e.type indexes: simple_types for a leaf, complex_types for the
// other shapes. Reading the wrong array would name an unrelated type.
std::string type_name(const Tables& t, const ElementDecl& e) {
  return std::string(text(t, e.shape == Shape::Leaf ? t.simple_types[e.type].name
                                                     : t.complex_types[e.type].name));
}

// Runs the content model of `type` over child names; returns the names the last state expects
// ("end" when it may close) and whether every child was accepted.
struct Run {
  bool accepted;
  std::vector<std::string> expected;
};
// Starts in the type's first state and takes one transition per child. An undeclared name and a
// declared name that may not come next both end as kNoIndex, and the run then returns with an
// empty expected list. The type name must exist in t, because its index is used without a check.
Run run(const Tables& t, std::string_view type_name_, const std::vector<std::string_view>& kids) {
  const std::uint16_t type = find_complex_type(t, type_name_);
  std::uint16_t state = t.complex_types[type].first_state;
  Run r{true, {}};
  for (std::string_view kid : kids) {
    const ElementDecl* decl = find_element(t, type, kid);
    // Transitions are keyed by the element's index in the table-wide array, recovered here by
    // subtracting the array's start. The element's position within its parent is a different
    // number and would select the wrong transition.
    state = decl ? next_state(t, state, static_cast<std::uint16_t>(decl - t.elements.data())) : kNoIndex;
    if (state == kNoIndex) return {false, {}};
  }
  // Names are listed in transition order with "end" last, and callers compare whole vectors, so
  // the order counts as well as the content.
  for (const Transition& tr : transitions_of(t, state)) r.expected.emplace_back(text(t, t.elements[tr.element].name));
  if (t.states[state].accepting) r.expected.emplace_back("end");
  return r;
}

// The rows below fill this by position, so reordering the fields would silently shift the figures
// to other counts.
struct Counts {
  ErnVersion version;
  std::size_t element_declarations, complex_types, simple_content, attributes, schema_simple_types,
      patterned, avs_types, value_sets, choices;
};

// Figures counted on the schema files by a walk independent of the generator.
TEST(SchemaTables, CountsMatchTheSchemaFiles) {
  // In the first row the value sets follow from the AVS types: 82 less the 4 without values, plus
  // the 1 enumerating ERN type, gives 79. In the other two rows both figures are equal.
  const Counts cases[] = {
      // 3.8.2: four AVS types list no values (any string), and one ERN type enumerates.
      {ErnVersion::V3_8_2, 991, 212, 82, 250, 48, 47, 82, 79, 54},
      {ErnVersion::V4_2, 720, 190, 85, 301, 92, 92, 78, 78, 23},
      {ErnVersion::V4_3, 786, 204, 89, 323, 97, 97, 86, 86, 27},
  };
  for (const Counts& c : cases) {
    const Tables& t = tables(c.version);
    SCOPED_TRACE(std::string(version_name(c.version)));
    std::size_t element_particles = 0, choices = 0;
    for (const Particle& p : t.particles) {
      element_particles += p.kind == ParticleKind::Element;
      choices += p.kind == ParticleKind::Choice;
    }
    // Root elements are kept apart from the particles and are added here. Particles are counted
    // rather than t.elements, because a name used twice in one type has two particles but shares a
    // single ElementDecl.
    EXPECT_EQ(element_particles + t.roots.size(), c.element_declarations);
    EXPECT_EQ(choices, c.choices);
    EXPECT_EQ(t.complex_types.size(), c.complex_types);
    std::size_t simple_content = 0;
    for (const ComplexType& ct : t.complex_types) simple_content += ct.content == Content::Text;
    EXPECT_EQ(simple_content, c.simple_content);
    EXPECT_EQ(t.attributes.size(), c.attributes);
    std::size_t own = 0, patterned = 0, avs = 0;
    // The name prefix sorts the types: "avs:" and unprefixed ones are counted, "xs:" ones are
    // skipped. Unprefixed names include types declared inside an element or attribute, such as
    // "PartyWithRole/DPID".
    for (const SimpleType& s : t.simple_types) {
      const std::string_view name = text(t, s.name);
      if (name.starts_with("avs:")) ++avs;
      else if (!name.starts_with("xs:")) ++own;
      patterned += s.pattern != kNoIndex;
    }
    EXPECT_EQ(own, c.schema_simple_types);
    EXPECT_EQ(patterned, c.patterned);
    EXPECT_EQ(avs, c.avs_types);
    EXPECT_EQ(t.value_sets.size(), c.value_sets);
  }
}

TEST(SchemaTables, RepeatsFollowTheParentNotTheCount) {
  const Tables& v382 = tables(ErnVersion::V3_8_2);
  const Tables& v43 = tables(ErnVersion::V4_3);
  EXPECT_TRUE(element(v382, "ReleaseList", "Release").repeatable);
  EXPECT_FALSE(element(v43, "ReleaseList", "Release").repeatable);
  EXPECT_TRUE(element(v43, "ReleaseList", "Release").optional);
  EXPECT_TRUE(element(v43, "ReleaseList", "TrackRelease").repeatable);
  EXPECT_FALSE(element(v43, "NewReleaseMessage", "MessageHeader").optional);
  // Inside a choice, an element is optional whatever its own minOccurs.
  EXPECT_TRUE(element(v43, "Period", "StartDate").optional);
}

// The same element name can lead to different types, so a type has to be looked up by parent and
// name together. The set folds repeated uses, leaving the distinct types of TerritoryCode across
// all parents.
TEST(SchemaTables, OneNameHasOneTypePerParent) {
  const Tables& v43 = tables(ErnVersion::V4_3);
  EXPECT_EQ(type_name(v43, element(v43, "SoundRecording", "Type")), "SoundRecordingType");
  EXPECT_EQ(type_name(v43, element(v43, "Image", "Type")), "ImageType");
  const Tables& v382 = tables(ErnVersion::V3_8_2);
  std::set<std::string> territory;
  for (const ElementDecl& e : v382.elements) {
    if (text(v382, e.name) == "TerritoryCode") territory.insert(type_name(v382, e));
  }
  EXPECT_EQ(territory, (std::set<std::string>{"AllTerritoryCode", "CurrentTerritoryCode"}));
}

TEST(SchemaTables, ShapesAndValueKinds) {
  const Tables& t = tables(ErnVersion::V4_3);
  const ElementDecl& duration = element(t, "SoundRecording", "Duration");
  EXPECT_EQ(duration.shape, Shape::Leaf);
  EXPECT_EQ(t.simple_types[duration.type].builtin, Builtin::Duration);
  // The builtin and the value kind are separate facts: a duration keeps its own builtin but is
  // carried as a string.
  EXPECT_EQ(t.simple_types[duration.type].value_kind, ValueKind::String);
  const ElementDecl& type = element(t, "SoundRecording", "Type");
  EXPECT_EQ(type.shape, Shape::TextWithAttributes);
  // Text with attributes takes two hops: the element's type is a complex type, and that type's
  // text_type is the simple type holding the value rules.
  EXPECT_EQ(text(t, t.simple_types[t.complex_types[type.type].text_type].name), "avs:SoundRecordingType");
  EXPECT_EQ(element(t, "ResourceList", "SoundRecording").shape, Shape::Object);
  const ElementDecl& flag = element(t, "SoundRecording", "IsInstrumental");
  EXPECT_EQ(t.simple_types[flag.type].value_kind, ValueKind::Boolean);
  const AttributeDecl* seq = find_attribute(t, find_complex_type(t, "DisplayArtist"), "SequenceNumber");
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(t.simple_types[seq->type].value_kind, ValueKind::Number);
  EXPECT_FALSE(seq->required);
  EXPECT_EQ(text(t, seq->key), "@SequenceNumber");
  const AttributeDecl* avs = find_attribute(t, find_root(t, "NewReleaseMessage"), "AvsVersionId");
  ASSERT_NE(avs, nullptr);
  EXPECT_TRUE(avs->required);
  EXPECT_EQ(find_attribute(t, find_root(t, "NewReleaseMessage"), "MessageSchemaVersionId"), nullptr);
}

TEST(SchemaTables, ContentModelsSayWhatComesNext) {
  const Tables& t = tables(ErnVersion::V4_3);
  using V = std::vector<std::string>;
  EXPECT_EQ(run(t, "NewReleaseMessage", {}).expected, V{"MessageHeader"});
  // Two names are expected because ReleaseAdmin may be skipped: PartyList can follow the header
  // directly.
  EXPECT_EQ(run(t, "NewReleaseMessage", {"MessageHeader"}).expected, (V{"ReleaseAdmin", "PartyList"}));
  EXPECT_FALSE(run(t, "NewReleaseMessage", {"MessageHeader", "ResourceList"}).accepted);
  EXPECT_EQ(run(t, "NewReleaseMessage", {"MessageHeader", "PartyList", "ResourceList", "ReleaseList"}).expected,
            (V{"DealList", "SupplementalDocumentList", "end"}));
  // The repeated sequence of pairs: a name only after a party, never two names in a row.
  EXPECT_TRUE(run(t, "DisplayCredits", {"DisplayCreditText", "DisplayCreditParty", "NameUsedInDisplayCredit",
                                         "DisplayCreditParty", "DisplayCreditParty"}).accepted);
  EXPECT_FALSE(run(t, "DisplayCredits", {"DisplayCreditText", "NameUsedInDisplayCredit"}).accepted);
  EXPECT_FALSE(run(t, "DisplayCredits", {"DisplayCreditText", "DisplayCreditParty", "NameUsedInDisplayCredit",
                                          "NameUsedInDisplayCredit"}).accepted);
  // A choice: one branch or the other, not both.
  EXPECT_FALSE(run(t, "Period", {"StartDate", "StartDateTime"}).accepted);
  // 3.8.2's `PartyId+ | (PartyName+, PartyId*)`: both branches share one declaration.
  const Tables& v382 = tables(ErnVersion::V3_8_2);
  // Since the branches share the PartyId declaration, the state has to remember which branch was
  // taken. After a leading PartyId a PartyName is refused, while after a PartyName a PartyId is
  // still accepted.
  EXPECT_TRUE(run(v382, "Artist", {"PartyId", "PartyId"}).accepted);
  EXPECT_TRUE(run(v382, "Artist", {"PartyName", "PartyId"}).accepted);
  EXPECT_FALSE(run(v382, "Artist", {"PartyId", "PartyName"}).accepted);
}

// Members of a repeated sequence carry the index of its first element as their anchor, and that
// first element points to itself. Elements outside such a sequence, like DisplayCreditText, have
// kNoIndex.
TEST(SchemaTables, PairsOfTheRepeatedSequence) {
  const Tables& t = tables(ErnVersion::V4_3);
  const ElementDecl& party = element(t, "DisplayCredits", "DisplayCreditParty");
  const ElementDecl& name = element(t, "DisplayCredits", "NameUsedInDisplayCredit");
  const auto party_index = static_cast<std::uint16_t>(&party - t.elements.data());
  EXPECT_EQ(party.pair_anchor, party_index);
  EXPECT_EQ(name.pair_anchor, party_index);
  EXPECT_TRUE(party.repeatable && name.repeatable && name.optional);
  EXPECT_EQ(element(t, "DisplayCredits", "DisplayCreditText").pair_anchor, kNoIndex);
  std::size_t anchored = 0;
  for (const ElementDecl& e : tables(ErnVersion::V3_8_2).elements) anchored += e.pair_anchor != kNoIndex;
  EXPECT_EQ(anchored, 0u);
}

TEST(SchemaTables, AllowedValuesPerEdition) {
  const Tables& t = tables(ErnVersion::V4_3);
  ASSERT_EQ(t.editions.size(), 3u);
  // find_edition turns an edition's name into its position in t.editions, or -1 when absent.
  // value_allowed takes that position, not the number in the name.
  const int e3 = find_edition(t, "3"), e6 = find_edition(t, "6"), e9 = find_edition(t, "9");
  EXPECT_EQ(e9, newest_edition(t));
  EXPECT_EQ(find_edition(t, "12"), -1);
  // Editions add and drop values: UseForGenerativeAI came in 6 and went in 9.
  const std::uint16_t use = find_simple_type(t, "avs:UseType_ERN");
  ASSERT_NE(use, kNoIndex);
  EXPECT_FALSE(value_allowed(t, use, "UseForGenerativeAI", e3));
  EXPECT_TRUE(value_allowed(t, use, "UseForGenerativeAI", e6));
  EXPECT_FALSE(value_allowed(t, use, "UseForGenerativeAI", e9));
  EXPECT_TRUE(value_allowed(t, use, "Stream", e3));
  EXPECT_TRUE(value_allowed(t, use, "Stream", e9));
  EXPECT_FALSE(value_allowed(t, use, "stream", e9));
  // Three editions occupy positions 0 to 2, so 7 is out of range and even a value allowed in
  // editions 3 and 9 is refused.
  EXPECT_FALSE(value_allowed(t, use, "Stream", 7));
  // Through a simple-content type's text.
  const ElementDecl& type = element(t, "SoundRecording", "Type");
  const std::uint16_t text_type = t.complex_types[type.type].text_type;
  EXPECT_TRUE(value_allowed(t, text_type, "MusicalWorkSoundRecording", e9));
  EXPECT_TRUE(value_allowed(t, text_type, "UserDefined", e9));
  EXPECT_FALSE(value_allowed(t, text_type, "Musical", e9));
  // Types without a value set allow anything.
  EXPECT_TRUE(value_allowed(t, find_simple_type(t, "xs:string"), "anything", e9));
  const Tables& v382 = tables(ErnVersion::V3_8_2);
  EXPECT_EQ(v382.editions.size(), 1u);
  EXPECT_TRUE(value_allowed(v382, find_simple_type(v382, "avs:AllTerritoryCode"), "Worldwide", 0));
  // An AVS type that lists no values allows any string (a corpus message's PriceType "FRONT").
  const std::uint16_t price = find_simple_type(v382, "avs:PriceType");
  ASSERT_NE(price, kNoIndex);
  EXPECT_EQ(value_set_of(v382, price), nullptr);
  EXPECT_TRUE(value_allowed(v382, price, "FRONT", 0));
}

TEST(SchemaTables, PatternsKeepTheirSource) {
  const Tables& t = tables(ErnVersion::V4_3);
  const SimpleType& date = t.simple_types[find_simple_type(t, "ddex_IsoDate")];
  ASSERT_NE(date.pattern, kNoIndex);
  EXPECT_EQ(text(t, t.patterns[date.pattern]), "[0-9]{4}(-[0-9]{2}){0,1}(-[0-9]{2}){0,1}");
  EXPECT_EQ(date.builtin, Builtin::String);
}

TEST(SchemaTables, CompiledPatternsMatchWholeValues) {
  const Tables& t = tables(ErnVersion::V4_3);
  // Returns kNoIndex for an unknown type name instead of indexing with it. The cases then still
  // run, since pattern_matches answers false for kNoIndex.
  auto pattern_of = [&](std::string_view simple) {
    const std::uint16_t s = find_simple_type(t, simple);
    EXPECT_NE(s, kNoIndex) << simple;
    return s == kNoIndex ? kNoIndex : t.simple_types[s].pattern;
  };
  const std::uint16_t date = pattern_of("ddex_IsoDate");
  const std::uint16_t resource = pattern_of("ddex_LocalResourceAnchorReference");
  const std::uint16_t language = pattern_of("DisplayTitleText@LanguageAndScriptCode");
  const std::uint16_t dpid = pattern_of("PartyWithRole/DPID");
  // The date pattern takes four digits and then up to two groups of a dash and two digits.
  // "2020-5" fails because its group is one digit short, and "20200" because the fifth digit
  // belongs to no group. It checks form, not the calendar.
  const struct {
    std::uint16_t pattern;
    std::string_view value;
    bool matches;
  } cases[] = {
      {date, "2020", true},
      {date, "2020-05", true},
      {date, "2020-05-01", true},
      {date, "2020-5", false},
      {date, "20200", false},
      {date, "2020-05-01x", false},  // anchored at the end
      {date, "", false},
      {resource, "A1", true},
      {resource, "A-_zZ9", true},
      {resource, "A\u0661", true},  // \d is any decimal digit, ARABIC-INDIC DIGIT ONE here
      {resource, "A", false},
      {resource, "R1", false},
      {resource, "A 1", false},
      {resource, "A\xE9", false},  // not UTF-8
      {resource, "A\xC3", false},  // a truncated sequence
      {language, "en", true},
      {language, "en-Latn-GB", true},
      {language, "zh-Hant-TW", true},
      {language, "e", false},
      {language, "en-", false},
      {dpid, "PADPIDA2007050901U", true},
      {dpid, "PADPIDA", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pattern_matches(t, c.pattern, c.value), c.matches) << c.value;
  }
  EXPECT_FALSE(pattern_matches(t, kNoIndex, "2020"));
  // Automata and patterns run in parallel, so one index serves both the source text and its
  // compiled form.
  EXPECT_EQ(t.pattern_automata.size(), t.patterns.size());
}

// Invariants a consumer relies on, over every table.
TEST(SchemaTables, IndicesAreConsistent) {
  for (ErnVersion v : {ErnVersion::V3_8_2, ErnVersion::V4_2, ErnVersion::V4_3}) {
    const Tables& t = tables(v);
    SCOPED_TRACE(std::string(version_name(v)));
    EXPECT_EQ(tables(v).version, v);
    for (std::size_t i = 0; i < t.complex_types.size(); ++i) {
      const ComplexType& ct = t.complex_types[i];
      // Even a type without children needs one state, because a run begins by reading first_state.
      ASSERT_GE(ct.state_count, 1);
      for (std::uint16_t k = 0; k < ct.element_count; ++k) {
        const ElementDecl& e = t.elements[ct.first_element + k];
        EXPECT_EQ(e.parent, i);
        EXPECT_EQ(e.position, k);
        // Comparing addresses also proves that a name occurs once per type: with a duplicate, the
        // lookup could return just one of the two entries and the other would fail.
        EXPECT_EQ(find_element(t, static_cast<std::uint16_t>(i), text(t, e.name)), &e);
        // The same name under another type is that type's own declaration, or none.
        const auto other = static_cast<std::uint16_t>((i + 1) % t.complex_types.size());
        const ElementDecl* elsewhere = find_element(t, other, text(t, e.name));
        if (elsewhere != nullptr) {
          EXPECT_EQ(elsewhere->parent, other);
        }
      }
      // Each type owns a contiguous block of states. Transitions must stay inside it and use the
      // type's own elements, or a run could wander into another type's content model.
      for (std::uint16_t s = ct.first_state; s < ct.first_state + ct.state_count; ++s) {
        // A fresh set per state: an element may appear again in another state, but twice in one
        // state would leave the next step ambiguous.
        std::set<std::uint16_t> seen;
        for (const Transition& tr : transitions_of(t, s)) {
          EXPECT_TRUE(seen.insert(tr.element).second) << "two transitions on one element";
          EXPECT_EQ(t.elements[tr.element].parent, i);
          EXPECT_GE(tr.target, ct.first_state);
          EXPECT_LT(tr.target, ct.first_state + ct.state_count);
        }
      }
    }
    EXPECT_EQ(find_element(t, find_root(t, "NewReleaseMessage"), "NoSuchElement"), nullptr);
    EXPECT_EQ(find_element(t, kNoIndex, "MessageHeader"), nullptr);
    EXPECT_EQ(next_state(t, kNoIndex, 0), kNoIndex);
    // The size is one past the last valid state, the nearest index that must give an empty range.
    EXPECT_TRUE(transitions_of(t, static_cast<std::uint16_t>(t.states.size())).empty());
  }
}

}  // namespace
}  // namespace cadenza::schema
