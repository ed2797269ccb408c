#!/usr/bin/env bash
# Runs the tests under AddressSanitizer and UndefinedBehaviorSanitizer.
#   scripts/sanitize.sh core   core tests and fuzz replays in build-asan (CXX=clang++: build-asan-clang)
#   scripts/sanitize.sh js     node --test tests/js/ against a g++ ASan build of the addon (build-asan-node)
#   scripts/sanitize.sh all    both
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
what="${1:-all}"
jobs="$(nproc)"

core() {
  # No assertions are compiled out by RelWithDebInfo in the core (it returns errors as values),
  # and -O2 keeps the timing-sensitive tests within their budget.
  local dir=build-asan
  [[ "${CXX:-}" == *clang* ]] && dir=build-asan-clang
  cmake -S . -B "$dir" -DCADENZA_DEVELOPER_MODE=ON -DCADENZA_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CXX:+-DCMAKE_CXX_COMPILER="$CXX"} >/dev/null
  cmake --build "$dir" --parallel "$jobs"
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$dir" --no-tests=error --output-on-failure --parallel "$jobs"
}

js() {
  # cmake-js drives the addon build; the sanitizer flags come from the CMake option.
  npx cmake-js compile --out build-asan-node --CDCADENZA_SANITIZE=ON >/dev/null
  # The loader resolves build/Release as usual (the preload swaps the file it opens).
  [[ -f build/Release/cadenza.node ]] || npx cmake-js compile >/dev/null
  local addon="$root/build-asan-node/Release/cadenza.node"
  [[ -f "$addon" ]] || { echo "no ASan addon at $addon" >&2; exit 1; }
  # Node itself is not instrumented, so the ASan runtime must be loaded first; leak checks are
  # off because Node keeps memory alive on purpose at exit. NODE_OPTIONS reaches the test
  # runner's child processes and their workers, so every load takes the ASan addon.
  LD_PRELOAD="$(g++ -print-file-name=libasan.so)" \
  ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  CADENZA_ASAN_ADDON="$addon" \
  NODE_OPTIONS="--require $root/scripts/asan_addon.js" \
    node --test tests/js/
}

case "$what" in
  core) core ;;
  js) js ;;
  all) core; js ;;
  *) echo "usage: scripts/sanitize.sh core|js|all" >&2; exit 2 ;;
esac
