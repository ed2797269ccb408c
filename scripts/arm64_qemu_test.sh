#!/usr/bin/env bash
# Cross-builds the linux-arm64 prebuilt binary and checks it under qemu-user on an x64 Debian 12
# machine (as root): the packed package, loaded by Debian's arm64 Node.js, gives the same result,
# byte for byte, as the linux-x64 binary for the examples and the fixtures. Not part of CI (it
# adds the arm64 architecture to apt and takes a minute or two).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
apt-get update -qq
apt-get install -y -qq g++-aarch64-linux-gnu qemu-user >/dev/null

node scripts/prebuild.js
node scripts/prebuild.js --arch arm64

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Debian's Node.js for arm64 with the libraries it loads, unpacked into a root for qemu's -L.
mkdir "$work/debs" "$work/sysroot"
(cd "$work/debs" && apt-get download -qq nodejs:arm64 libnode108:arm64 libuv1:arm64 libicu72:arm64 \
  libssl3:arm64 libc-ares2:arm64 libnghttp2-14:arm64 libbrotli1:arm64 zlib1g:arm64 \
  node-cjs-module-lexer node-acorn node-undici 2>/dev/null)
for deb in "$work"/debs/*.deb; do dpkg -x "$deb" "$work/sysroot"; done
mkdir -p "$work/sysroot/lib"
cp -a /usr/aarch64-linux-gnu/lib/. "$work/sysroot/lib/"
cp -a "$work/sysroot/lib/aarch64-linux-gnu/." "$work/sysroot/usr/lib/aarch64-linux-gnu/." "$work/sysroot/lib/"
arm_node() { qemu-aarch64 -L "$work/sysroot" "$work/sysroot/usr/bin/node" "$@"; }

tarball=$(npm pack --silent --pack-destination "$work")
tar -xzf "$work/$tarball" -C "$work"
cat > "$work/digest.js" <<'EOF'
// One line per document: its name and a digest of parseSync's result (or of its error).
const fs = require('fs');
const crypto = require('crypto');
const path = require('path');
const { CadenzaParser } = require(path.join(__dirname, 'package'));
const parser = new CadenzaParser();
const [root] = process.argv.slice(2);
const files = ['examples', 'tests/fixtures'].flatMap((dir) =>
  fs.readdirSync(path.join(root, dir)).filter((n) => n.endsWith('.xml')).map((n) => path.join(root, dir, n)));
for (const file of files) {
  let result;
  try {
    result = parser.parseSync(fs.readFileSync(file, 'utf8'), { collectStatistics: false });
  } catch (error) {
    result = { code: error.code, message: error.message };
  }
  console.log(path.basename(file), crypto.createHash('sha256').update(JSON.stringify(result)).digest('hex'));
}
console.log(process.arch);
EOF
node "$work/digest.js" "$root" | sed '$d' > "$work/x64.txt"
arm_node "$work/digest.js" "$root" > "$work/arm64.txt"
test "$(tail -1 "$work/arm64.txt")" = arm64
sed -i '$d' "$work/arm64.txt"
diff "$work/x64.txt" "$work/arm64.txt"
echo "arm64 under qemu: $(wc -l < "$work/x64.txt") documents, results identical to linux-x64"
