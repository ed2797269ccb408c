#pragma once
// Resolving ERN 4.x party references: a PartyList may come before or after the releases and
// resources that refer into it.

#include <cstddef>
#include <string_view>
#include <vector>

#include "model/graph.h"
#include "util/position_index.h"

namespace cadenza {

// Gives each display artist with an ArtistPartyReference (and each contributor with a
// ContributorPartyReference) the name of that party, and each
// release with a ReleaseLabelReference the party's name as label_name (over a LabelName).
// Artists left without any name are dropped, as a DisplayArtist without a name always was;
// an unresolved label reference leaves label_name as read. Of several parties with one
// reference, the first that has a name counts.
void resolve_party_references(ErnMessage& message);

// The same resolution record by record while the PartyList is still being read, so that a
// record is resolved while it is at hand. Each call passes the parties read so far (the same
// list, only ever appended to). A reference that none of them names may name a party read
// later: such a record keeps it, and its nameless artists, and the call returns false; the
// caller then resolves the whole message once every party is known.
class PartyResolver {
 public:
  bool resolve_known(Release& release, const std::vector<Party>& parties);
  bool resolve_known(Resource& resource, const std::vector<Party>& parties);

 private:
  // The first named party per reference among parties, or nullptr.
  const std::string* name_of(std::string_view reference, const std::vector<Party>& parties);
  // Display artists and contributors alike: names and a party reference.
  template <class People>
  bool resolve_names(People& people, const std::vector<Party>& parties);

  PositionIndex index_;      // named parties by reference
  std::size_t indexed_ = 0;  // parties looked at so far
  std::size_t last_found_ = PositionIndex::kNone;  // the last reference found, by position
};

}  // namespace cadenza
