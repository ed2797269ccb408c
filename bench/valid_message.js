'use strict';
// NewReleaseMessages that DDEX's XSD of their version accepts (ERN 3.8.2, 4.2 and 4.3): every
// element in its schema order, only declared elements and attributes, values from the
// allowed-value sets, identifiers with valid check characters and references that resolve.
//
// ERN 4.x allows one Release per message, so there the message is one large compilation:
// a main Release whose ResourceGroup holds one sub-group per component, a TrackRelease for
// every recording and a ReleaseDeal per component. ERN 3.8.2 lists many Releases, each with
// its recordings and deals, as the other variants do.

const {
  MessageBase, ASCII, Names, pad, eanCheckDigit, GENRES, TERRITORIES, COMMERCIAL, USES_STREAM, USES_DOWNLOAD,
} = require('./message_parts');

const VALID_VERSIONS = ['3.8.2', '4.2', '4.3'];

const NAMESPACES = { '3.8.2': '382', 4.2: '42', 4.3: '43' };

// The AVS edition a 4.3 message declares: the one its schema imports.
const AVS_VERSION_ID = '9';

// 4.x Contributor/Role; 3.8.2 ResourceContributorRole has no writers (they are indirect there).
const CONTRIBUTOR_ROLES = ['Composer', 'Lyricist', 'StudioProducer', 'Mixer', 'MasteringEngineer'];
const RESOURCE_CONTRIBUTOR_ROLES_382 = ['Producer', 'StudioProducer', 'Mixer', 'MasteringEngineer'];

// ISO 7064 MOD 37,36: the check character of a GRid.
const GRID_ALPHABET = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ';
function gridCheckCharacter(body) {
  let p = 36;
  for (const c of body) {
    let s = (p + GRID_ALPHABET.indexOf(c)) % 36;
    if (s === 0) s = 36;
    p = (s * 2) % 37;
  }
  return GRID_ALPHABET[(37 - p) % 36];
}

class ValidMessage extends MessageBase {
  constructor(version, rng) {
    super(rng, new Names(rng, 'ascii'));
    this.version = version;
    this.v4 = version !== '3.8.2';
    this.v43 = version === '4.3';
    this.partyList = this.v4;
    this.ind = this.v4 ? '   ' : '\t';
    this.gridIssuer = `${pad(rng.int(0, 99), 2)}${String.fromCharCode(65 + rng.int(0, 25))}${rng.int(0, 9)}${rng.int(0, 9)}`;
  }

  header() {
    const ns = NAMESPACES[this.version];
    const i1 = this.v4 ? '   ' : '\t';
    const root = `<ern:NewReleaseMessage xmlns:ern="http://ddex.net/xml/ern/${ns}"\n` +
      `${i1}xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"\n` +
      `${i1}xsi:schemaLocation="http://ddex.net/xml/ern/${ns} http://ddex.net/xml/ern/${ns}/release-notification.xsd"\n` +
      (this.v43 ? `${i1}ReleaseProfileVersionId="Audio" LanguageAndScriptCode="en" AvsVersionId="${AVS_VERSION_ID}">\n`
        : this.v4 ? `${i1}ReleaseProfileVersionId="Audio" LanguageAndScriptCode="en">\n`
          : `${i1}MessageSchemaVersionId="ern/382" LanguageAndScriptCode="en">\n`);
    let s = '<?xml version="1.0" encoding="UTF-8"?>\n' + root +
      this.box(1, 'MessageHeader', this.headerFields() + this.el(2, 'MessageControlType', 'LiveMessage'));
    if (!this.v4) s += this.el(1, 'UpdateIndicator', 'OriginalMessage');
    return s;
  }

