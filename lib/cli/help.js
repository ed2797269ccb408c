'use strict';
// The texts of `cadenza help [command]`, `cadenza --help` and `cadenza <command> --help`.

const COMMON_OPTIONS = `  -j, --jobs N      files in flight at once (default: the number of processors)
      --progress    show progress on stderr even when it is not a terminal
      --no-progress never show progress
  -h, --help        show this text`;

const FILES = `A directory stands for every regular *.xml file below it; "-" is standard input. Files are
read as UTF-8, or as UTF-16 when they start with a UTF-16 byte-order mark, and refused beyond
100,000,000 bytes of UTF-8 (200,000,002 bytes of UTF-16) without being read further. A FIFO is
read only while a writer holds it open.`;

const USAGE = `Usage: cadenza <command> [options] FILE|DIR|-...

Commands:
  parse    print each message as JSON: pretty for one file, one JSON line per file for several
  detect   print each file's ERN version (V3_8_2, V4_2 or V4_3)
  check    print each file's verdict; for a failure the detailed error, with line and column
           where the error names a byte position; with --schema or --references, each
           finding of the validation
  help     show this text, or a command's: cadenza help parse

${FILES}

Options:
      --json        detect, check: one JSON object per line
      --schema      check: validate against DDEX's XSD of each message's version
      --references  check: the schema, and the message's own references and identifiers
${COMMON_OPTIONS}
  -v, --version     show the package version

Exit status: 0 when every file passed, 1 when any failed, 2 for a usage error.
`;

const COMMAND_HELP = {
  parse: `Usage: cadenza parse [options] FILE|DIR|-...

Parses each message as parseSync does and prints the result as JSON: indented for one file; for
several files or a directory one line per file, in argument order: {"file", "result"} or
{"file", "error": {"code", "message", "position", "line", "column"}} (the place only when the
message names a byte position). The failure of a single file goes to stderr as
"cadenza: FILE[:LINE:COLUMN]: message".

${FILES}

Options:
${COMMON_OPTIONS}

Exit status: 0 when every file parsed, 1 when any failed, 2 for a usage error.
`,
  detect: `Usage: cadenza detect [options] FILE|DIR|-...

Prints each file's ERN version (V3_8_2, V4_2 or V4_3), after the file name when there are
several files; failures go to stderr as "cadenza: FILE[:LINE:COLUMN]: message".

${FILES}

Options:
      --json        one {"file", "version"} or {"file", "error"} object per line
${COMMON_OPTIONS}

Exit status: 0 when every version was found, 1 when any failed, 2 for a usage error.
`,
  check: `Usage: cadenza check [options] FILE|DIR|-...

Prints "FILE: ok (VERSION)" or "FILE: FAILED" followed by the detailed error (type, message,
field, value, context, code, suggestions) and, where the error names a byte position, its line
and column; with several files, a count of passed and failed ones follows.

With --schema (DDEX's XSD of the message's version) or --references (that, and the message's own
references, identifiers and territory codes) the verdict is the validation's instead: a line
"FILE:LINE:COLUMN: RULE: message" per finding, errors first, then "FILE: valid" or
"FILE: INVALID" with the counts; a file is passed when it has no errors (warnings aside).

${FILES}

Options:
      --json        one {"file", "ok", "version" | "error", "detail"} object per line; with
                    --schema or --references {"file", "ok", "validation"}
      --schema      validate against the schema
      --references  validate the schema and the references
${COMMON_OPTIONS}

Exit status: 0 when every file passed, 1 when any failed, 2 for a usage error.
`,
};

/** The help text of `topic` (a command name), or the general one. */
function helpText(topic) {
  return topic === undefined || topic === 'help' ? USAGE : COMMAND_HELP[topic];
}

module.exports = { USAGE, helpText };
