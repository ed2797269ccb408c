'use strict';
// The command-line tool, run as a user runs it: exit status, stdout and stderr.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const { CadenzaParser } = require('../..');
const { ernMessage } = require('../support/ern.js');

const root = path.join(__dirname, '..', '..');
const bin = path.join(root, 'bin', 'cadenza.js');
const examples = path.join(root, 'examples');
const parser = new CadenzaParser();

const EXAMPLES = { 'ern382-album.xml': 'V3_8_2', 'ern42-album.xml': 'V4_2', 'ern43-album.xml': 'V4_3' };
const example = (name) => path.join(examples, name);
const exampleText = (name) => fs.readFileSync(example(name), 'utf8');

// The name of "<1Bad/>" is at byte 154 on line 3, after 49 characters (52 bytes: "é" and "—" are
// wider).
const BAD = '<?xml version="1.0" encoding="UTF-8"?>\n' +
  '<ern:NewReleaseMessage xmlns:ern="http://ddex.net/xml/ern/43">\n' +
  '  <MessageHeader><MessageId>Café — 1</MessageId><1Bad/></MessageHeader>\n' +
  '</ern:NewReleaseMessage>\n';
const BAD_PLACE = { position: 154, line: 3, column: 50 };

function cadenza(args, options = {}) {
  const child = spawnSync(process.execPath, [bin, ...args], { cwd: root, encoding: 'utf8', ...options });
  return { status: child.status, stdout: child.stdout, stderr: child.stderr };
}

function jsonLines(text) {
  return text.trimEnd().split('\n').map((line) => JSON.parse(line));
}

const utf16be = (text) => {
  const le = Buffer.from(`\ufeff${text}`, 'utf16le');
  return Buffer.from(le).swap16();
};
const utf16le = (text) => Buffer.from(`\ufeff${text}`, 'utf16le');

let tmp;
const file = (...parts) => path.join(tmp, ...parts);

test.before(() => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenza-cli-'));
  fs.writeFileSync(file('bad.xml'), BAD);
  fs.writeFileSync(file('bad-bom.xml'), `\ufeff${BAD}`);
  fs.writeFileSync(file('bad-crlf.xml'), BAD.replace(/\n/g, '\r\n'));
  fs.writeFileSync(file('bad-utf16be.xml'), utf16be(BAD));
  fs.writeFileSync(file('album-utf16be.xml'), utf16be(exampleText('ern43-album.xml')));
  fs.writeFileSync(file('album-utf16le.xml'), utf16le(exampleText('ern42-album.xml')));
  fs.writeFileSync(file('album-bom.xml'), `\ufeff${exampleText('ern382-album.xml')}`);
  fs.writeFileSync(file('latin1.xml'), Buffer.concat([Buffer.from('<a>\n  <b>caf'), Buffer.from([0xe9]), Buffer.from('</b></a>')]));
  fs.writeFileSync(file('odd-utf16.xml'), Buffer.concat([utf16be('<a/>'), Buffer.from([0x41])]));
  fs.writeFileSync(file('no-mark-utf16.xml'), Buffer.from('<a/>', 'utf16le'));
  fs.writeFileSync(file('empty.xml'), '');
  fs.writeFileSync(file('nothing.xml'), ernMessage());
  fs.mkdirSync(file('tree', 'b', 'deeper'), { recursive: true });
  fs.mkdirSync(file('tree', 'a'));
  fs.mkdirSync(file('hollow', 'inner'), { recursive: true });
  fs.copyFileSync(example('ern43-album.xml'), file('tree', 'b', 'deeper', 'z.xml'));
  fs.copyFileSync(example('ern42-album.xml'), file('tree', 'a', 'y.XML'));
  fs.copyFileSync(example('ern382-album.xml'), file('tree', 'x.xml'));
  fs.writeFileSync(file('tree', 'notes.txt'), 'not a message');
  fs.writeFileSync(file('hollow', 'inner', 'readme.md'), 'no messages here');
});

