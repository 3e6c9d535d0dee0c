#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, ASan, UBSan) and runs
# them side by side, each for FUZZ_SECONDS (default 60) from its seed corpus
# and the kept crashes. A crash fails the run and leaves its input under
# build/fuzz/findings/<target>/; keep it as a regression case by copying it to
# fuzz/regressions/<target>/, which the test suite replays.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"

cmake --preset fuzz
cmake --build --preset fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The targets run side by side, each on a core of its own while there are
# cores to spare; each one's output is shown when it is done.
targets=(server_request record_set)
pids=()
for target in "${targets[@]}"; do
  work="build/fuzz/corpus/${target}"
  findings="build/fuzz/findings/${target}"
  mkdir -p "$work" "$findings" "fuzz/regressions/${target}"
  echo "== ${target}_fuzzer for ${seconds} s"
  # New inputs go to the first directory, the build's; the seeds and the kept
  # crashes are only read.
  "build/fuzz/bin/${target}_fuzzer" "$work" "fuzz/corpus/${target}" "fuzz/regressions/${target}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -artifact_prefix="${findings}/" -print_final_stats=1 >"build/fuzz/${target}.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  if wait "${pids[$i]}"; then
    result=0
  else
    result=$?
  fi
  echo "== ${target}_fuzzer (exit status ${result})"
  cat "build/fuzz/${target}.log"
  if [ "$result" -ne 0 ]; then
    echo "${target}_fuzzer found a crash: see build/fuzz/findings/${target}/" >&2
    status=1
  fi
done
exit "$status"
