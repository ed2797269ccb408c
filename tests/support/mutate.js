'use strict';
// Deterministic mutations of ERN messages for differential tests: one change per mutant to the
// structure (an element dropped, duplicated, swapped with its next sibling, renamed) or to a
// value (a leaf's text or an attribute made wrong for its kind: enumerations, dates, date-times,
// durations, booleans, integers, decimals, codes), or an attribute dropped or made up. The XML
// stays well-formed; whether the result is still schema-valid is for the oracle to say.
//
//   const { Mutator } = require('../support/mutate');
//   const m = new Mutator(text, 'seed');
//   const { xml, what } = m.next();

// mulberry32 over a 32-bit FNV-1a hash of the seed text.
function makeRng(seedText) {
  let h = 2166136261;
  for (let i = 0; i < seedText.length; i++) h = Math.imul(h ^ seedText.charCodeAt(i), 16777619);
  let a = h >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return { next, below: (n) => Math.floor(next() * n), pick: (list) => list[Math.floor(next() * list.length)] };
}

const TAG = /<!--[\s\S]*?-->|<\?[\s\S]*?\?>|<!\[CDATA\[[\s\S]*?\]\]>|<(\/?)([A-Za-z_][\w.:-]*)((?:\s+[^\s=/>]+\s*=\s*(?:"[^"]*"|'[^']*'))*)\s*(\/?)>/g;
const ATTRIBUTE = /([^\s=/>]+)\s*=\s*("[^"]*"|'[^']*')/g;

/**
 * The elements of a document in document order: { name, start, openEnd, closeStart, end,
 * selfClosing, parent, children, attributes: [{ name, start, end, valueStart, valueEnd }] }
 * (indices into the text; openEnd is just after the start tag's '>', end just after the end tag's).
 */
function elementsOf(text) {
  const elements = [];
  const stack = [];
  TAG.lastIndex = 0;
  for (let m; (m = TAG.exec(text));) {
    if (m[2] === undefined) continue; // comment, processing instruction, CDATA
    const [whole, close, name, attrText, selfClosing] = m;
    if (close) {
      const el = stack.pop();
      if (!el || el.name !== name) throw new Error(`not well-formed at ${m.index}: </${name}>`);
      el.closeStart = m.index;
      el.end = m.index + whole.length;
      continue;
    }
    const attrBase = m.index + 1 + name.length;
    const attributes = [];
    ATTRIBUTE.lastIndex = 0;
    for (let a; (a = ATTRIBUTE.exec(attrText));) {
      const start = attrBase + a.index;
      const valueStart = start + a[0].length - a[2].length + 1;
      attributes.push({ name: a[1], start, end: start + a[0].length, valueStart, valueEnd: start + a[0].length - 1 });
    }
    const parent = stack.length ? stack[stack.length - 1] : null;
    const el = { name, start: m.index, openEnd: m.index + whole.length, selfClosing: !!selfClosing, parent, children: [], attributes };
    if (parent) parent.children.push(el);
    elements.push(el);
    if (selfClosing) {
      el.closeStart = el.openEnd;
      el.end = el.openEnd;
    } else {
      stack.push(el);
    }
  }
  if (stack.length) throw new Error(`not well-formed: <${stack[stack.length - 1].name}> not closed`);
  return elements;
}

// A wrong value for one that looks like `value`: its kind guessed from its form.
function wrongValue(value, rng) {
  const v = value.trim();
  let m;
  if (/^(true|false)$/.test(v)) return rng.pick(['yes', 'TRUE', 'no', 'T', `${v}e`]);
  if ((m = v.match(/^(\d{4})-(\d{2})-(\d{2})$/))) {
    const [, y, mo, d] = m;
    return rng.pick([`${y}/${mo}/${d}`, `${d}-${mo}-${y}`, `${y}${mo}${d}`, `${y}-${mo}-${d}Z`, `${y}-${Number(mo)}-${Number(d)}`]);
  }
  if (/^\d{4}-\d{2}-\d{2}T/.test(v)) {
    return rng.pick([v.replace('T', ' '), v.replace(/T\d{2}/, 'T25'), `${v}Zulu`, v.slice(0, 10) + 'T10:00', v.slice(0, 10)]);
  }
  if (/^-?P/.test(v)) return rng.pick(['PT', v.replace(/^P(T?)/, ''), `${v}X`, v.replace('T', ''), 'PT1.5.2S', 'P-T3M']);
  if (/^-?\d+$/.test(v)) return rng.pick([`${v}.5`, `x${v}`, `${v}-`, '']);
  if (/^-?\d+\.\d+$/.test(v)) return rng.pick([v.replace('.', ','), `${v}.1`, '.', `${v}e`]);
  if (/^[A-Z]{2}$/.test(v)) return rng.pick(['XX', 'ZZ', v.toLowerCase(), `${v}A`]);
  if (/^[a-z]{2,3}(-[A-Za-z]+)*$/.test(v)) return rng.pick([`${v}_`, `-${v}`, '1x', `${v}-`]);
  if (/^[A-Z][A-Za-z0-9]*$/.test(v)) return rng.pick([`${v}x`, v[0].toLowerCase() + v.slice(1), v.toUpperCase(), `Not${v}`]);
  if (v === '') return rng.pick(['x', '0', 'UserDefined']);
  return rng.pick(['', `${v}#`, ` ${v}`, 'x']);
}

const MADE_UP_ATTRIBUTES = ['Colour', 'IsVerified', 'Namespace', 'SequenceNumber', 'LanguageAndScriptCode'];

class Mutator {
  constructor(text, seed) {
    this.text = text;
    this.rng = makeRng(String(seed));
    this.elements = elementsOf(text);
    this.root = this.elements[0];
    this.names = [...new Set(this.elements.map((e) => e.name))];
    this.leaves = this.elements.filter((e) => e.children.length === 0 && !e.selfClosing);
    this.withAttributes = this.elements.filter((e) => e.attributes.length > 0);
  }

  splice(start, end, insert) {
    return this.text.slice(0, start) + insert + this.text.slice(end);
  }

  path(el) {
    const names = [];
    for (let e = el; e; e = e.parent) names.unshift(e.name);
    return `/${names.join('/')}`;
  }

  /** One mutant: { xml, what } (what names the change, for reports). */
  next() {
    const { rng } = this;
    const r = rng.next();
    const inner = this.elements.filter((e) => e !== this.root);
    const el = rng.pick(inner);
    const at = (e) => `${this.path(e)} (offset ${e.start})`;
    if (r < 0.15) return { xml: this.splice(el.start, el.end, ''), what: `drop ${at(el)}` };
    if (r < 0.28) {
      return { xml: this.splice(el.end, el.end, this.text.slice(el.start, el.end)), what: `duplicate ${at(el)}` };
    }
    if (r < 0.38) {
      const siblings = el.parent.children;
      const k = siblings.indexOf(el);
      if (k + 1 < siblings.length) {
        const b = siblings[k + 1];
        const xml = this.text.slice(0, el.start) + this.text.slice(b.start, b.end) + this.text.slice(el.end, b.start) +
          this.text.slice(el.start, el.end) + this.text.slice(b.end);
        return { xml, what: `swap ${at(el)} with the next ${b.name}` };
      }
      return { xml: this.splice(el.start, el.end, ''), what: `drop ${at(el)} (last child)` };
    }
    if (r < 0.48) {
      const name = rng.next() < 0.6 ? rng.pick(this.names.filter((n) => n !== el.name)) : `${el.name}${rng.pick(['Extra', 'Id', 'List'])}`;
      const nameStart = el.start + 1;
      let xml;
      if (el.selfClosing) {
        xml = this.splice(nameStart, nameStart + el.name.length, name);
      } else {
        xml = this.text.slice(0, nameStart) + name + this.text.slice(nameStart + el.name.length, el.closeStart + 2) +
          name + this.text.slice(el.closeStart + 2 + el.name.length);
      }
      return { xml, what: `rename ${at(el)} to ${name}` };
    }
    if (r < 0.78 && this.leaves.length) {
      const leaf = rng.pick(this.leaves);
      const old = this.text.slice(leaf.openEnd, leaf.closeStart);
      const value = wrongValue(old, rng);
      return { xml: this.splice(leaf.openEnd, leaf.closeStart, value), what: `text of ${at(leaf)}: ${JSON.stringify(old.slice(0, 40))} -> ${JSON.stringify(value)}` };
    }
    // Attributes: the root's more often, where the required ones are.
    const host = rng.next() < 0.25 || !this.withAttributes.length ? this.root : rng.pick(this.withAttributes);
    const choice = rng.next();
    if (host.attributes.length && choice < 0.4) {
      const a = rng.pick(host.attributes);
      return { xml: this.splice(a.start - 1, a.end, ''), what: `drop attribute ${a.name} of ${at(host)}` };
    }
    if (host.attributes.length && choice < 0.8) {
      const a = rng.pick(host.attributes);
      const old = this.text.slice(a.valueStart, a.valueEnd);
      const value = wrongValue(old, rng).replace(/["'<&]/g, '');
      return { xml: this.splice(a.valueStart, a.valueEnd, value), what: `attribute ${a.name} of ${at(host)}: ${JSON.stringify(old)} -> ${JSON.stringify(value)}` };
    }
    const name = rng.pick(MADE_UP_ATTRIBUTES.filter((n) => !host.attributes.some((a) => a.name === n))) || 'Colour2';
    const insertAt = host.start + 1 + host.name.length;
    return { xml: this.splice(insertAt, insertAt, ` ${name}="1"`), what: `add attribute ${name} to ${at(host)}` };
  }
}

module.exports = { Mutator, elementsOf, wrongValue, makeRng };
