#!/usr/bin/env bash
# Installs every Debian package that building, running, testing and benchmarking Tamrix needs.
# Packages already installed are left alone; as root the missing ones are installed with apt-get,
# otherwise the command to run is printed and the script fails.
set -euo pipefail

packages=(
    # build
    cmake g++ make pkg-config clang
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # the fuzzers: clang's libFuzzer and sanitizer runtimes
    libclang-rt-14-dev
    # the program: Qt 6 widgets and SVG pictures
    qt6-base-dev qt6-svg-dev libqt6svg6 libgl-dev fonts-liberation
    # sound: PortAudio for real devices, a private PulseAudio server for the sound tests (flock
    # from util-linux lets its starts take turns)
    portaudio19-dev pulseaudio pulseaudio-utils libasound2-plugins util-linux
    # sound files: libsndfile for the file types, libsoxr for rate conversion
    libsndfile1-dev libsoxr-dev
    # ALSA and JACK headers: the program silences their own messages
    libasound2-dev libjack-jackd2-dev
    # a private JACK server (dummy driver) for the jack tests
    jackd2
    # PipeWire: the native backend's headers, and a private server with its session manager,
    # its PulseAudio and JACK faces for the pipewire tests (none of these removes PulseAudio)
    libpipewire-0.3-dev pipewire pipewire-bin pipewire-pulse wireplumber pipewire-jack
    # the smoke test's display and the benchmark comparisons
    xvfb xauth sox
    # the accessibility test: a private D-Bus session, the AT-SPI registry and its Python client
    dbus-daemon at-spi2-core python3-pyatspi
    # the engine_layers test and the fuzzers' seed makers
    python3
    # the install check: validators for the desktop entry and the AppStream metainfo
    desktop-file-utils appstream shared-mime-info
)

# ALSA's pipewire plugin for the pipewire tests' ALSA path. Its Debian package (pipewire-alsa)
# conflicts with pulseaudio, which the sound tests need, so it is fetched and unpacked into a
# folder of the source tree that only scripts/pipewire-fixture.sh points ALSA at; nothing is
# installed from it.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
alsa_plugin_dir=$here/../.deps/pipewire-alsa
unpack_pipewire_alsa() {
    [ -f "$alsa_plugin_dir/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pipewire.so" ] \
        && return 0
    local work
    work=$(mktemp -d)
    # apt's download user must be able to write where the package lands.
    chmod 755 "$work"
    (cd "$work" && apt-get download -qq pipewire-alsa 2>/dev/null) || {
        rm -rf "$work"
        echo "Could not fetch pipewire-alsa; the pipewire tests' ALSA path will fail." >&2
        return 0
    }
    mkdir -p "$alsa_plugin_dir"
    dpkg-deb -x "$work"/pipewire-alsa_*.deb "$alsa_plugin_dir"
    rm -rf "$work"
}

missing=()
for p in "${packages[@]}"; do
    if ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    unpack_pipewire_alsa
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to raise realtime limits; the tests' server runs without them.
echo "jackd2 jackd/tweak_rt_limits boolean false" | debconf-set-selections
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
unpack_pipewire_alsa
