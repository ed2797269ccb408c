'use strict';
// The command-line tool's input: standard input, help, files it must not trust (huge, endless,
// FIFOs), and batches in which one file goes badly wrong.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { PassThrough } = require('stream');
const { spawnSync } = require('child_process');

const { main } = require('../../lib/cli/main');
const { readDocument } = require('../../lib/cli/read_document');
const { MAX_TEXT } = require('../../lib/cli/report');
const { CadenzaParser } = require('../..');

const root = path.join(__dirname, '..', '..');
const bin = path.join(root, 'bin', 'cadenza.js');
const example = (name) => path.join(root, 'examples', name);
const parser = new CadenzaParser();

function cadenza(args, options = {}) {
  const child = spawnSync(process.execPath, [bin, ...args], { cwd: root, encoding: 'utf8', ...options });
  return { status: child.status, stdout: child.stdout, stderr: child.stderr };
}

// Runs main() in this process with the given parser; resolves to { status, stdout, stderr }.
async function runMain(args, io = {}) {
  const sink = () => {
    const stream = new PassThrough();
    stream.text = '';
    stream.on('data', (chunk) => { stream.text += chunk; });
    return stream;
  };
  const stdout = sink();
  const stderr = sink();
  const status = await main(args, { stdout, stderr, ...io });
  return { status, stdout: stdout.text, stderr: stderr.text };
}

// Unclosed elements with long names (a letter and combining acute accents): a well-formed
// start, and a failure message that lists every name, several times the size of the document.
function unclosedNames(bytes) {
  const head = '<ern:NewReleaseMessage xmlns:ern="http://ddex.net/xml/ern/43">';
  const tag = `<a${'\u0301'.repeat(Math.floor((bytes - head.length) / 98 / 2))}>`;
  return head + tag.repeat(98);
}

let tmp;
const file = (...parts) => path.join(tmp, ...parts);

test.before(() => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenza-cli-input-'));
  fs.mkdirSync(file('tree'));
  fs.copyFileSync(example('ern42-album.xml'), file('tree', 'a.xml'));
  spawnSync('mkfifo', [file('tree', 'b-fifo.xml')]);
  fs.copyFileSync(example('ern43-album.xml'), file('tree', 'c.xml'));
  spawnSync('mkfifo', [file('lonely.xml')]);
  fs.mkdirSync(file('hostile'));
  fs.copyFileSync(example('ern42-album.xml'), file('hostile', 'a.xml'));
  fs.writeFileSync(file('hostile', 'b.xml'), unclosedNames(4e6));
  fs.copyFileSync(example('ern43-album.xml'), file('hostile', 'c.xml'));
  // Sparse: the size is there, the bytes are not.
  fs.writeFileSync(file('huge.xml'), '');
  fs.truncateSync(file('huge.xml'), 300e6);
  fs.writeFileSync(file('large-utf8.xml'), '<a/>');
  fs.truncateSync(file('large-utf8.xml'), 150e6);
});

test.after(() => fs.rmSync(tmp, { recursive: true, force: true }));

test('help: the general text, a command\'s text, and unknown topics', () => {
  const general = cadenza(['help']);
  assert.equal(general.status, 0);
  assert.match(general.stdout, /^Usage: cadenza <command> \[options\] FILE\|DIR\|-\.\.\.\n/);
  assert.equal(cadenza(['--help']).stdout, general.stdout);
  for (const command of ['parse', 'detect', 'check']) {
    const help = cadenza(['help', command]);
    assert.equal(help.status, 0);
    assert.match(help.stdout, new RegExp(`^Usage: cadenza ${command} \\[options\\] FILE\\|DIR\\|-\\.\\.\\.\n`));
    assert.deepEqual(cadenza([command, '--help']), help);
  }
  for (const [args, message] of [[['help', 'convert'], "unknown command 'convert'"],
    [['help', 'parse', 'check'], 'help takes at most one command'],
    [['parse', '-', '-'], "'-' (standard input) can be given only once"]]) {
    assert.deepEqual(cadenza(args), { status: 2, stdout: '', stderr: `cadenza: ${message}\nTry 'cadenza --help'.\n` });
  }
});

test('"-" reads standard input, alone or among files', () => {
  const xml = fs.readFileSync(example('ern43-album.xml'));
  const parsed = cadenza(['parse', '-'], { input: xml });
  assert.equal(parsed.status, 0, parsed.stderr);
  assert.equal(parsed.stdout, `${JSON.stringify(parser.parseSync(xml.toString('utf8')), null, 2)}\n`);
  // UTF-16 with its mark, as for files; the name "-" marks the place.
  const utf16 = Buffer.from(`\ufeff${fs.readFileSync(example('ern42-album.xml'), 'utf8')}`, 'utf16le');
  const mixed = cadenza(['detect', example('ern382-album.xml'), '-'], { input: utf16 });
  assert.equal(mixed.stdout, `${example('ern382-album.xml')}: V3_8_2\n-: V4_2\n`);
  const broken = cadenza(['check', '-'], { input: '<a>\n  <b></a>' });
  assert.equal(broken.status, 1);
  assert.match(broken.stdout, /^-: FAILED\n/);
});

