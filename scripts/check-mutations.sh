#!/usr/bin/env bash
# Checks that the suite catches each fault listed below: builds a copy of a
# committed tree (default HEAD) with the ci preset, runs the whole suite once
# unchanged (it must pass), then for each mutation edits the copy, rebuilds,
# runs the suite and puts the file back. A mutation is
#   killed    the suite failed, every test ending within its timeout;
#   hung      a test ran into its timeout, or the run into MUTATION_TIMEOUT;
#   survived  the suite passed.
# Exits 0 when every mutation was killed. The working tree and the repository
# are left as they are: the copy is a `git archive` in a temporary folder.
#
#   bash scripts/check-mutations.sh [REV]
#   JOBS (default nproc) builds and tests in parallel; MUTATION_TIMEOUT (default
#   900 s) bounds each suite run; KEEP=1 keeps the copy and its build.
set -euo pipefail
cd "$(dirname "$0")/.."
rev="${1:-HEAD}"
jobs="${JOBS:-$(nproc)}"
limit="${MUTATION_TIMEOUT:-900}"

names=()
files=()
edits=()
# mutation NAME FILE PERL: the fault, the file it is in, and a perl
# substitution (run over the whole file) that puts it there.
mutation() {
  names+=("$1")
  files+=("$2")
  edits+=("$3")
}

# The reply opens its dialog without loading the subscriber's profile.
mutation reply-without-profile forms/UntUserIdea.cpp \
  's/^  LoadUserInfo\(\);\n//m'
# A record number outside the list: the message swaps the asked number and
# the row count.
mutation recno-message-swapped platform/data/ClientDataSet.cpp \
  's/std::to_string\(recNo\)(.{0,120}?)std::to_string\(RecordCount\(\)\)/std::to_string(RecordCount())$1std::to_string(recNo)/s'
# The chooser fills itself by walking its list, which leaves the list on its
# last row.
mutation chooser-walks-its-list platform/ui/DBControls.cpp \
  's/for \(int row = 0; row < list->RecordCount\(\); \+\+row\) \{(\s*)keys_\.append\(QString::fromStdString\(list->DisplayText\(row, key->Index\(\)\)\)\);(\s*)addItem\(QString::fromStdString\(list->DisplayText\(row, name->Index\(\)\)\)\);/for (list->First(); !list->Eof(); list->Next()) {$1keys_.append(QString::fromStdString(key->AsString()));$2addItem(QString::fromStdString(name->AsString()));/'

work="$(mktemp -d /tmp/useridea-mutations.XXXXXX)"
# Tests run the workstation as an unprivileged user, who must reach it.
chmod 755 "$work"
if [ "${KEEP:-0}" != 1 ]; then
  trap 'rm -rf "$work"' EXIT
fi
tree="$work/tree"
mkdir -p "$tree"
git archive "$rev" | tar -x -C "$tree"
echo "== $(git rev-parse --short "$rev") copied to $tree"

build() {
  cmake --build --preset ci -j "$jobs" >"$work/build.log" 2>&1 || {
    tail -n 40 "$work/build.log" >&2
    return 1
  }
}

# Runs the suite; sets `verdict` (passed, failed or hung) and `summary`.
run_suite() {
  local log="$work/ctest.log" status=0
  timeout --kill-after=30 "$limit" ctest --preset ci -j "$jobs" --timeout 60 >"$log" 2>&1 ||
    status=$?
  summary="$(grep -E 'tests passed|Total Test time' "$log" | tr '\n' ' ' || true)"
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    verdict=hung
    summary="the run did not end within ${limit} s"
  elif grep -q '(Timeout)' "$log"; then
    verdict=hung
    summary="$summary; timed out: $(grep '(Timeout)' "$log" | sed 's/^[[:space:]]*[0-9]* - //' | paste -sd ',' || true)"
  elif [ "$status" -ne 0 ]; then
    verdict=failed
    local failed
    failed="$(sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' |
      sed -E 's/^[[:space:]]+[0-9]+ - //' | head -n 5 | paste -sd ',' || true)"
    summary="$summary; first failing: ${failed}"
    # The failure messages the watchdog gave, if any.
    if grep -q 'modal dialog' "$log"; then
      summary="$summary; $(grep -m1 -o 'a modal dialog[^;]*' "$log")"
    fi
  else
    verdict=passed
  fi
}

(
  cd "$tree"
  cmake --preset ci >"$work/configure.log" 2>&1 || {
    cat "$work/configure.log" >&2
    exit 1
  }
  start=$SECONDS
  build
  echo "== built in $((SECONDS - start)) s"
  start=$SECONDS
  run_suite
  echo "== unchanged tree: $verdict in $((SECONDS - start)) s: $summary"
  if [ "$verdict" != passed ]; then
    echo "The unchanged tree must pass before its mutations mean anything." >&2
    exit 1
  fi

  status=0
  for i in "${!names[@]}"; do
    name="${names[$i]}"
    file="${files[$i]}"
    cp -p "$file" "$work/original"
    perl -0pi -e "${edits[$i]}" "$file"
    if cmp -s "$file" "$work/original"; then
      echo "$name: the edit did not apply to $file" >&2
      status=1
      continue
    fi
    start=$SECONDS
    if ! build; then
      echo "$name: does not build; fix the mutation" >&2
      status=1
    else
      run_suite
      elapsed=$((SECONDS - start))
      case "$verdict" in
        failed) echo "$name: killed in ${elapsed} s (build and suite): $summary" ;;
        hung)
          echo "$name: hung: $summary"
          status=1
          ;;
        passed)
          echo "$name: survived (${elapsed} s): $summary"
          status=1
          ;;
      esac
    fi
    # Back as it was, with a new time so the next build recompiles it.
    cp "$work/original" "$file"
    touch "$file"
  done
  exit "$status"
)
