'use strict';
// Command-line syntax: cadenza <command> [options] FILE|DIR...

const os = require('os');

const COMMANDS = ['parse', 'detect', 'check'];

const USAGE = `Usage: cadenza <command> [options] FILE|DIR...

Commands:
  parse    print each message as JSON: pretty for one file, one JSON line per file for several
  detect   print each file's ERN version (V3_8_2, V4_2 or V4_3)
  check    print each file's verdict; for a failure the detailed error, with line and column
           where the error names a byte position

A directory stands for every *.xml file below it. Files are read as UTF-8, or as UTF-16 when
they start with a UTF-16 byte-order mark.

Options:
  -j, --jobs N      files in flight at once (default: the number of processors)
      --json        detect, check: one JSON object per line
      --progress    show progress on stderr even when it is not a terminal
      --no-progress never show progress
  -h, --help        show this text
  -v, --version     show the package version

Exit status: 0 when every file passed, 1 when any failed, 2 for a usage error.
`;

class UsageError extends Error {}

function defaultJobs() {
  return typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length || 1;
}

/**
 * Returns { help } or { version } or { command, files, jobs, json, progress } (progress is
 * true, false or undefined for "when stderr is a terminal"); throws UsageError.
 */
function parseArguments(argv) {
  const options = { jobs: defaultJobs(), json: false, progress: undefined, files: [] };
  let command;
  let onlyFiles = false;
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (onlyFiles || !arg.startsWith('-')) {
      if (command === undefined) {
        if (!COMMANDS.includes(arg)) throw new UsageError(`unknown command '${arg}'`);
        command = arg;
      } else {
        options.files.push(arg);
      }
      continue;
    }
    const [name, inline] = arg.startsWith('--') && arg.includes('=')
      ? [arg.slice(0, arg.indexOf('=')), arg.slice(arg.indexOf('=') + 1)]
      : [arg, undefined];
    switch (name) {
      case '--':
        onlyFiles = true;
        break;
      case '-h':
      case '--help':
        return { help: true };
      case '-v':
      case '--version':
        return { version: true };
      case '-j':
      case '--jobs': {
        const value = inline !== undefined ? inline : argv[++i];
        if (value === undefined || !/^[1-9]\d*$/.test(value)) {
          throw new UsageError(`${name} needs a whole number of at least 1`);
        }
        options.jobs = Number(value);
        break;
      }
      case '--json':
        options.json = true;
        break;
      case '--progress':
        options.progress = true;
        break;
      case '--no-progress':
        options.progress = false;
        break;
      default:
        throw new UsageError(`unknown option '${arg}'`);
    }
  }
  if (command === undefined) throw new UsageError('no command given');
  if (options.files.length === 0) throw new UsageError(`${command} needs at least one FILE or DIR`);
  return { command, ...options };
}

module.exports = { parseArguments, UsageError, USAGE, COMMANDS };
