# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by run.sh and test.sh: installs the Debian packages the build needs and configures it.

# Packages needed to build and run the program.
BUILD_PACKAGES=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    libgcrypt20-dev libjpeg62-turbo-dev libcanberra-dev sound-theme-freedesktop
    libespeak-ng-dev espeak-ng-data espeak-ng libgpiod-dev
    breeze-icon-theme fonts-dejavu-core qt6-translations-l10n libstemmer-dev
    liblinphone-dev libspandsp-dev libsndfile1-dev libtiff-dev libsane-dev libsane1
    libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-alsa
    gstreamer1.0-pulseaudio libgmime-3.0-dev libmosquitto-dev libical-dev
)
# Packages the tests and benchmarks need on top.
TEST_PACKAGES=(
    libbenchmark-dev
    python3 python3-dbf python3-dbfread poppler-utils pandoc unrtf dbus-daemon
    baresip-core sip-tester libtiff-tools dovecot-pop3d postfix openssl
    icecast2 tinyproxy gstreamer1.0-tools mosquitto mosquitto-clients python3-icalendar
    clang libclang-rt-14-dev
    desktop-file-utils appstream dpkg-dev
)
# Packages scripts/package.sh needs on top of the build's: dpkg-shlibdeps, which finds the
# Debian package's dependencies from the libraries the program links.
PACKAGE_PACKAGES=(
    dpkg-dev
)

# Installs whichever of the given packages are missing; does nothing when all are there.
install_missing_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# configure_and_build BUILD_DIR [extra cmake arguments...]
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$REPO_ROOT" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}