test('files beyond the cap are refused: regular ones by their size, unread; endless ones at the cap', async () => {
  const cases = [
    [file('huge.xml'), 'file too large: 300000000 bytes'],
    // No UTF-16 mark: only UTF-8 up to the parser's cap can follow.
    [file('large-utf8.xml'), 'file too large: 150000000 bytes'],
    ['/dev/zero', 'file too large: over 100,000,000 bytes'],
  ];
  for (const [name, message] of cases) {
    await assert.rejects(readDocument(name), { message: `${message} (the parser takes at most 100,000,000 bytes of UTF-8 text)` }, name);
  }
  const run = cadenza(['check', '--json', '/dev/zero', example('ern42-album.xml')]);
  assert.deepEqual(run.stdout.trimEnd().split('\n').map((line) => JSON.parse(line).ok), [false, true]);
});

test('a FIFO is read while its writer holds it; one without a writer fails at once, and walks skip FIFOs', () => {
  // bash's <(...) is a pipe with a writer.
  const piped = spawnSync('bash', ['-c', `"${process.execPath}" "${bin}" detect <(cat "${example('ern42-album.xml')}") <(cat "${example('ern43-album.xml')}")`],
    { encoding: 'utf8', timeout: 20000 });
  assert.equal(piped.status, 0, piped.stderr);
  assert.match(piped.stdout, /^\/dev\/fd\/\d+: V4_2\n\/dev\/fd\/\d+: V4_3\n$/);

  const lonely = cadenza(['check', file('lonely.xml'), example('ern42-album.xml')], { timeout: 20000 });
  assert.equal(lonely.status, 1);
  assert.equal(lonely.stdout, [`${file('lonely.xml')}: FAILED`,
    '  error: FIFO has no writer (a FIFO is read only while a writer holds it open)',
    `${example('ern42-album.xml')}: ok (V4_2)`, '2 files: 1 ok, 1 failed', ''].join('\n'));

  const walked = cadenza(['detect', file('tree')], { timeout: 20000 });
  assert.deepEqual(walked, { status: 0, stdout: `${file('tree', 'a.xml')}: V4_2\n${file('tree', 'c.xml')}: V4_3\n`, stderr: '' });
});

test('a file whose failure message is huge keeps the batch going, on bounded lines', () => {
  // A line holds at most a few bounded texts (JSON escapes some characters); results of the
  // good files are longer.
  const limit = 5 * MAX_TEXT;
  for (const args of [['check', '--json'], ['check'], ['parse']]) {
    const run = cadenza([...args, file('hostile')]);
    assert.equal(run.status, 1, run.stderr);
    const lines = run.stdout.trimEnd().split('\n');
    const failed = lines.filter((line) => line.includes('b.xml'));
    assert.ok(failed.length > 0 && failed.every((line) => line.length < limit), args.join(' '));
    assert.ok(lines.every((line) => line.length < limit) || args[0] === 'parse');
    assert.ok(run.stderr.length < limit);
    if (args[0] === 'check' && args[1] === '--json') {
      const verdicts = lines.map((line) => JSON.parse(line));
      assert.deepEqual(verdicts.map((v) => [path.basename(v.file), v.ok]), [['a.xml', true], ['b.xml', false], ['c.xml', true]]);
      // The start (the reason) and the end (the note on the input) are kept.
      assert.match(verdicts[1].error.message, /^Unclosed XML tags at position 4000\d+: \["NewReleaseMessage", "a\\u\{301\}/);
      assert.match(verdicts[1].error.message, / \[\.\.\. \d+ characters left out \.\.\.\] .*\[Input context: \d+ bytes, starts with: '<ern:NewReleaseMessage/);
    }
  }
});

test('a file that cannot be reported still gets its line and the others theirs', async () => {
  const files = [example('ern42-album.xml'), example('ern43-album.xml'), example('ern382-album.xml')];
  // A result that JSON cannot hold, as a result too large for one string would be.
  const unreportable = {
    parse: async (xml) => (xml.includes('ern/43') ? { size: 1n } : parser.parseSync(xml)),
  };
  const run = await runMain(['parse', ...files], { parser: unreportable });
  assert.equal(run.status, 1);
  const lines = run.stdout.trimEnd().split('\n').map((line) => JSON.parse(line));
  assert.deepEqual(lines.map((line) => line.file), files);
  assert.equal(lines[0].result.version, 'V4_2');
  assert.deepEqual(lines[1].error, { message: 'cannot report this file: Do not know how to serialize a BigInt' });
  assert.equal(lines[2].result.version, 'V3_8_2');
});