  // The lists in document order as [start, end]; a unit's parts go between them under the same
  // keys. In 4.x the main Release opens before the component groups and closes after them.
  lists() {
    const ind = this.ind;
    if (!this.v4) {
      return {
        resources: [`${ind}<ResourceList>\n`, `${ind}</ResourceList>\n`],
        release: [`${ind}<ReleaseList>\n`, `${ind}</ReleaseList>\n`],
        deal: [`${ind}<DealList>\n`, `${ind}</DealList>\n`],
      };
    }
    const main = this.mainRelease();
    return {
      parties: [`${ind}<PartyList>\n${main.parties}`, `${ind}</PartyList>\n`],
      resources: [`${ind}<ResourceList>\n`, `${ind}</ResourceList>\n`],
      group: [`${ind}<ReleaseList>\n${main.head}`, main.tail],
      release: ['', `${ind}</ReleaseList>\n`],
      deal: [`${ind}<DealList>\n${main.deal}`, `${ind}</DealList>\n`],
    };
  }

  // 4.x: the compilation every component belongs to, with its own parties and deal.
  mainRelease() {
    const { rng } = this;
    const i = (n) => this.i(n);
    const artist = { name: 'Various Artists', ref: `P${++this.partyNo}` };
    const label = { name: this.names.label(), ref: `PL${++this.partyNo}` };
    this.labels.push(label);
    const year = rng.int(2015, 2025);
    const icpnBody = `${rng.int(1, 9)}${pad(rng.int(0, 99999999999), 11)}`;
    const title = `The ${rng.pick(ASCII.adj)} ${rng.pick(ASCII.noun)} Collection`;
    const genre = rng.pick(GENRES);
    this.main = { ref: 'R0', date: `${year}-${pad(rng.int(1, 12), 2)}-${pad(rng.int(1, 28), 2)}`, year, label, genre, deals: 0 };
    const head = `${i(2)}<Release>\n` + this.el(3, 'ReleaseReference', 'R0') + this.el(3, 'ReleaseType', 'Album') +
      this.box(3, 'ReleaseId', this.el(4, 'ICPN', icpnBody + eanCheckDigit(icpnBody))) +
      this.el(3, 'DisplayTitleText', title) +
      this.box(3, 'DisplayTitle', this.el(4, 'TitleText', title), ' ApplicableTerritoryCode="Worldwide" IsDefault="true"') +
      this.el(3, 'DisplayArtistName', artist.name, ' ApplicableTerritoryCode="Worldwide" IsDefault="true"') +
      this.box(3, 'DisplayArtist', this.el(4, 'ArtistPartyReference', artist.ref) +
        this.el(4, 'DisplayArtistRole', 'MainArtist'), ' SequenceNumber="1"') +
      this.el(3, 'ReleaseLabelReference', label.ref, ' ApplicableTerritoryCode="Worldwide"') +
      this.box(3, 'PLine', this.el(4, 'Year', String(year)) + this.el(4, 'PLineText', `(P) ${year} ${label.name}`)) +
      this.box(3, 'Genre', this.el(4, 'GenreText', genre[0]) + (genre[1] ? this.el(4, 'SubGenre', genre[1]) : ''),
        ' ApplicableTerritoryCode="Worldwide"') +
      this.el(3, 'ReleaseDate', this.main.date, ' ApplicableTerritoryCode="Worldwide" IsDefault="true"') +
      this.el(3, 'ParentalWarningType', 'NotExplicit', ' ApplicableTerritoryCode="Worldwide"') +
      this.el(3, 'IsMultiArtistCompilation', 'true') +
      `${i(3)}<ResourceGroup>\n` + this.el(4, 'SequenceNumber', '1');
    const tail = `${i(3)}</ResourceGroup>\n` + this.el(3, 'IsSoundtrack', 'false') + `${i(2)}</Release>\n`;
    return {
      parties: this.partyXml(artist, false) + this.partyXml(label, false),
      head, tail,
      deal: this.releaseDeal({ refs: ['R0'], date: this.main.date, deals: 0, ref: 'R0' }),
    };
  }

