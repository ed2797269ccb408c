#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + ASan + UBSan) into build-fuzz and runs them.
#   fuzz/run.sh TARGET|all SECONDS [JOBS]
# TARGET: reader, detector, validator, parse. JOBS: parallel fuzzing processes per target
# (default 1). Each target keeps its corpus in build-fuzz/corpus/TARGET, seeded from
# fuzz/seeds, tests/fixtures and, when present, the shared corpus beside the project.
# FUZZ_SKIP_BUILD=1 reuses the build (for several runs side by side).
# FUZZ_MAX_LEN bounds the input size (default 8192, and 1 MiB for parse, so that real messages
# of the shared corpus are read whole); FUZZ_FLAGS adds libFuzzer flags.
# Crashes land in build-fuzz/crashes/TARGET; the script fails if any target found one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
target="${1:?usage: fuzz/run.sh TARGET|all SECONDS [JOBS]}"
seconds="${2:?usage: fuzz/run.sh TARGET|all SECONDS [JOBS]}"
jobs="${3:-1}"

all_targets=(reader detector validator parse validate)
if [[ "$target" == all ]]; then targets=("${all_targets[@]}"); else targets=("$target"); fi
if [[ -z "${FUZZ_SKIP_BUILD:-}" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCADENZA_DEVELOPER_MODE=ON -DCADENZA_FUZZ=ON -DCADENZA_SANITIZE=ON >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null
fi

# Extra seeds read at run time only: the shared corpus is never copied into the project.
extra_seeds="$root/../shared/corpus"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=()
for name in "${targets[@]}"; do
  binary="$build/fuzz/fuzz_$name"
  [[ -x "$binary" ]] || { echo "no fuzz target $name" >&2; exit 2; }
  corpus="$build/corpus/$name"
  crashes="$build/crashes/$name"
  mkdir -p "$corpus" "$crashes"
  seeds=("$root/fuzz/seeds")
  for file in "$root"/tests/fixtures/*.xml; do [[ -e "$file" ]] && cp -n "$file" "$corpus/"; done
  [[ -d "$extra_seeds" ]] && seeds+=("$extra_seeds")
  echo "== fuzz $name for ${seconds}s (jobs $jobs)"
  log="$build/fuzz_$name.log"
  default_max_len=8192
  [[ "$name" == parse ]] && default_max_len=1048576
  flags=(-max_total_time="$seconds" -dict="$root/fuzz/ern.dict" -max_len="${FUZZ_MAX_LEN:-$default_max_len}" -timeout=10
         -rss_limit_mb=4096 -artifact_prefix="$crashes/" -print_final_stats=1 ${FUZZ_FLAGS:-})
  status=0
  if ((jobs > 1)); then
    # Workers share the corpus folder and each write fuzz-N.log in the current folder.
    mkdir -p "$build/runs/$name"
    (cd "$build/runs/$name" && "$binary" "${flags[@]}" -fork="$jobs" -ignore_crashes=0 "$corpus" "${seeds[@]}") \
      >"$log" 2>&1 || status=$?
  else
    "$binary" "${flags[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  fi
  # One summary line: libFuzzer's final stats, or in fork mode its last status line.
  if ((jobs > 1)); then
    grep -E '^#[0-9]+: cov' "$log" | tail -1 || true
  else
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" | tr '\n' ' ' || true
    echo
  fi
  if ((status != 0)) || compgen -G "$crashes/*" >/dev/null; then
    echo "fuzz $name FAILED (status $status); see $log and $crashes" >&2
    tail -40 "$log" >&2
    failed+=("$name")
  fi
done
((${#failed[@]} == 0)) || { echo "fuzz failures: ${failed[*]}" >&2; exit 1; }
