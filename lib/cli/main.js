'use strict';
// The command-line tool: arguments, files, the run over them, output and exit status.

const path = require('path');
const { parseArguments, UsageError } = require('./args');
const { helpText } = require('./help');
const { expandArguments } = require('./files');
const { parseFile, detectFile, checkFile, validateFile } = require('./examine');
const { REPORTS, validationReport, bounded } = require('./report');
const { Progress } = require('./progress');
const { runOrdered } = require('./run_ordered');

const EXIT_PASSED = 0;
const EXIT_FAILED = 1;
const EXIT_USAGE = 2;

const EXAMINERS = { parse: parseFile, detect: detectFile, check: checkFile };

function write(stream, text) {
  if (!text) return undefined;
  if (stream.write(text)) return undefined;
  return new Promise((resolve) => stream.once('drain', resolve));
}

/**
 * Runs the tool; resolves to the exit status. `io` may hold the stdin, stdout and stderr streams
 * and the parser to use (by default the process's and a new CadenzaParser).
 */
async function main(argv, io = {}) {
  const { stdin = process.stdin, stdout = process.stdout, stderr = process.stderr } = io;
  let options;
  try {
    options = parseArguments(argv);
  } catch (error) {
    if (!(error instanceof UsageError)) throw error;
    await write(stderr, `cadenza: ${error.message}\nTry 'cadenza --help'.\n`);
    return EXIT_USAGE;
  }
  if (options.help) {
    await write(stdout, helpText(options.topic));
    return EXIT_PASSED;
  }
  if (options.version) {
    await write(stdout, `${require(path.join(__dirname, '..', '..', 'package.json')).version}\n`);
    return EXIT_PASSED;
  }

  const { files, empty, single } = await expandArguments(options.files);
  for (const dir of empty) await write(stderr, `cadenza: ${dir}: no *.xml files found\n`);
  if (files.length === 0) return EXIT_FAILED;

  let { parser } = io;
  try {
    if (!parser) {
      const { CadenzaParser } = require('../..');
      parser = new CadenzaParser();
    }
  } catch (error) {
    await write(stderr, `cadenza: ${error.message}\n`);
    return EXIT_FAILED;
  }

  const level = options.validation;
  const examine = level ? (p, file, input) => validateFile(p, file, input, level) : EXAMINERS[options.command];
  const report = level ? validationReport : REPORTS[options.command];
  const showProgress = options.progress ?? Boolean(stderr.isTTY && files.length > 1);
  const progress = new Progress(stderr, files.length, showProgress);
  const layout = { single, json: options.json };

  // Each outcome is turned into its text as soon as it is known, so only texts wait for an
  // earlier, slower file, not result objects.
  // Whatever goes wrong with one file (a result too large to write as JSON, say) is that file's
  // failure: the batch goes on and every other file keeps its line.
  const task = async (file) => {
    try {
      const outcome = await examine(parser, file, stdin);
      return { ok: outcome.ok, ...report(outcome, layout) };
    } catch (error) {
      const message = bounded(`cannot report this file: ${error && error.message !== undefined ? error.message : error}`);
      return { ok: false, ...report({ file, ok: false, error: { message } }, layout) };
    }
  };
  await runOrdered(files, { concurrency: options.jobs }, task, async ({ ok, out, err }) => {
    if ((out && progress.sharesLineWith(stdout)) || (err && progress.sharesLineWith(stderr))) progress.clear();
    await write(stdout, out);
    await write(stderr, err);
    progress.tick(ok);
  });
  progress.clear();

  const failed = progress.failed;
  if (!single && !options.json && options.command === 'check') {
    const count = files.length === 1 ? '1 file' : `${files.length} files`;
    await write(stdout, `${count}: ${files.length - failed} ok, ${failed} failed\n`);
  } else if (!single && failed > 0) {
    await write(stderr, `cadenza: ${failed} of ${files.length} files failed\n`);
  }
  return failed > 0 || empty.length > 0 ? EXIT_FAILED : EXIT_PASSED;
}

module.exports = { main, EXIT_PASSED, EXIT_FAILED, EXIT_USAGE };