  soundRecording(t) {
    const { rng } = this;
    const el = (n, name, text, attrs) => this.el(n, name, text, attrs);
    const box = (n, name, inner, attrs) => this.box(n, name, inner, attrs);
    const pline = (n) => box(n, 'PLine', el(n + 1, 'Year', String(t.year)) + el(n + 1, 'PLineText', `(P) ${t.year} ${t.label.name}`));
    const fileName = `${t.icpn}_${pad(t.group, 2)}_${pad(t.position, 3)}.flac`;
    if (!this.v4) {
      return box(2, 'SoundRecording', el(3, 'SoundRecordingType', 'MusicalWorkSoundRecording') +
        box(3, 'SoundRecordingId', el(4, 'ISRC', t.isrc)) + el(3, 'ResourceReference', t.ref) +
        box(3, 'ReferenceTitle', el(4, 'TitleText', t.title)) + el(3, 'Duration', t.duration) +
        box(3, 'SoundRecordingDetailsByTerritory', el(4, 'TerritoryCode', 'Worldwide') +
          box(4, 'Title', el(5, 'TitleText', t.title), ' TitleType="DisplayTitle"') +
          box(4, 'DisplayArtist', box(5, 'PartyName', el(6, 'FullName', t.artist.name)) +
            el(5, 'ArtistRole', 'MainArtist'), ' SequenceNumber="1"') +
          box(4, 'ResourceContributor', box(5, 'PartyName', el(6, 'FullName', t.contributor)) +
            el(5, 'ResourceContributorRole', t.role), ' SequenceNumber="1"') +
          el(4, 'DisplayArtistName', t.artist.name) + el(4, 'LabelName', t.label.name) + pline(4) +
          box(4, 'Genre', el(5, 'GenreText', t.genre[0])) +
          el(4, 'ParentalWarningType', t.explicit ? 'Explicit' : 'NotExplicit') +
          box(4, 'TechnicalSoundRecordingDetails', el(5, 'TechnicalResourceDetailsReference', `T${t.no}`) +
            el(5, 'AudioCodecType', 'FLAC') + el(5, 'NumberOfChannels', '2') +
            el(5, 'SamplingRate', '44.1', ' UnitOfMeasure="kHz"') + el(5, 'BitsPerSample', '16') +
            box(5, 'File', el(6, 'FileName', fileName)))));
    }
    const technical = (n) => box(n, 'TechnicalDetails', el(n + 1, 'TechnicalResourceDetailsReference', `T${t.no}`) +
      (this.v43
        ? box(n + 1, 'DeliveryFile', el(n + 2, 'Type', 'AudioFile') + el(n + 2, 'AudioCodecType', 'FLAC') +
          el(n + 2, 'NumberOfChannels', '2') + el(n + 2, 'SamplingRate', '44.1', ' UnitOfMeasure="kHz"') +
          el(n + 2, 'BitsPerSample', '16') + box(n + 2, 'File', el(n + 3, 'URI', fileName)))
        : el(n + 1, 'AudioCodecType', 'FLAC') + el(n + 1, 'NumberOfChannels', '2') +
          el(n + 1, 'SamplingRate', '44.1', ' UnitOfMeasure="kHz"') + el(n + 1, 'BitsPerSample', '16') +
          box(n + 1, 'File', el(n + 2, 'URI', fileName))));
    const id = box(this.v43 ? 4 : 3, 'ResourceId', el(this.v43 ? 5 : 4, 'ISRC', t.isrc));
    return box(2, 'SoundRecording', el(3, 'ResourceReference', t.ref) + el(3, 'Type', 'MusicalWorkSoundRecording') +
      (this.v43 ? box(3, 'SoundRecordingEdition', id + pline(4) + technical(4)) : id) +
      el(3, 'DisplayTitleText', t.title) +
      box(3, 'DisplayTitle', el(4, 'TitleText', t.title), ' ApplicableTerritoryCode="Worldwide" IsDefault="true"') +
      el(3, 'DisplayArtistName', t.artist.name, ' ApplicableTerritoryCode="Worldwide" IsDefault="true"') +
      box(3, 'DisplayArtist', el(4, 'ArtistPartyReference', t.artist.ref) + el(4, 'DisplayArtistRole', 'MainArtist'),
        ' SequenceNumber="1"') +
      box(3, 'Contributor', el(4, 'ContributorPartyReference', t.artist.ref) + el(4, 'Role', t.role), ' SequenceNumber="1"') +
      (this.v43 ? '' : pline(3)) +
      el(3, 'Duration', t.duration) + el(3, 'CreationDate', t.created, ' IsApproximate="true"') +
      el(3, 'ParentalWarningType', t.explicit ? 'Explicit' : 'NotExplicit', ' ApplicableTerritoryCode="Worldwide"') +
      el(3, 'IsInstrumental', rng.chance(0.1) ? 'true' : 'false') +
      el(3, 'LanguageOfPerformance', rng.pick(['en', 'en', 'de', 'fr', 'ja', 'es'])) +
      (this.v43 ? '' : technical(3)));
  }

