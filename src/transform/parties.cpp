/*
 * Puts party names in place of party references, either record by record while parties are still
 * being read or over a finished message. Both ways go through name_of, which first indexes the
 * parties added since its last call and then looks the reference up. The resolver keeps positions
 * rather than pointers, so the list may grow between calls, but it must stay the same list with
 * nothing removed or reordered.
 */
#include "transform/parties.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace cadenza {

// The result points into parties, so it has to be used before that list changes.
const std::string* PartyResolver::name_of(std::string_view reference,
                                          const std::vector<Party>& parties) {
  const auto key_at = [&parties](std::size_t i) -> const std::string& {
    return parties[i].party_reference;
  };
  for (; indexed_ < parties.size(); ++indexed_) {
    const Party& party = parties[indexed_];
    // Nameless parties are not indexed: if X is nameless at position 0 and named at 3, X finds 3.
    if (party.name) index_.find_or_insert(party.party_reference, indexed_, key_at);
  }
  // A record's artists and contributors mostly name one party one after the other.
  if (last_found_ != PositionIndex::kNone && parties[last_found_].party_reference == reference) {
    return &*parties[last_found_].name;
  }
  const std::size_t found = index_.find(reference, key_at);
  if (found == PositionIndex::kNone) return nullptr;
  last_found_ = found;
  return &*parties[found].name;
}

template <class People>
bool PartyResolver::resolve_names(People& people, const std::vector<Party>& parties) {
  bool complete = true;
  for (auto& artist : people) {
    // Artists that already have a name are passed over, so going through a record a second time
    // adds no duplicate names.
    if (!artist.names.empty() || !artist.party_reference) continue;
    if (const std::string* name = name_of(*artist.party_reference, parties)) {
      artist.names.emplace_back().text = *name;
    } else {
      complete = false;
    }
  }
  return complete;
}

bool PartyResolver::resolve_known(Release& release, const std::vector<Party>& parties) {
  bool complete = resolve_names(release.display_artists, parties);
  if (release.label_reference) {
    if (const std::string* name = name_of(*release.label_reference, parties)) {
      release.label_name = *name;
    } else {
      complete = false;
    }
  }
  return complete;
}

bool PartyResolver::resolve_known(Resource& resource, const std::vector<Party>& parties) {
  // Computed before the return expression so that contributors are resolved even when an artist
  // stays open.
  const bool artists = resolve_names(resource.display_artists, parties);
  ResourceFacts* facts = resource.facts.get();
  return (facts == nullptr || resolve_names(facts->contributors, parties)) && artists;
}

namespace {

void drop_nameless(DisplayArtists& artists) {
  artists.erase_if([](const DisplayArtist& artist) { return artist.names.empty(); });
}

void drop_nameless(Contributors& contributors) {
  contributors.erase_if([](const Contributor& c) { return c.names.empty(); });
}

}  // namespace

void resolve_party_references(ErnMessage& message) {
  PartyResolver resolver;
  for (Release& release : message.releases) {
    // The answer is ignored because no more parties will come; artists still nameless are dropped
    // next.
    resolver.resolve_known(release, message.parties);
    drop_nameless(release.display_artists);
  }
  for (Resource& resource : message.resources) {
    resolver.resolve_known(resource, message.parties);
    drop_nameless(resource.display_artists);
    if (ResourceFacts* facts = resource.facts.get()) drop_nameless(facts->contributors);
  }
}

}  // namespace cadenza
