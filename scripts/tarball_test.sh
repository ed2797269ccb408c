#!/usr/bin/env bash
# The packed package installs and works in an app on a machine without a compiler: packs the
# tree (which must hold prebuilds/linux-x64, see scripts/prebuild.js), installs the tarball into
# a fresh app with a PATH that holds node and nothing else (no cmake, no C++ compiler), then
# requires the module, parses an example and runs the command-line tool.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

ls prebuilds/linux-x64/*.node >/dev/null || { echo "tarball test: no prebuilds/linux-x64; run node scripts/prebuild.js" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/app"
# npm runs scripts with sh; npm itself is started by node from its own folder.
ln -s "$(command -v node)" "$work/bin/node"
ln -s "$(command -v sh)" "$work/bin/sh"
npm_cli=$(readlink -f "$(command -v npm)")
[[ $npm_cli == *.js ]] || npm_cli=$(dirname "$npm_cli")/../lib/node_modules/npm/bin/npm-cli.js
bare_path=$work/bin
for tool in cmake c++ g++ gcc cc clang++ make ninja; do
  if PATH=$bare_path command -v "$tool" >/dev/null; then echo "tarball test: $tool is on the bare PATH" >&2; exit 1; fi
done

tarball=$(npm pack --silent --pack-destination "$work")
echo "packed $tarball"

cd "$work/app"
echo '{ "name": "app", "version": "1.0.0", "private": true }' > package.json
PATH=$bare_path node "$npm_cli" install --no-audit --no-fund --foreground-scripts "$work/$tarball" 2>&1 | tee "$work/install.log"
grep -q 'cadenza-ddex: using the prebuilt binary prebuilds/linux-x64/' "$work/install.log" ||
  { echo "tarball test: the install did not use the prebuilt binary" >&2; exit 1; }
test ! -e node_modules/cadenza-ddex/build || { echo "tarball test: the install compiled" >&2; exit 1; }

PATH=$bare_path node -e "
const fs = require('fs');
const { CadenzaParser } = require('cadenza-ddex');
const message = new CadenzaParser().parseSync(fs.readFileSync(process.argv[1], 'utf8'));
if (message.version !== 'V4_3' || message.releases.length === 0) throw new Error('unexpected result');
console.log('parsed', message.messageId, message.version, message.releases.length, 'releases');
" "$root/examples/ern43-album.xml"
PATH=$bare_path node --input-type=module -e "
import { CadenzaParser } from 'cadenza-ddex';
console.log('import:', new CadenzaParser().detectVersion('<M xmlns=\"http://ddex.net/xml/ern/42\"/>'));
"
PATH=$bare_path node_modules/.bin/cadenza detect "$root/examples"

# With its install script denied (npm's allowScripts, or --ignore-scripts) the package still
# loads its prebuilt binary.
mkdir "$work/denied" && cd "$work/denied"
echo '{ "name": "denied", "version": "1.0.0", "private": true }' > package.json
PATH=$bare_path node "$npm_cli" install --no-audit --no-fund --ignore-scripts "$work/$tarball"
PATH=$bare_path node -e "
const { CadenzaParser } = require('cadenza-ddex');
console.log('scripts denied:', new CadenzaParser().detectVersion('<M xmlns=\"http://ddex.net/xml/ern/382\"/>'));
"
echo "tarball test: passed"
