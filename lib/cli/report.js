'use strict';
// How each command shows an outcome. Every function returns { out, err }: the text for stdout
// and for stderr (either may be empty).

// The longest text of one message in the output. A longer one keeps its start (the reason and
// its place) and its end (the note on the input) and says how much was left out.
const MAX_TEXT = 2000;
const HEAD = 1500;
const TAIL = 400;

function isLowSurrogate(code) {
  return code >= 0xdc00 && code <= 0xdfff;
}

function bounded(text) {
  if (typeof text !== 'string' || text.length <= MAX_TEXT) return text;
  let head = HEAD;
  let tail = text.length - TAIL;
  if (isLowSurrogate(text.charCodeAt(head))) head -= 1;
  if (isLowSurrogate(text.charCodeAt(tail))) tail += 1;
  return `${text.slice(0, head)} [... ${tail - head} characters left out ...] ${text.slice(tail)}`;
}

/** The getDetailedError record with each of its texts bounded. */
function boundedDetail(detail) {
  const copy = {};
  for (const [key, value] of Object.entries(detail)) {
    copy[key] = Array.isArray(value) ? value.map(bounded) : bounded(value);
  }
  return copy;
}

function where(outcome) {
  return outcome.line !== undefined ? `${outcome.file}:${outcome.line}:${outcome.column}` : outcome.file;
}

function failureLine(outcome) {
  return `cadenza: ${where(outcome)}: ${outcome.error.message}\n`;
}

// JSON keys of a failure: the error, then its place when known.
function failureJson(outcome) {
  const error = { ...outcome.error };
  if (outcome.position !== undefined) {
    error.position = outcome.position;
    error.line = outcome.line;
    error.column = outcome.column;
  }
  return error;
}

function parseReport(outcome, { single }) {
  if (single) {
    return outcome.ok
      ? { out: `${JSON.stringify(outcome.result, null, 2)}\n`, err: '' }
      : { out: '', err: failureLine(outcome) };
  }
  const line = outcome.ok
    ? { file: outcome.file, result: outcome.result }
    : { file: outcome.file, error: failureJson(outcome) };
  return { out: `${JSON.stringify(line)}\n`, err: '' };
}

function detectReport(outcome, { single, json }) {
  if (json) {
    const line = outcome.ok
      ? { file: outcome.file, version: outcome.version }
      : { file: outcome.file, error: failureJson(outcome) };
    return { out: `${JSON.stringify(line)}\n`, err: '' };
  }
  if (!outcome.ok) return { out: '', err: failureLine(outcome) };
  return { out: single ? `${outcome.version}\n` : `${outcome.file}: ${outcome.version}\n`, err: '' };
}

function checkReport(outcome, { json }) {
  if (json) {
    const line = { file: outcome.file, ok: outcome.ok };
    if (outcome.ok) line.version = outcome.version;
    else {
      line.error = failureJson(outcome);
      if (outcome.detail) line.detail = outcome.detail;
    }
    return { out: `${JSON.stringify(line)}\n`, err: '' };
  }
  if (outcome.ok) return { out: `${outcome.file}: ok (${outcome.version})\n`, err: '' };
  const lines = [`${outcome.file}: FAILED`];
  const { detail, error } = outcome;
  if (detail) {
    lines.push(`  ${detail.errorType}: ${detail.message}`);
    if (detail.field !== undefined) lines.push(`  field: ${detail.field}`);
    if (detail.value !== undefined) lines.push(`  value: ${detail.value}`);
    if (detail.context !== undefined) lines.push(`  context: ${detail.context}`);
  } else {
    lines.push(`  error: ${error.message}`);
  }
  if (outcome.line !== undefined) {
    lines.push(`  at: line ${outcome.line}, column ${outcome.column} (byte ${outcome.position})`);
  }
  if (error.code !== undefined) lines.push(`  code: ${error.code}`);
  if (detail) for (const suggestion of detail.suggestions) lines.push(`  suggestion: ${suggestion}`);
  return { out: `${lines.join('\n')}\n`, err: '' };
}

// check --schema / --references: a line per finding, "FILE:LINE:COLUMN: RULE: message", errors
// then warnings (each in document order), then the file's verdict.
function validationReport(outcome, { json }) {
  if (!outcome.validation) return checkReport(outcome, { json });
  const { validation } = outcome;
  if (json) return { out: `${JSON.stringify({ file: outcome.file, ok: outcome.ok, validation })}\n`, err: '' };
  const lines = [...validation.errors, ...validation.warnings]
    .map((f) => `${outcome.file}:${f.line}:${f.column}: ${f.rule}: ${bounded(f.message)}`);
  const count = (n, what) => `${n} ${what}${n === 1 ? '' : 's'}`;
  const counts = [count(validation.errors.length, 'error'), count(validation.warnings.length, 'warning')];
  if (validation.omitted > 0) counts.push(`${validation.omitted} more not listed`);
  lines.push(`${outcome.file}: ${validation.valid ? 'valid' : 'INVALID'} (${counts.join(', ')})`);
  return { out: `${lines.join('\n')}\n`, err: '' };
}

const REPORTS = { parse: parseReport, detect: detectReport, check: checkReport };

module.exports = { REPORTS, validationReport, bounded, boundedDetail, MAX_TEXT };
