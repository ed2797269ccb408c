// Type-checked, never run: the tree of includeRaw through the package's typings, walked for a
// 4.3 message (a track's contributors and its file's hash) and a 3.8.2 one (its releases).
import { CadenzaParser } from 'cadenza-ddex';
import type { Ern382, Ern43, ParseResultWithRaw, RawMessage } from 'cadenza-ddex';

declare const xml: string;
declare function log(...values: unknown[]): void;

const parser = new CadenzaParser();
const result: ParseResultWithRaw = parser.parseSync(xml, { includeRaw: true });
const any: RawMessage = result.raw;  // always there with includeRaw
log(any);

// The other roots (purges, catalog lists) have no ReleaseList.
function isNewRelease43(m: Ern43.Message): m is Ern43.NewReleaseMessage {
  return 'ReleaseList' in m;
}
function isNewRelease382(m: Ern382.Message): m is Ern382.NewReleaseMessage {
  return 'ReleaseList' in m;
}

function walk43(message: Ern43.NewReleaseMessage): void {
  for (const recording of message.ResourceList.SoundRecording ?? []) {
    for (const contributor of recording.Contributor ?? []) {
      const roles: string[] = (contributor.Role ?? []).map((role) => role['#text']);
      const sequence: number | undefined = contributor['@SequenceNumber'];
      log(contributor.ContributorPartyReference, roles, sequence);
    }
    for (const edition of recording.SoundRecordingEdition) {
      for (const details of edition.TechnicalDetails ?? []) {
        for (const file of details.DeliveryFile ?? []) {
          const hash = file.File?.HashSum;
          if (hash) log(hash.Algorithm['#text'], hash.HashSumValue);
        }
      }
    }
  }
  const release: Ern43.Release | undefined = message.ReleaseList.Release;
  const tracks: Ern43.TrackRelease[] = message.ReleaseList.TrackRelease ?? [];
  log(release?.ReleaseReference, tracks.length, message['#other']?.length);
}

function walk382(message: Ern382.NewReleaseMessage): void {
  const releases: Ern382.Release[] = message.ReleaseList.Release ?? [];
  for (const release of releases) log(release.ReleaseReference);
  log(message['@MessageSchemaVersionId']);
}

if (result.version === 'V4_3' && isNewRelease43(result.raw)) walk43(result.raw);
if (result.version === 'V3_8_2' && isNewRelease382(result.raw)) walk382(result.raw);

// Without includeRaw the result's raw stays optional.
const plain = parser.parseSync(xml, {});
// @ts-expect-error raw may be missing
const missing: RawMessage = plain.raw;
void missing;

async function later(): Promise<void> {
  const promised: ParseResultWithRaw = await parser.parse(xml, { includeRaw: true });
  log(promised.raw);
}
void later;
