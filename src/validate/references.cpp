/*
 * Gathers a message's anchors, references, identifiers and territory codes from a stream of
 * element events and reports the faulty ones. Between on_start and on_end the text of the tracked
 * element builds up in value_text_; on_end hands it to end_value, which checks identifiers and
 * territory codes at once and stores anchors and references. finish then compares the two stored
 * lists, since a reference may come before the anchor it names. Calls must follow document order,
 * with finish last. Element names are stored as views, so their storage has to outlive finish.
 */
#include "validate/references.h"

#include <algorithm>
#include <array>
#include <utility>

#include "validate/identifiers.h"

namespace cadenza::validate {

namespace {

using Role = ReferenceChecker::Role;
using Kind = ReferenceChecker::Kind;

struct NamedKind {
  std::string_view name;
  Kind kind;
};

// The xs:ID-typed anchors of the three schemas (3.8.2 has no parties, 4.x no collections,
// works or right shares).
constexpr std::array<NamedKind, 10> kAnchors = {{
    {"ReleaseReference", Kind::Release},
    {"ResourceReference", Kind::Resource},
    {"PartyReference", Kind::Party},
    {"TechnicalResourceDetailsReference", Kind::TechnicalDetails},
    {"CueSheetReference", Kind::CueSheet},
    {"ChapterReference", Kind::Chapter},
    {"VisibilityReference", Kind::Visibility},
    {"CollectionReference", Kind::Collection},
    {"MusicalWorkReference", Kind::Work},
    {"RightShareReference", Kind::RightShare},
}};

// The xs:IDREF-typed elements of each schema.
constexpr std::string_view kReferences382[] = {
    "CatalogReleaseReference", "CollectionCollectionReference", "CollectionResourceReference",
    "CollectionWorkReference", "CueResourceReference", "CueWorkReference", "DealReleaseReference",
    "DealResourceReference", "DealTechnicalResourceDetailsReference", "EquivalentReleaseReference",
    "LinkedReleaseResourceReference", "ReleaseCollectionReference", "ReleaseResourceReference",
    "RepresentativeImageReference", "ResourceContainedResourceReference",
    "ResourceGroupContentItemReleaseReference", "ResourceGroupReleaseReference",
    "ResourceGroupResourceReference", "ResourceMusicalWorkReference", "ResourceReleaseReference",
    "RightShareReleaseReference", "RightShareResourceReference", "RightShareWorkReference",
    "SoundRecordingCollectionReference", "VideoCueSheetReference",
};
// 4.2 and 4.3 share this list, as classify asks only whether the version is 3.8.2.
// DisplayCreditParty does not end in Reference, so classify has to test for it by name.
constexpr std::string_view kReferences4x[] = {
    "ArtistPartyReference", "AudioChapterReference", "CharacterPartyReference",
    "ContributorPartyReference", "DealReleaseReference", "DealResourceReference",
    "DealTechnicalResourceDetailsReference", "DisplayCreditParty", "LinkedReleaseResourceReference",
    "PartyAffiliateReference", "PartyRelatedPartyReference", "RecordCompanyPartyReference",
    "ReleaseLabelReference", "ReleaseResourceReference", "ReleaseVisibilityReference",
    "RepresentativeImageReference", "ResourceContainedResourceReference",
    "ResourceGroupReleaseReference", "ResourceRelatedResourceReference", "ResourceReleaseReference",
    "RightsControllerPartyReference", "VideoChapterReference", "VideoCueSheetReference",
};

// What a reference element names, from its name.
Kind referenced_kind(std::string_view name) {
  // Only the end of a name decides: ResourceReleaseReference names a release and
  // RightShareWorkReference a work, whatever they begin with. The three names spelled out here
  // lack the PartyReference ending and would otherwise fall through to Resource.
  if (name.ends_with("PartyReference") || name == "DisplayCreditParty" ||
      name == "ReleaseLabelReference" || name == "PartyAffiliateReference") {
    return Kind::Party;
  }
  if (name.ends_with("TechnicalResourceDetailsReference")) return Kind::TechnicalDetails;
  if (name.ends_with("CueSheetReference")) return Kind::CueSheet;
  if (name.ends_with("ChapterReference")) return Kind::Chapter;
  if (name.ends_with("VisibilityReference")) return Kind::Visibility;
  if (name.ends_with("CollectionReference")) return Kind::Collection;
  if (name.ends_with("WorkReference")) return Kind::Work;
  if (name.ends_with("ReleaseReference")) return Kind::Release;
  return Kind::Resource;  // *ResourceReference, RepresentativeImageReference
}

std::string_view kind_noun(Kind kind) {
  switch (kind) {
    case Kind::Release: return "release";
    case Kind::Resource: return "resource";
    case Kind::Party: return "party";
    case Kind::TechnicalDetails: return "technical details block";
    case Kind::CueSheet: return "cue sheet";
    case Kind::Chapter: return "chapter";
    case Kind::Visibility: return "visibility block";
    case Kind::Collection: return "collection";
    case Kind::Work: return "musical work";
    case Kind::RightShare: return "right share";
  }
  return "";
}

std::string_view anchor_name(Kind kind) {
  for (const NamedKind& anchor : kAnchors) {
    if (anchor.kind == kind) return anchor.name;
  }
  return "";
}

// all_of is true for an empty range, so the emptiness test keeps an empty code from passing as a
// number.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Codes of countries that no longer exist (ISO 3166-3) and withdrawn alpha-2 codes, which
// DDEX's territory lists still carry for old rights.
bool is_former_territory(std::string_view code) {
  constexpr std::string_view kFormer[] = {"AN", "CS", "YU", "ZR", "TP", "BU", "DD", "SU"};
  if (std::find(std::begin(kFormer), std::end(kFormer), code) != std::end(kFormer)) return true;
  // Four capital letters are taken by their shape alone for an ISO 3166-3 code, such as YUCS. The
  // answer decides between a warning and an error, not whether there is a finding.
  return code.size() == 4 && std::all_of(code.begin(), code.end(), [](char c) {
           return c >= 'A' && c <= 'Z';
         });
}

Finding make(std::size_t offset, std::string_view rule, std::string message,
             Severity severity = Severity::Error) {
  Finding f;
  f.offset = offset;
  f.rule = rule;
  f.message = std::move(message);
  f.severity = severity;
  return f;
}

// Accepts a numeric TIS code or a current ISO code without a finding; of the rest, a former code
// gives a warning and others an error. tis helps digits only: a TIS code with letters goes on to
// the ISO list.
void check_territory(std::string_view code, bool tis, std::string_view where, std::size_t offset,
                     FindingList& out) {
  if (tis && all_digits(code)) return;
  if (is_iso_territory(code)) return;
  if (!out.has_room()) {
    out.count_omitted(Severity::Error);
    return;
  }
  if (is_former_territory(code)) {
    out.add(make(offset, "territory.former",
                 std::string(where) + std::string(" '") + std::string(code) +
                     "' is the code of a former country or a withdrawn code, not a current ISO 3166 code",
                 Severity::Warning));
    return;
  }
  out.add(make(offset, "territory.code",
               std::string(where) + std::string(" '") + std::string(code) +
                   "' is not an ISO 3166 territory code or Worldwide"));
}

}  // namespace

ReferenceChecker::Classified ReferenceChecker::classify(ErnVersion version,
                                                        std::string_view name) {
  // Anchors go first because their names end in Reference too: ReleaseReference would otherwise
  // reach the list search, be absent there and come back as Role::None.
  for (const NamedKind& anchor : kAnchors) {
    if (anchor.name == name) return {Role::Anchor, anchor.kind};
  }
  // The ending spares other names the linear search. A name that has it but is not in this
  // version's list gets Role::None: AudioChapterReference is a reference in 4.x and nothing in
  // 3.8.2.
  if (name.ends_with("Reference") || name == "DisplayCreditParty") {
    const bool v382 = version == ErnVersion::V3_8_2;
    const std::string_view* begin = v382 ? std::begin(kReferences382) : std::begin(kReferences4x);
    const std::string_view* end = v382 ? std::end(kReferences382) : std::end(kReferences4x);
    if (std::find(begin, end, name) != end) return {Role::Reference, referenced_kind(name)};
    return {};
  }
  if (name == "ISRC") return {Role::Isrc};
  if (name == "ICPN") return {Role::Icpn};
  if (name == "GRid") return {Role::Grid};
  if (name == "ISNI") return {Role::Isni};
  if (name == "ISWC") return {Role::Iswc};
  if (name == "TerritoryCode" || name == "ExcludedTerritoryCode") return {Role::Territory};
  return {};
}

void ReferenceChecker::on_start(std::string_view local_name, std::size_t offset) {
  // Counts open elements, tracked or not. The root is at depth 1, which leaves 0 free to mean that
  // no element is tracked.
  ++depth_;
  // Anchors and references are leaves: a child ends the text of its parent (some names are
  // a leaf in one parent and a container in another).
  value_depth_ = 0;
  const Classified c = classify(version_, local_name);
  if (c.role == Role::None) return;
  // Starts a fresh value. Clearing tis_code_ keeps an IdentifierType of an earlier element from
  // reaching this one, so this tag's attributes must arrive after on_start.
  value_depth_ = depth_;
  value_role_ = c;
  value_element_ = local_name;
  value_offset_ = offset;
  value_text_ = {};
  value_owned_ = false;
  tis_code_ = false;
}

void ReferenceChecker::on_attribute(std::string_view name, std::string_view value,
                                    std::size_t offset, bool check, FindingList& out) {
  // IdentifierType is noted whatever check says, since the element's text is judged later, in
  // on_end. A territory code in an attribute is checked at once and without the TIS allowance, so
  // the order of attributes does not matter.
  if (name == "IdentifierType") {
    tis_code_ = value == "TIS";
  } else if (check && (name == "ApplicableTerritoryCode" || name == "TerritoryCode")) {
    check_territory(value, false, name, offset, out);
  }
}

void ReferenceChecker::on_text(std::string_view text) {
  // Takes text only directly inside the tracked element. Once a child has started, value_depth_ is
  // 0 and the rest of the parent's text is dropped too.
  if (value_depth_ != depth_ || value_depth_ == 0) return;
  if (value_text_.empty() && !value_owned_) {
    value_text_ = text;
    return;
  }
  // Text split by a comment or a CDATA section: join the parts.
  if (!value_owned_) {
    // assign discards what an earlier element left in the buffer; the pieces R and 1 then give R1.
    value_buffer_.assign(value_text_);
    value_owned_ = true;
  }
  value_buffer_.append(text);
  value_text_ = value_buffer_;
}

void ReferenceChecker::on_end(bool check_territory, FindingList& out) {
  // The depths agree only when the tracked element itself closes. Each call must pair with an
  // on_start, as depth_ is unsigned and would wrap below 0.
  if (value_depth_ == depth_ && value_depth_ != 0) end_value(check_territory, out);
  value_depth_ = 0;
  --depth_;
}

std::string_view ReferenceChecker::keep(std::string_view text) {
  const char* begin = document_.data();
  // A view wholly inside the document can be stored as it is. Other text, such as joined pieces in
  // value_buffer_, which a later element overwrites, is copied. kept_ is a deque because growing
  // it at the end leaves earlier strings in place; moving short ones would break views already
  // handed out.
  if (text.data() >= begin && text.data() + text.size() <= begin + document_.size()) return text;
  return kept_.emplace_back(text);
}

// Anchors and references wait for finish. The identifier checks return a description of the fault,
// and an empty one means there is nothing to report. The flag is not called check_territory here,
// as that name would hide the function called for Role::Territory.
void ReferenceChecker::end_value(bool check_territory_value, FindingList& out) {
  const std::string_view text = value_text_;
  std::string problem;
  switch (value_role_.role) {
    case Role::None: return;
    case Role::Anchor:
      anchors_.push_back({keep(text), value_offset_, value_element_, value_role_.kind});
      return;
    case Role::Reference:
      references_.push_back({keep(text), value_offset_, value_element_, value_role_.kind});
      return;
    case Role::Territory:
      if (check_territory_value) check_territory(text, tis_code_, value_element_, value_offset_, out);
      return;
    case Role::Isrc: problem = check_isrc(text); break;
    case Role::Icpn: problem = check_icpn(text); break;
    case Role::Grid: problem = check_grid(text); break;
    case Role::Isni: problem = check_isni(text); break;
    case Role::Iswc: problem = check_iswc(text); break;
  }
  if (problem.empty()) return;
  // Indexed by the numeric value of Role, so the order must follow the enum: Isrc is 3 and picks
  // identifier.isrc. The first three roles and Territory have returned by now, hence the blanks
  // and no ninth entry.
  static constexpr std::string_view kRules[] = {"", "", "", "identifier.isrc", "identifier.icpn",
                                                "identifier.grid", "identifier.isni",
                                                "identifier.iswc"};
  out.add(make(value_offset_, kRules[static_cast<int>(value_role_.role)], std::move(problem)));
}

void ReferenceChecker::finish(std::string_view document, FindingList& out) {
  // Anchors share one document-wide ID space, whatever their kind.
  PositionIndex index;
  index.reserve(anchors_.size());
  auto key_at = [this](std::size_t i) { return anchors_[i].text; };
  std::vector<std::pair<std::size_t, std::size_t>> duplicates;  // (anchor, first definition)
  for (std::size_t i = 0; i < anchors_.size(); ++i) {
    // Gives kNone for a new name and the earlier position for a repeated one. For R1, R2, R1 the
    // third anchor yields the pair (2, 0); a further R1 is paired with 0 again, so each message
    // points at the first definition.
    const std::size_t first = index.find_or_insert(anchors_[i].text, i, key_at);
    if (first != PositionIndex::kNone) duplicates.emplace_back(i, first);
  }
  if (!duplicates.empty()) {
    const LineIndex lines(document);
    for (const auto& [i, first] : duplicates) {
      const Value& a = anchors_[i];
      const LineIndex::Place place = lines.place(anchors_[first].offset);
      out.add(make(a.offset, "reference.duplicate",
                   std::string(a.element) + std::string(" '") + std::string(a.text) +
                       "' is defined more than once; the first definition is " +
                       std::string(anchors_[first].element) + " at line " +
                       std::to_string(place.line) + std::string(", column ") + std::to_string(place.column)));
    }
  }

  // Runs parallel to anchors_: dealt[i] is set once a DealReleaseReference names anchor i.
  std::vector<bool> dealt(anchors_.size(), false);
  for (const Value& r : references_) {
    const std::size_t at = index.find(r.text, key_at);
    if (at == PositionIndex::kNone) {
      if (!out.has_room()) {
        out.count_omitted(Severity::Error);
        continue;
      }
      out.add(make(r.offset, "reference.dangling",
                   std::string(r.element) + std::string(" '") + std::string(r.text) + "' names no " +
                       std::string(kind_noun(r.kind)) + " of this message (no " +
                       std::string(anchor_name(r.kind)) + std::string(" '") + std::string(r.text) + "')"));
      continue;
    }
    const Value& a = anchors_[at];
    // All kinds share one index, so a name may be found and still be wrong: a DealReleaseReference
    // holding A1, where A1 is a ResourceReference, is reported here and counts as no deal.
    if (a.kind != r.kind) {
      out.add(make(r.offset, "reference.kind",
                   std::string(r.element) + std::string(" '") + std::string(r.text) + "' should name a " +
                       std::string(kind_noun(r.kind)) + std::string(", but '") + std::string(r.text) +
                       std::string("' is a ") + std::string(kind_noun(a.kind)) + " (" +
                       std::string(a.element) + ")"));
      continue;
    }
    // The kinds agree here, so at is a release. Other references to a release, such as
    // ResourceReleaseReference, do not count as a deal.
    if (r.element == "DealReleaseReference") dealt[at] = true;
  }

  for (std::size_t i = 0; i < anchors_.size(); ++i) {
    const Value& a = anchors_[i];
    if (a.kind != Kind::Release || dealt[i]) continue;
    // A duplicate's deals were counted for its first definition.
    if (index.find(a.text, key_at) != i) continue;
    if (!out.has_room()) {
      out.count_omitted(Severity::Warning);
      continue;
    }
    out.add(make(a.offset, "release.without-deal",
                 std::string("release '") + std::string(a.text) +
                     "' has no deal: no DealReleaseReference names it",
                 Severity::Warning));
  }
}

}  // namespace cadenza::validate