  // 3.8.2: a release of its own for each unit.
  release382(r) {
    const el = (n, name, text, attrs) => this.el(n, name, text, attrs);
    const box = (n, name, inner, attrs) => this.box(n, name, inner, attrs);
    const items = r.tracks.map((t) => box(5, 'ResourceGroupContentItem', el(6, 'SequenceNumber', String(t.position)) +
      el(6, 'ResourceType', 'SoundRecording') +
      el(6, 'ReleaseResourceReference', t.ref, ' ReleaseResourceType="PrimaryResource"'))).join('');
    return box(2, 'Release', box(3, 'ReleaseId', el(4, 'ICPN', r.icpn, ' IsEan="true"')) +
      el(3, 'ReleaseReference', r.ref) + box(3, 'ReferenceTitle', el(4, 'TitleText', r.title)) +
      box(3, 'ReleaseResourceReferenceList', r.tracks.map((t) =>
        el(4, 'ReleaseResourceReference', t.ref, ' ReleaseResourceType="PrimaryResource"')).join('')) +
      el(3, 'ReleaseType', r.type) +
      box(3, 'ReleaseDetailsByTerritory', el(4, 'TerritoryCode', 'Worldwide') +
        el(4, 'DisplayArtistName', r.artist.name) + el(4, 'LabelName', r.label.name) +
        box(4, 'Title', el(5, 'TitleText', r.title), ' TitleType="DisplayTitle"') +
        box(4, 'DisplayArtist', box(5, 'PartyName', el(6, 'FullName', r.artist.name)) +
          el(5, 'ArtistRole', 'MainArtist'), ' SequenceNumber="1"') +
        el(4, 'ParentalWarningType', 'NotExplicit') +
        box(4, 'ResourceGroup', el(5, 'SequenceNumber', '1') + items) +
        box(4, 'Genre', el(5, 'GenreText', r.genre[0]) + (r.genre[1] ? el(5, 'SubGenre', r.genre[1]) : '')) +
        el(4, 'OriginalReleaseDate', r.date)) +
      el(3, 'Duration', r.duration) +
      box(3, 'PLine', el(4, 'Year', String(r.year)) + el(4, 'PLineText', `(P) ${r.year} ${r.label.name}`)),
    ' IsMainRelease="true"');
  }

  // 4.x: the component's group inside the main release, and a TrackRelease per recording.
  component(r) {
    const el = (n, name, text, attrs) => this.el(n, name, text, attrs);
    const box = (n, name, inner, attrs) => this.box(n, name, inner, attrs);
    const group = box(4, 'ResourceGroup', box(5, 'AdditionalTitle', el(6, 'TitleText', r.title)) +
      el(5, 'SequenceNumber', String(r.group)) +
      r.tracks.map((t) => box(5, 'ResourceGroupContentItem', el(6, 'SequenceNumber', String(t.position)) +
        el(6, 'ReleaseResourceReference', t.ref))).join(''), ' ResourceGroupType="Component"');
    const releases = r.tracks.map((t) => box(2, 'TrackRelease', el(3, 'ReleaseReference', t.releaseRef) +
      box(3, 'ReleaseId', el(4, 'GRid', t.grid)) + el(3, 'DisplayTitleText', t.title) +
      box(3, 'DisplayTitle', el(4, 'TitleText', t.title), ' ApplicableTerritoryCode="Worldwide" IsDefault="true"') +
      el(3, 'ReleaseResourceReference', t.ref) +
      el(3, 'ReleaseLabelReference', r.label.ref, ' ApplicableTerritoryCode="Worldwide"') +
      box(3, 'Genre', el(4, 'GenreText', r.genre[0]), ' ApplicableTerritoryCode="Worldwide"'))).join('');
    return { group, releases };
  }