test.after(() => fs.rmSync(tmp, { recursive: true, force: true }));

test('usage errors exit with 2 and say what is wrong', () => {
  const cases = [
    [[], 'no command given'],
    [['convert', 'a.xml'], "unknown command 'convert'"],
    [['parse'], 'parse needs at least one FILE or DIR'],
    [['check', '--colour', 'a.xml'], "unknown option '--colour'"],
    [['parse', '-j', '0', 'a.xml'], '-j needs a whole number of at least 1'],
    [['parse', '--jobs'], '--jobs needs a whole number of at least 1'],
  ];
  for (const [args, message] of cases) {
    const run = cadenza(args);
    assert.equal(run.status, 2, args.join(' '));
    assert.equal(run.stdout, '');
    assert.equal(run.stderr, `cadenza: ${message}\nTry 'cadenza --help'.\n`);
  }
});

test('--help and --version', () => {
  const help = cadenza(['--help']);
  assert.equal(help.status, 0);
  assert.match(help.stdout, /^Usage: cadenza <command> \[options\] FILE\|DIR\|-\.\.\./);
  const version = cadenza(['parse', '--version']);
  assert.deepEqual(version, { status: 0, stdout: `${require('../../package.json').version}\n`, stderr: '' });
});

test('parse of one file prints the result as pretty JSON', () => {
  for (const name of Object.keys(EXAMPLES)) {
    const run = cadenza(['parse', example(name)]);
    assert.equal(run.status, 0, run.stderr);
    assert.equal(run.stderr, '');
    const expected = parser.parseSync(exampleText(name));
    assert.equal(run.stdout, `${JSON.stringify(expected, null, 2)}\n`);
  }
});

test('parse of one failing file: message on stderr with file, line and column; exit 1', () => {
  const run = cadenza(['parse', file('bad.xml')]);
  assert.equal(run.status, 1);
  assert.equal(run.stdout, '');
  let thrown;
  try { parser.parseSync(BAD); } catch (error) { thrown = error; }
  // The async note of `parse` is left out: it says nothing to a user of the tool.
  assert.equal(run.stderr, `cadenza: ${file('bad.xml')}:3:50: ${thrown.message}\n`);
});

test('parse of several files prints one JSON line per file, in argument order', () => {
  const args = [example('ern43-album.xml'), file('bad.xml'), file('missing.xml'), example('ern382-album.xml')];
  const run = cadenza(['parse', ...args]);
  assert.equal(run.status, 1);
  assert.equal(run.stderr, 'cadenza: 2 of 4 files failed\n');
  const lines = jsonLines(run.stdout);
  assert.deepEqual(lines.map((line) => line.file), args);
  assert.deepEqual(lines[0], { file: args[0], result: parser.parseSync(exampleText('ern43-album.xml')) });
  assert.equal(lines[1].error.code, 'InvalidArg');
  assert.match(lines[1].error.message, /^Malformed XML at position 154: Invalid element name: '1Bad'/);
  assert.deepEqual({ ...lines[1].error, code: undefined, message: undefined },
    { code: undefined, message: undefined, ...BAD_PLACE });
  assert.deepEqual(lines[2].error, { message: 'cannot read file: no such file or directory' });
  assert.equal(lines[3].result.version, 'V3_8_2');
});

test('detect prints the version: bare for one file, after the file name for several', () => {
  assert.deepEqual(cadenza(['detect', example('ern42-album.xml')]), { status: 0, stdout: 'V4_2\n', stderr: '' });
  const names = Object.keys(EXAMPLES);
  const all = cadenza(['detect', ...names.map(example)]);
  assert.equal(all.status, 0, all.stderr);
  assert.equal(all.stdout, names.map((name) => `${example(name)}: ${EXAMPLES[name]}\n`).join(''));
  // A byte-order mark of either encoding is no obstacle.
  const marked = cadenza(['detect', '--json', file('album-bom.xml'), file('album-utf16be.xml'), file('nothing.xml')]);
  assert.equal(marked.status, 0, marked.stderr);
  assert.deepEqual(jsonLines(marked.stdout).map((line) => line.version), ['V3_8_2', 'V4_3', 'V4_3']);
});

