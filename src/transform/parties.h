#pragma once
// Resolving ERN 4.x party references once the whole message is read: a PartyList may come
// before or after the releases and resources that refer into it.

#include "model/graph.h"

namespace cadenza {

// Gives each display artist with an ArtistPartyReference the name of that party, and each
// release with a ReleaseLabelReference the party's name as label_name (over a LabelName).
// Artists left without any name are dropped, as a DisplayArtist without a name always was;
// an unresolved label reference leaves label_name as read. Of several parties with one
// reference, the first that has a name counts.
void resolve_party_references(ErnMessage& message);

}  // namespace cadenza