  // One ReleaseDeal for the releases r.refs: a streaming deal, and a download deal half the time.
  releaseDeal(r) {
    const { rng } = this;
    const el = (n, name, text) => this.el(n, name, text);
    const box = (n, name, inner) => this.box(n, name, inner);
    const deal = (models, uses) => {
      const no = ++r.deals;
      const territories = rng.chance(0.6) ? ['Worldwide']
        : [...new Set(Array.from({ length: rng.int(1, 8) }, () => rng.pick(TERRITORIES)))];
      const terr = territories.map((c) => el(5, 'TerritoryCode', c)).join('');
      const validity = box(5, 'ValidityPeriod', el(6, 'StartDate', r.date));
      const cm = models.map((m) => el(5, 'CommercialModelType', m)).join('');
      const terms = this.v4
        ? terr + validity + cm + uses.map((u) => el(5, 'UseType', u)).join('')
        : cm + box(5, 'Usage', uses.map((u) => el(6, 'UseType', u)).join('')) + terr + validity;
      return box(3, 'Deal', el(4, 'DealReference', `${r.ref}-D${no}`) + box(4, 'DealTerms', terms));
    };
    const streams = [rng.pick(USES_STREAM)];
    if (rng.chance(0.5)) {
      const other = rng.pick(USES_STREAM);
      if (other !== streams[0]) streams.push(other);
    }
    let s = r.refs.map((ref) => el(3, 'DealReleaseReference', ref)).join('') +
      deal(rng.chance(0.5) ? ['SubscriptionModel', 'AdvertisementSupportedModel'] : [rng.pick(COMMERCIAL)], streams);
    if (rng.chance(0.5)) s += deal(['PayAsYouGoModel'], [rng.pick(USES_DOWNLOAD)]);
    if (!this.v4) s += el(3, 'EffectiveDate', r.date);
    return box(2, 'ReleaseDeal', s);
  }

  // One unit of `trackCount` recordings: in 3.8.2 a release, in 4.x a component of the main
  // release with its track releases; rendered but not yet kept.
  unit(trackCount) {
    const { rng } = this;
    const newParties = [];
    const artist = this.pickArtist(newParties);
    const label = this.v4 && rng.chance(0.5) ? this.main.label : this.pickLabel(newParties);
    const group = ++this.groupNo;
    const refs = [];
    const r = this.draftRelease(trackCount, {
      ref: this.v4 ? `R${this.releaseNo + 1}` : `R${++this.releaseNo}`,
      artist, label, newParties,
      extra: (t) => {
        Object.assign(t, {
          group,
          contributor: `${rng.pick(ASCII.first)} ${rng.pick(ASCII.last)}`,
          role: rng.pick(this.v4 ? CONTRIBUTOR_ROLES : RESOURCE_CONTRIBUTOR_ROLES_382),
          explicit: rng.chance(0.1),
        });
        if (this.v4) {
          t.releaseRef = `R${++this.releaseNo}`;
          const body = `A1${this.gridIssuer}${pad(this.releaseNo, 10)}`;
          t.grid = body + gridCheckCharacter(body);
          refs.push(t.releaseRef);
        }
      },
    });
    Object.assign(r, { group, refs });
    if (!this.v4) r.refs.push(r.ref);
    const unit = {
      record: r,
      parties: newParties.join(''),
      resources: r.tracks.map((t) => this.soundRecording(t)).join(''),
      deal: this.releaseDeal(r),
    };
    if (this.v4) {
      const component = this.component(r);
      unit.group = component.group;
      unit.release = component.releases;
    } else {
      unit.release = this.release382(r);
    }
    return unit;
  }
}

module.exports = { ValidMessage, VALID_VERSIONS, gridCheckCharacter };