test('detect of a file without an ERN namespace fails with the module message', () => {
  const notErn = path.join(root, 'tests', 'fixtures', 'n_no_ern_namespace.xml');
  const run = cadenza(['detect', notErn, example('ern43-album.xml')]);
  assert.equal(run.status, 1);
  assert.equal(run.stdout, `${example('ern43-album.xml')}: V4_3\n`);
  assert.match(run.stderr, /^cadenza: .*n_no_ern_namespace\.xml: XML parsing failed: No DDEX ERN namespace found/);
  assert.match(run.stderr, /\ncadenza: 1 of 2 files failed\n$/);
});

test('check prints each verdict with the detailed error and its line and column', () => {
  const missingType = path.join(root, 'tests', 'fixtures', 'n_missing_release_type.xml');
  const run = cadenza(['check', example('ern43-album.xml'), file('bad.xml'), missingType]);
  assert.equal(run.status, 1);
  assert.equal(run.stderr, '');
  assert.equal(run.stdout, [
    `${example('ern43-album.xml')}: ok (V4_3)`,
    `${file('bad.xml')}: FAILED`,
    "  GENERAL_ERROR: Malformed XML at position 154: Invalid element name: '1Bad'",
    '  at: line 3, column 50 (byte 154)',
    '  code: InvalidArg',
    '  suggestion: Please check the input and try again',
    `${missingType}: FAILED`,
    '  MISSING_FIELD: Missing required DDEX field: Release/ReleaseType',
    '  field: Release/ReleaseType',
    '  context: DDEX schema validation',
    '  code: InvalidArg',
    '  suggestion: Check the DDEX specification for required fields',
    '  suggestion: Ensure your XML includes all mandatory elements',
    '3 files: 1 ok, 2 failed',
    '',
  ].join('\n'));
  assert.equal(cadenza(['check', ...Object.keys(EXAMPLES).map(example)]).status, 0);
});

test('check --json carries the getDetailedError record as it is', () => {
  const fixtures = path.join(root, 'tests', 'fixtures');
  const names = fs.readdirSync(fixtures).filter((name) => name.endsWith('.xml')).sort();
  const run = cadenza(['check', '--json', fixtures]);
  assert.equal(run.status, 1);
  const lines = jsonLines(run.stdout);
  assert.deepEqual(lines.map((line) => path.basename(line.file)), names);
  for (const line of lines) {
    const text = fs.readFileSync(line.file, 'utf8');
    assert.equal(line.ok, path.basename(line.file).startsWith('y_'), line.file);
    if (line.ok) {
      assert.deepEqual(line, { file: line.file, ok: true, version: parser.parseSync(text).version });
    } else {
      assert.deepEqual(line.detail, parser.getDetailedError(text), line.file);
    }
  }
});

test('check without a detailed record: the module\'s own checks and unreadable files', () => {
  const run = cadenza(['check', '--json', file('empty.xml'), file('nothing.xml'), file('missing.xml')]);
  assert.equal(run.status, 1);
  assert.deepEqual(jsonLines(run.stdout), [
    { file: file('empty.xml'), ok: false, error: { code: 'InvalidArg', message: 'XML input cannot be empty. Please provide a valid DDEX XML document.' } },
    { file: file('nothing.xml'), ok: false, error: { code: 'InvalidArg', message: 'DDEX parsing succeeded but no releases, resources, or deals were found. Please check that the XML contains valid DDEX content.' } },
    { file: file('missing.xml'), ok: false, error: { message: 'cannot read file: no such file or directory' } },
  ]);
});

