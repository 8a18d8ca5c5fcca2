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
    # A short fuzzing run of the file readers, built with clang's libFuzzer.
    fuzz_dir="$REPO_ROOT/build-fuzz"
    CXX=clang++ configure_and_build "$fuzz_dir" -DCMAKE_BUILD_TYPE=Debug -DMYDVORLIN_SANITIZE=ON \
        -DMYDVORLIN_FUZZ=ON -DMYDVORLIN_TESTS=OFF -DMYDVORLIN_BENCH=OFF -DMYDVORLIN_WERROR=OFF
    rm -rf "$fuzz_dir/corpus" && cp -r "$REPO_ROOT/fuzz/corpus" "$fuzz_dir/corpus"
    "$fuzz_dir/fuzz/fuzz_dbf" -max_total_time="${FUZZ_SECONDS:-60}" -rss_limit_mb=4096 \
        -artifact_prefix="$fuzz_dir/" "$fuzz_dir/corpus"
    rm -rf "$fuzz_dir/corpus_rtf" && cp -r "$REPO_ROOT/fuzz/corpus_rtf" "$fuzz_dir/corpus_rtf"
    "$fuzz_dir/fuzz/fuzz_rtf" -max_total_time="${FUZZ_SECONDS:-60}" -rss_limit_mb=4096 \
        -artifact_prefix="$fuzz_dir/" "$fuzz_dir/corpus_rtf"
    rm -rf "$fuzz_dir/corpus_pcx" && cp -r "$REPO_ROOT/fuzz/corpus_pcx" "$fuzz_dir/corpus_pcx"
    "$fuzz_dir/fuzz/fuzz_pcx" -max_total_time="${FUZZ_SECONDS:-60}" -rss_limit_mb=4096 \
        -artifact_prefix="$fuzz_dir/" "$fuzz_dir/corpus_pcx"
    rm -rf "$fuzz_dir/corpus_oscar" && cp -r "$REPO_ROOT/fuzz/corpus_oscar" "$fuzz_dir/corpus_oscar"
    "$fuzz_dir/fuzz/fuzz_oscar" -max_total_time="${FUZZ_SECONDS:-60}" -rss_limit_mb=4096 \
        -artifact_prefix="$fuzz_dir/" "$fuzz_dir/corpus_oscar"
    rm -rf "$fuzz_dir/corpus_tiff" && cp -r "$REPO_ROOT/fuzz/corpus_tiff" "$fuzz_dir/corpus_tiff"
    "$fuzz_dir/fuzz/fuzz_tiff" -max_total_time="${FUZZ_SECONDS:-60}" -rss_limit_mb=4096 \
        -artifact_prefix="$fuzz_dir/" "$fuzz_dir/corpus_tiff"
fi
