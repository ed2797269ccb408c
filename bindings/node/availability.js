'use strict';
// May a release (or a track, through the releases that carry it) be offered in a territory at an
// instant, and under which deals? Reads a parse result only; nothing in it is changed.
//
// A deal applies to the releases it lists. It covers a territory that its territories name
// (or "Worldwide") and that its excluded territories do not; a deal that lists only excluded
// territories covers every other territory. It is in force during any of its validity periods:
// from the start (none: since always) to the end (none: open-ended). An end written as a date
// (midnight UTC) includes that whole day. A deal without validity periods is in force at any
// time. A use type or commercial model asked for must be among the deal's as written; a deal
// that names none matches any. A takedown (or AllDealsCancelled) in force for the territory
// withdraws the release whatever other deals say. No deal: not available.

const DAY_MS = 24 * 60 * 60 * 1000;

function fail(message) {
  throw new TypeError(`availability: ${message}`);
}

function checkMessage(message) {
  if (message === null || typeof message !== 'object' || !Array.isArray(message.deals) ||
      !Array.isArray(message.releases)) {
    fail('the first argument must be a parse result (with releases and deals)');
  }
}

function instantOf(value, what) {
  let ms;
  if (value instanceof Date) ms = value.getTime();
  else if (typeof value === 'number') ms = value;
  else if (typeof value === 'string') ms = Date.parse(value);
  else fail(`${what} must be a Date, a number of milliseconds or a date-time text`);
  if (!Number.isFinite(ms)) fail(`${what} is not a valid instant: ${String(value)}`);
  return ms;
}

// The releases a query is about: the release itself, or every release that carries the track.
function releasesOf(message, query) {
  if (typeof query.release === 'string') return [query.release];
  if (typeof query.track === 'string') {
    return message.releases
      .filter((r) => Array.isArray(r.tracks) && r.tracks.some((t) => t.trackId === query.track))
      .map((r) => r.releaseId);
  }
  return fail('the query needs a release (releaseId) or a track (trackId)');
}

function checkOptional(query, key) {
  if (query[key] !== undefined && typeof query[key] !== 'string') fail(`query.${key} must be a string`);
}

function list(value) {
  return Array.isArray(value) ? value : [];
}

function covers(deal, territory) {
  const excluded = list(deal.excludedTerritories);
  if (excluded.includes(territory)) return false;
  const named = list(deal.territories);
  if (named.length === 0) return excluded.length > 0;
  return named.includes(territory) || named.includes('Worldwide');
}

function withdraws(deal) {
  return deal.takeDown === true || deal.allDealsCancelled === true;
}

function matchesTerms(deal, query) {
  const uses = list(deal.useTypes);
  const models = list(deal.commercialModels);
  if (query.useType !== undefined && uses.length > 0 && !uses.includes(query.useType)) return false;
  if (query.commercialModel !== undefined && models.length > 0 && !models.includes(query.commercialModel)) {
    return false;
  }
  return true;
}

// A deal's periods as [start, end) in milliseconds, -Infinity and Infinity where open.
function periodsOf(deal) {
  const periods = list(deal.validityPeriods);
  if (periods.length === 0) return [[-Infinity, Infinity]];
  return periods.map((p) => {
    const start = p.startDate === undefined ? -Infinity : Date.parse(p.startDate);
    let end = p.endDate === undefined ? Infinity : Date.parse(p.endDate);
    if (Number.isFinite(end) && end % DAY_MS === 0) end += DAY_MS;
    return [start, end];
  });
}

function inForce(deal, at) {
  return periodsOf(deal).some(([start, end]) => start <= at && at < end);
}

// The deals of the query's releases, and those of them that can grant or withdraw it there.
function relevantDeals(message, query, territory) {
  const releases = releasesOf(message, query);
  const deals = message.deals.filter((d) => list(d.releases).some((r) => releases.includes(r)));
  const covering = deals.filter((d) => covers(d, territory));
  return {
    releases,
    grants: covering.filter((d) => !withdraws(d) && matchesTerms(d, query)),
    withdrawals: covering.filter(withdraws),
  };
}

function checkQuery(message, query) {
  checkMessage(message);
  if (query === null || typeof query !== 'object') fail('the query must be an object');
  for (const key of ['release', 'track', 'useType', 'commercialModel']) checkOptional(query, key);
}

/**
 * Whether the release (or track) may be offered in query.territory at query.at (default: now),
 * for query.useType and query.commercialModel when given.
 */
function availability(message, query) {
  checkQuery(message, query);
  if (typeof query.territory !== 'string' || query.territory === '') {
    fail('query.territory must be a territory code');
  }
  const at = query.at === undefined ? Date.now() : instantOf(query.at, 'query.at');
  const { releases, grants, withdrawals } = relevantDeals(message, query, query.territory);
  const takenDownBy = withdrawals.filter((d) => inForce(d, at)).map((d) => d.dealId);
  const deals = grants.filter((d) => inForce(d, at)).map((d) => d.dealId);
  return { available: deals.length > 0 && takenDownBy.length === 0, deals, takenDownBy, releases };
}

// Sorted, merged [start, end) intervals.
function union(intervals) {
  const sorted = intervals.filter(([s, e]) => s < e).sort((a, b) => a[0] - b[0]);
  const out = [];
  for (const [s, e] of sorted) {
    const last = out[out.length - 1];
    if (last && s <= last[1]) last[1] = Math.max(last[1], e);
    else out.push([s, e]);
  }
  return out;
}

function subtract(intervals, holes) {
  let out = intervals;
  for (const [hs, he] of holes) {
    const next = [];
    for (const [s, e] of out) {
      if (he <= s || e <= hs) { next.push([s, e]); continue; }
      if (s < hs) next.push([s, hs]);
      if (he < e) next.push([he, e]);
    }
    out = next;
  }
  return out;
}

// As the parse result writes instants: RFC 3339 in UTC, a fraction only where there is one.
const text = (ms) => (Number.isFinite(ms)
  ? new Date(ms).toISOString().replace('.000Z', 'Z').replace('Z', '+00:00')
  : null);

/**
 * Per territory, the windows { start, end } (ISO texts, null where open, end exclusive) in which
 * the release (or track) may be offered, for query.useType and query.commercialModel when given.
 * The territories are those the release's deals name, included or excluded, those of
 * query.territories, and "Worldwide" for every territory named nowhere.
 */
function availabilityWindows(message, query) {
  checkQuery(message, query);
  if (query.territories !== undefined &&
      (!Array.isArray(query.territories) || query.territories.some((t) => typeof t !== 'string'))) {
    fail('query.territories must be an array of territory codes');
  }
  const releases = releasesOf(message, query);
  const named = new Set(list(query.territories));
  for (const deal of message.deals) {
    if (!list(deal.releases).some((r) => releases.includes(r))) continue;
    for (const t of [...list(deal.territories), ...list(deal.excludedTerritories)]) {
      if (t !== 'Worldwide') named.add(t);
    }
  }
  const out = {};
  // "Worldwide" stands for a territory that no deal names; its code never matches one.
  for (const territory of [...[...named].sort(), 'Worldwide']) {
    const probe = territory === 'Worldwide' ? '\u0000' : territory;
    const { grants, withdrawals } = relevantDeals(message, query, probe);
    const open = union(grants.flatMap(periodsOf));
    const windows = subtract(open, union(withdrawals.flatMap(periodsOf)));
    out[territory] = windows.map(([s, e]) => ({ start: text(s), end: text(e) }));
  }
  return out;
}

module.exports = { availability, availabilityWindows };
