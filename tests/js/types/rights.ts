// Type-checked, never run: every value of the facts and deal terms, and availability.
import {
  availability,
  availabilityWindows,
  CadenzaParser,
  type AvailabilityAnswer,
  type AvailabilityWindow,
  type Deal,
  type ParseResult,
  type Person,
  type Price,
  type Release,
  type ReleaseIdentifier,
  type Resource,
  type ResourceFile,
  type RightsLine,
  type Track,
  type ValidityPeriod,
} from 'cadenza-ddex';

declare function log(...values: unknown[]): void;

const message: ParseResult = new CadenzaParser().parseSync('<xml/>');
const header: [string | undefined, string | undefined, string | undefined] = [
  message.messageThreadId,
  message.messageControlType,
  message.updateIndicator,
];
log(header);

const people = (list: Person[]): string => list.map((p) => `${p.name}: ${p.roles.join()}`).join();
const line = (l: RightsLine | null | undefined): string => (l ? `${l.year ?? ''} ${l.text}` : '');

for (const release of message.releases) {
  const r: Release = release;
  const ids: ReleaseIdentifier[] = r.identifiers;
  for (const id of ids) log(id.type, id.value, id.namespace ?? '');
  log(people(r.artists), people(r.contributors), line(r.pLine), line(r.cLine));
  const warning: string | undefined = r.parentalWarning;
  const types: string[] = r.releaseTypes;
  log(warning, types);
  for (const track of r.tracks) {
    const t: Track = track;
    const subtitle: string | undefined = t.subtitle;
    log(subtitle, t.resourceReference, people(t.contributors), t.discNumber);
  }
}

for (const resource of Object.values(message.resources)) {
  const r: Resource = resource;
  const type: string | null = r.type;
  log(type, r.subtitle, r.parental_warning, line(r.p_line), line(r.c_line));
  for (const file of r.files) {
    const f: ResourceFile = file;
    const rates: (number | undefined)[] = [f.bitrate, f.sample_rate, f.bits_per_sample, f.channels];
    const preview: boolean | undefined = f.is_preview;
    log(f.technical_reference, f.type, f.codec, f.container_format, rates, preview, f.uri);
    log(f.hash_sum, f.hash_algorithm, f.file_size);
  }
}

for (const deal of message.deals) {
  const d: Deal = deal;
  const lists: string[][] = [
    d.excludedTerritories, d.commercialModels, d.useTypes, d.distributionChannels,
    d.excludedDistributionChannels,
  ];
  const periods: ValidityPeriod[] = d.validityPeriods;
  const flags: boolean[] = [d.takeDown, d.allDealsCancelled];
  const optionalFlags: (boolean | undefined)[] = [d.isPreOrderDeal, d.isPromotional];
  const dates: (string | undefined)[] = [
    d.preOrderReleaseDate, d.preOrderPreviewDate, d.releaseDisplayStartDate,
    d.trackListingPreviewStartDate, d.coverArtPreviewStartDate, d.clipPreviewStartDate,
    d.effectiveDate,
  ];
  const prices: Price[] = d.prices;
  for (const p of prices) {
    log(p.priceType, p.priceCode, p.wholesalePrice, p.wholesaleCurrency, p.suggestedRetailPrice,
        p.suggestedRetailCurrency);
  }
  log(lists, periods.map((p) => [p.startDate, p.endDate]), flags, optionalFlags, dates);
}

const answer: AvailabilityAnswer = availability(message, {
  release: 'R0', territory: 'DE', at: new Date(), useType: 'OnDemandStream',
  commercialModel: 'SubscriptionModel',
});
log(answer.available, answer.deals, answer.takenDownBy, answer.releases);
log(availability(message, { track: 'A1', territory: 'US', at: '2024-01-01T00:00:00Z' }));
const windows: Record<string, AvailabilityWindow[]> =
  availabilityWindows(message, { release: 'R0', territories: ['DE'] });
for (const [territory, list] of Object.entries(windows)) {
  for (const w of list) log(territory, w.start ?? 'always', w.end ?? 'open-ended');
}

// @ts-expect-error a query names a release or a track, not both
availability(message, { release: 'R0', track: 'A1', territory: 'DE' });
// @ts-expect-error a territory is required
availability(message, { release: 'R0' });
// @ts-expect-error takeDown is a boolean, always present
const takeDown: boolean | undefined = message.deals[0]?.takeDown ?? 'no';
log(takeDown);
