#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds (RelWithDebInfo, in build/ like test.sh), runs every benchmark
# program the build lists, one after the other, and prints one table of their figures against
# their targets (scripts/bench_table.py). Each program runs under a time limit and writes its
# figures as JSON into build/bench-results/, beside its output (NAME.log).
#
# Exits non-zero when a benchmark could not run: it crashed, exited non-zero (a question nobody
# answers fails a run), ran out of time, reported an error or gave no figures, or its program
# was not built. A target missed is shown as "no" in the table and does not change the exit code:
# on a shared machine a figure can miss by chance, and the table says by how much.
#
#   BENCH_TIMEOUT=SECONDS   time limit of each program (default 900)
#   other arguments go to every program, e.g. --benchmark_filter=Scan
set -euo pipefail
REPO_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$REPO_ROOT/scripts/common.sh"

build_dir="$REPO_ROOT/build"
limit="${BENCH_TIMEOUT:-900}"

install_missing_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo

list="$build_dir/bench/benchmarks.txt"
if [ ! -f "$list" ]; then
    echo "The build lists no benchmarks ($list): Google Benchmark (libbenchmark-dev) not found?" >&2
    exit 1
fi
mapfile -t programs <"$list"

results="$build_dir/bench-results"
rm -rf "$results"
mkdir -p "$results"

names=()
# A benchmark whose program the build did not make (its servers' support missing) cannot run.
for source in "$REPO_ROOT"/bench/*/bench_*.cpp; do
    name="$(basename "$source" .cpp)"
    if ! printf '%s\n' "${programs[@]}" | grep -q "/$name\$"; then
        echo "not-built" >"$results/$name.status"
        names+=("$name")
    fi
done

export QT_QPA_PLATFORM=offscreen
for program in "${programs[@]}"; do
    name="$(basename "$program")"
    names+=("$name")
    echo "== $name" >&2
    start=$(date +%s)
    rc=0
    # Its temporary folders in one of its own, removed afterwards even when the program was
    # stopped. The servers' own users (nobody) walk through it into their folders.
    scratch="$(mktemp -d "${TMPDIR:-/tmp}/mydvorlin-$name.XXXXXX")"
    chmod 755 "$scratch"
    mkdir -m 700 "$scratch/runtime"
    (cd "$results" && TMPDIR="$scratch" XDG_RUNTIME_DIR="$scratch/runtime" \
        timeout -k 10 "$limit" "$program" \
        --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" \
        </dev/null >"$results/$name.log" 2>&1) || rc=$?
    rm -rf "$scratch"
    echo "$rc $(($(date +%s) - start))" >"$results/$name.status"
    echo "   exit $rc after $(($(date +%s) - start)) s" >&2
done

table_args=(--timeout "$limit")
for arg in "$@"; do
    case "$arg" in --benchmark_filter=*) table_args+=(--filtered) ;; esac
done
python3 "$REPO_ROOT/scripts/bench_table.py" "${table_args[@]}" "$results" "${names[@]}"
