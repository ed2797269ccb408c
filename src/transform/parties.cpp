#include "transform/parties.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

namespace cadenza {

namespace {

// Views into the message's parties, which stay in place while it is resolved.
using PartyNames = std::unordered_map<std::string_view, const std::string*>;

void resolve_artists(std::vector<DisplayArtist>& artists, const PartyNames& names) {
  for (DisplayArtist& artist : artists) {
    if (!artist.names.empty() || !artist.party_reference) continue;
    const auto found = names.find(*artist.party_reference);
    if (found != names.end()) artist.names.push_back(LocalizedText{*found->second});
  }
  std::erase_if(artists, [](const DisplayArtist& artist) { return artist.names.empty(); });
}

}  // namespace

void resolve_party_references(ErnMessage& message) {
  PartyNames names;
  names.reserve(message.parties.size());
  for (const Party& party : message.parties) {
    if (party.name) names.emplace(party.party_reference, &*party.name);
  }
  for (Release& release : message.releases) {
    resolve_artists(release.display_artists, names);
    if (release.label_reference) {
      const auto found = names.find(*release.label_reference);
      if (found != names.end()) release.label_name = *found->second;
    }
  }
  for (Resource& resource : message.resources) resolve_artists(resource.display_artists, names);
}

}  // namespace cadenza
