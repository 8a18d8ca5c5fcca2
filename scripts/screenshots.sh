#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds, then saves a PNG of every sub-page of the main window (offscreen) into
# build/screenshots/, so that anyone can look at the program without a display. An argument
# names a skin to take the pictures under, or "all" for the plain look and every shipped skin
# (each skin into build/screenshots/SKIN/).
set -euo pipefail
REPO_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$REPO_ROOT/scripts/common.sh"

install_missing_packages "${BUILD_PACKAGES[@]}"
configure_and_build "$REPO_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
QT_QPA_PLATFORM=offscreen "$REPO_ROOT/build/bin/screenshots" "$REPO_ROOT/data" "$REPO_ROOT/build/screenshots" ${1:+"$1"}
