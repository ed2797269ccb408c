#!/usr/bin/env node
'use strict';
// cadenza parse|detect|check FILE|DIR...  (see `cadenza --help`)

const { main, EXIT_FAILED } = require('../lib/cli/main');

// A reader that stops early (`cadenza parse dir | head`) closes the pipe: stop quietly.
process.stdout.on('error', (error) => {
  if (error.code === 'EPIPE') process.exit(EXIT_FAILED);
  throw error;
});

main(process.argv.slice(2)).then(
  (status) => { process.exitCode = status; },
  (error) => {
    process.stderr.write(`cadenza: internal error: ${error && error.stack ? error.stack : error}\n`);
    process.exitCode = EXIT_FAILED;
  });