test('line and column are the same whatever the encoding, mark or line ends', () => {
  const names = ['bad.xml', 'bad-bom.xml', 'bad-crlf.xml', 'bad-utf16be.xml'];
  const run = cadenza(['check', '--json', ...names.map((name) => file(name))]);
  const places = jsonLines(run.stdout).map(({ error }) => [error.line, error.column]);
  assert.deepEqual(places, names.map(() => [BAD_PLACE.line, BAD_PLACE.column]));
});

test('UTF-16 files with a byte-order mark parse like their UTF-8 originals', () => {
  const run = cadenza(['parse', file('album-utf16be.xml'), file('album-utf16le.xml'), file('album-bom.xml')]);
  assert.equal(run.status, 0, run.stdout);
  assert.deepEqual(jsonLines(run.stdout).map((line) => line.result), [
    parser.parseSync(exampleText('ern43-album.xml')),
    parser.parseSync(exampleText('ern42-album.xml')),
    parser.parseSync(exampleText('ern382-album.xml')),
  ]);
});

test('files that are neither UTF-8 nor UTF-16 with a mark, and missing files, fail clearly', () => {
  // The byte that is not UTF-8 has its line and column too.
  const cases = [
    ['latin1.xml:2:9', 'not valid UTF-8 (invalid byte sequence at byte 12) and no UTF-16 byte-order mark'],
    ['odd-utf16.xml', 'starts with a UTF-16BE byte-order mark but is not valid UTF-16BE: an odd number of bytes'],
    ['no-mark-utf16.xml', 'looks like UTF-16 without a byte-order mark; save it as UTF-8, or as UTF-16 with a byte-order mark'],
    ['missing.xml', 'cannot read file: no such file or directory'],
  ];
  for (const [place, message] of cases) {
    const name = place.replace(/:.*/, '');
    for (const command of ['parse', 'detect']) {
      const run = cadenza([command, file(name)]);
      assert.deepEqual(run, { status: 1, stdout: '', stderr: `cadenza: ${file(place)}: ${message}\n` }, `${command} ${name}`);
    }
  }
});

test('a directory stands for its *.xml files, recursively, sorted by path', () => {
  const run = cadenza(['detect', file('tree')]);
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stdout, [
    `${file('tree', 'a', 'y.XML')}: V4_2`,
    `${file('tree', 'b', 'deeper', 'z.xml')}: V4_3`,
    `${file('tree', 'x.xml')}: V3_8_2`,
    '',
  ].join('\n'));
  // A directory of one message still prints JSON lines: the layout depends on the arguments.
  const one = cadenza(['parse', file('tree', 'b')]);
  assert.equal(jsonLines(one.stdout).length, 1);
  const hollow = cadenza(['check', file('hollow')]);
  assert.deepEqual(hollow, { status: 1, stdout: '', stderr: `cadenza: ${file('hollow')}: no *.xml files found\n` });
});

test('output order does not depend on the number of jobs', () => {
  const many = path.join(tmp, 'many');
  fs.mkdirSync(many);
  const names = Object.keys(EXAMPLES);
  for (let i = 0; i < 60; i++) {
    const name = String(i).padStart(3, '0');
    if (i % 7 === 3) fs.writeFileSync(path.join(many, `${name}.xml`), BAD);
    else fs.copyFileSync(example(names[i % names.length]), path.join(many, `${name}.xml`));
  }
  const one = cadenza(['parse', '-j', '1', many]);
  const eight = cadenza(['parse', '--jobs=8', many]);
  assert.equal(one.status, 1);
  assert.equal(eight.stdout, one.stdout);
  assert.equal(jsonLines(one.stdout).length, 60);
});

test('progress on stderr: shown on request, not when stderr is not a terminal', () => {
  const args = ['check', ...Object.keys(EXAMPLES).map(example)];
  assert.equal(cadenza(args).stderr, '');
  const shown = cadenza(['--progress', ...args]);
  assert.match(shown.stderr, /\r\x1b\[Kcadenza: 3\/3 files/);
  assert.ok(shown.stderr.endsWith('\r\x1b[K'), 'the line is cleared at the end');
  assert.equal(shown.stdout, cadenza(args).stdout);
});
