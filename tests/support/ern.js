'use strict';
// Small ERN 4.3 NewReleaseMessages for the JavaScript tests, built from plain descriptions.

const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;');

function soundRecording({ ref, isrc, title, duration }) {
  return '<SoundRecording>' +
    `<ResourceReference>${esc(ref)}</ResourceReference>` +
    (isrc ? `<SoundRecordingId><ISRC>${esc(isrc)}</ISRC></SoundRecordingId>` : '') +
    `<Title><TitleText>${esc(title ?? `Title ${ref}`)}</TitleText></Title>` +
    (duration !== undefined ? `<Duration>${esc(duration)}</Duration>` : '') +
    '</SoundRecording>';
}

function release({ ref, title, type = 'Album', artists = [], tracks = [] }) {
  return '<Release>' +
    `<ReleaseReference>${esc(ref)}</ReleaseReference>` +
    `<ReleaseTitle><TitleText>${esc(title ?? `Release ${ref}`)}</TitleText></ReleaseTitle>` +
    `<ReleaseType>${esc(type)}</ReleaseType>` +
    artists.map((a) => `<DisplayArtist><PartyName><FullName>${esc(a)}</FullName></PartyName></DisplayArtist>`).join('') +
    '<ReleaseResourceReferenceList>' +
    tracks.map((t) => `<ReleaseResourceReference>${esc(t)}</ReleaseResourceReference>`).join('') +
    '</ReleaseResourceReferenceList>' +
    '</Release>';
}

function deal({ ref, releases = [] }) {
  return '<ReleaseDeal>' +
    releases.map((r) => `<DealReleaseReference>${esc(r)}</DealReleaseReference>`).join('') +
    `<Deal><DealReference>${esc(ref)}</DealReference><DealTerms><TerritoryCode>Worldwide</TerritoryCode></DealTerms></Deal>` +
    '</ReleaseDeal>';
}

// A whole message; lists that are not given are left out.
function ernMessage({ id = 'MSG-1', resources, releases, deals, padding = '' } = {}) {
  return '<?xml version="1.0" encoding="UTF-8"?>\n' +
    '<ern:NewReleaseMessage xmlns:ern="http://ddex.net/xml/ern/43">' +
    '<MessageHeader>' +
    `<MessageId>${esc(id)}</MessageId>` +
    '<MessageSender><PartyId>PADPIDA0000000001</PartyId><PartyName><FullName>Sender</FullName></PartyName></MessageSender>' +
    '<MessageRecipient><PartyId>PADPIDA0000000002</PartyId><PartyName><FullName>Recipient</FullName></PartyName></MessageRecipient>' +
    '<MessageCreatedDateTime>2024-05-01T00:00:00Z</MessageCreatedDateTime>' +
    '</MessageHeader>' +
    (resources ? `<ResourceList>${resources.map(soundRecording).join('')}</ResourceList>` : '') +
    (releases ? `<ReleaseList>${releases.map(release).join('')}</ReleaseList>` : '') +
    (deals ? `<DealList>${deals.map(deal).join('')}</DealList>` : '') +
    padding +
    '</ern:NewReleaseMessage>';
}

// The smallest message that parses: one recording, one release, one deal.
function minimalMessage(id = 'MSG-1', padding = '') {
  return ernMessage({
    id,
    padding,
    resources: [{ ref: 'A1', title: 'Song', duration: 'PT1M' }],
    releases: [{ ref: 'R1', tracks: ['A1'] }],
    deals: [{ ref: 'D1', releases: ['R1'] }],
  });
}

// A minimal message of exactly `bytes` UTF-8 bytes, padded with spaces inside the root.
function messageOfBytes(bytes) {
  const base = Buffer.byteLength(minimalMessage());
  if (bytes < base) throw new RangeError(`a message needs at least ${base} bytes`);
  return minimalMessage('MSG-1', ' '.repeat(bytes - base));
}

module.exports = { ernMessage, minimalMessage, messageOfBytes };
