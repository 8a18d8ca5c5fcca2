#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test through ctest.
#   --sanitize   build in build-sanitize/ with AddressSanitizer and UBSan and run the same tests
set -euo pipefail
REPO_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$REPO_ROOT/scripts/common.sh"

build_dir="$REPO_ROOT/build"
cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
sanitize=0
for arg in "$@"; do
    case "$arg" in
        --sanitize)
            sanitize=1
            build_dir="$REPO_ROOT/build-sanitize"
            cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DMYDVORLIN_SANITIZE=ON)
            ;;
        *)
            echo "Unknown option: $arg" >&2
            exit 2
            ;;
    esac
done

install_missing_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build "$build_dir" "${cmake_args[@]}"

export ASAN_OPTIONS="abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$REPO_ROOT/scripts/lsan.supp"
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 600

if [ "$sanitize" -eq 1 ]; then
    # A short fuzzing run of every reader of outside input, built with clang's libFuzzer: each
    # fuzz/fuzz_NAME.cpp starts from its seed corpus fuzz/corpus_NAME.
    fuzz_dir="$REPO_ROOT/build-fuzz"
    CXX=clang++ configure_and_build "$fuzz_dir" -DCMAKE_BUILD_TYPE=Debug -DMYDVORLIN_SANITIZE=ON \
        -DMYDVORLIN_FUZZ=ON -DMYDVORLIN_TESTS=OFF -DMYDVORLIN_BENCH=OFF -DMYDVORLIN_WERROR=OFF
    for source in "$REPO_ROOT"/fuzz/fuzz_*.cpp; do
        name="$(basename "$source" .cpp)"
        name="${name#fuzz_}"
        corpus="$REPO_ROOT/fuzz/corpus_$name"
        if [ ! -d "$corpus" ]; then
            echo "fuzz_$name has no seed corpus fuzz/corpus_$name" >&2
            exit 1
        fi
        rm -rf "$fuzz_dir/corpus_$name" && cp -r "$corpus" "$fuzz_dir/corpus_$name"
        echo "== fuzz_$name"
        # An input that holds a target for a minute is a hang, and is reported as one.
        "$fuzz_dir/fuzz/fuzz_$name" -max_total_time="${FUZZ_SECONDS:-60}" -rss_limit_mb=4096 \
            -timeout=60 -artifact_prefix="$fuzz_dir/fuzz_$name-" "$fuzz_dir/corpus_$name"
    done
fi
