'use strict';
// Command-line syntax: cadenza <command> [options] FILE|DIR...

const os = require('os');
const { USAGE } = require('./help');
const { STDIN } = require('./read_document');

const COMMANDS = ['parse', 'detect', 'check'];
const HELP = 'help';

class UsageError extends Error {}

function defaultJobs() {
  return typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length || 1;
}

/**
 * Returns { help, topic } (topic: the command whose help is asked, or undefined) or { version }
 * or { command, files, jobs, json, progress, validation } (progress is true, false or undefined
 * for "when stderr is a terminal"; validation is "schema", "references" or undefined, check
 * only); throws UsageError.
 */
function parseArguments(argv) {
  const options = { jobs: defaultJobs(), json: false, progress: undefined, validation: undefined, files: [] };
  let command;
  let onlyFiles = false;
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (onlyFiles || !arg.startsWith('-') || arg === STDIN) {
      if (command === undefined) {
        if (!COMMANDS.includes(arg) && arg !== HELP) throw new UsageError(`unknown command '${arg}'`);
        command = arg;
      } else if (arg === STDIN && options.files.includes(STDIN)) {
        throw new UsageError("'-' (standard input) can be given only once");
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
        return { help: true, topic: command };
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
      // --references checks the schema too, so it wins over --schema.
      case '--schema':
        options.validation = options.validation ?? 'schema';
        break;
      case '--references':
        options.validation = 'references';
        break;
      default:
        throw new UsageError(`unknown option '${arg}'`);
    }
  }
  if (command === undefined) throw new UsageError('no command given');
  if (command === HELP) return helpRequest(options.files);
  if (options.validation !== undefined && command !== 'check') {
    throw new UsageError(`--${options.validation === 'schema' ? 'schema' : 'references'} is an option of check`);
  }
  if (options.files.length === 0) throw new UsageError(`${command} needs at least one FILE or DIR`);
  return { command, ...options };
}

// `cadenza help [command]`
function helpRequest(topics) {
  if (topics.length > 1) throw new UsageError('help takes at most one command');
  const [topic] = topics;
  if (topic !== undefined && !COMMANDS.includes(topic) && topic !== HELP) {
    throw new UsageError(`unknown command '${topic}'`);
  }
  return { help: true, topic };
}

module.exports = { parseArguments, UsageError, USAGE, COMMANDS };
