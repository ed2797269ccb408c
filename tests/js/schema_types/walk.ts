// Walks trees of two versions through the generated types alone: a track's contributors and its
// file's hash in 4.3, the releases and their titles in 3.8.2.
import type * as Ern43 from "../../../bindings/node/types/ern43";
import type * as Ern382 from "../../../bindings/node/types/ern382";
import type { OtherNode, RawMessage, Ern43 as Ern43Again } from "../../../bindings/node/types/index";

export function contributors43(message: Ern43.NewReleaseMessage): string[] {
  const names: string[] = [];
  for (const recording of message.ResourceList.SoundRecording ?? []) {
    for (const contributor of recording.Contributor ?? []) {
      const roles = (contributor.Role ?? []).map((role) => role["#text"]);
      names.push(`${contributor.ContributorPartyReference} ${roles.join(",")}`);
    }
    for (const edition of recording.SoundRecordingEdition ?? []) {
      for (const details of edition.TechnicalDetails ?? []) {
        const hash = details.DeliveryFile?.[0]?.File?.HashSum;
        if (hash) names.push(`${hash.Algorithm["#text"]}:${hash.HashSumValue}`);
      }
    }
  }
  const release = message.ReleaseList.Release;
  const tracks: Ern43.TrackRelease[] = message.ReleaseList.TrackRelease ?? [];
  if (release) names.push(release.ReleaseReference, String(tracks.length));
  const avs: string = message["@AvsVersionId"];
  names.push(avs);
  return names;
}

export function titles382(message: Ern382.NewReleaseMessage): string[] {
  const out: string[] = [];
  const releases: Ern382.Release[] = message.ReleaseList.Release ?? [];
  for (const release of releases) {
    for (const title of release.ReferenceTitle ? [release.ReferenceTitle] : []) {
      out.push(title.TitleText["#text"]);
    }
  }
  const version: string = message["@MessageSchemaVersionId"];
  out.push(version);
  return out;
}

export function unknown(nodes: OtherNode[] | undefined): number {
  let count = 0;
  for (const node of nodes ?? []) {
    if ("#name" in node) count += (node["#children"] ?? []).length;
  }
  return count;
}

const message: Ern43.Message = {} as Ern43.NewReleaseMessage;
// @ts-expect-error a single TrackRelease is still an array
const wrong: Ern43.ReleaseList = { TrackRelease: {} as Ern43.TrackRelease };
void message;
void wrong;

// The union of the three roots tells a 4.3 message by its required AvsVersionId.
export function avsVersion(raw: RawMessage): string | undefined {
  return "@AvsVersionId" in raw ? raw["@AvsVersionId"] : undefined;
}
const again: Ern43Again.NewReleaseMessage = message as Ern43.NewReleaseMessage;
void again;
