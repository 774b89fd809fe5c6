# The recipes of the Windows dependency prefix, sourced by scripts/build-windows.sh.
#
# This file's own hash is part of the prefix's cache key: editing a recipe builds the prefix
# anew, while editing the driver's other stages does not.
#
# Each build_<package> function gets the unpacked Debian source tree as $1 and may use:
#   prefix  the prefix being built (a temporary name until every recipe is done)
#   work    a scratch folder, removed afterwards
#   jobs    how many compile jobs to run at once
#   triple, toolchain  mingw-w64's target and the CMake toolchain file for it

# Source packages, in build order: a library comes after the ones it links.
windows_deps_sources=(icu openssl curl lame taglib ffmpeg)
# Header-only libraries as source:binary: the headers come from the binary package (architecture
# "all", so the same for Windows), of the version the source package has.
windows_deps_headers=(asio:libasio-dev nlohmann-json3:nlohmann-json3-dev)

# Debian builds some flavours by patching a copy of the tree; takes such patches back out.
take_back_debian_patches() {
  local tree=$1
  shift
  local patch
  for patch in "$@"; do
    patch -d "$tree" -p1 -R --quiet <"$tree/debian/patches/$patch"
  done
}

build_icu() {
  local source=$1/source
  # Cross-building runs ICU's own tools on this machine (to package the data): a native build
  # gives them.
  mkdir "$work/icu-native" "$work/icu-windows"
  (cd "$work/icu-native" &&
    "$source/configure" --disable-tests --disable-samples --disable-extras --disable-icuio \
      --disable-layoutex &&
    make -j"$jobs")
  (cd "$work/icu-windows" &&
    "$source/configure" --host="$triple" --with-cross-build="$work/icu-native" \
      --prefix="$prefix" --enable-shared --disable-static --disable-tests --disable-samples \
      --disable-extras --disable-icuio --disable-layoutex --disable-tools \
      CC="$triple-gcc-posix" CXX="$triple-g++-posix" &&
    make -j"$jobs" &&
    make install)
}

build_openssl() {
  # Only the libraries: the app links libcrypto (curl has Schannel), never runs openssl.exe.
  # OpenSSL 3.0 has no "no-apps" option: build_libs and install_dev leave the programs out.
  (cd "$1" &&
    ./Configure mingw64 shared no-tests --cross-compile-prefix="$triple-" \
      CC=gcc-posix CXX=g++-posix --prefix="$prefix" --libdir=lib &&
    make -j"$jobs" build_libs &&
    make install_dev)
}

build_curl() {
  # The GnuTLS and NSS flavours rename the library; the remaining patches change the build
  # files, which buildconf regenerates as Debian's own build does.
  take_back_debian_patches "$1" 99_nss.patch 90_gnutls.patch
  # TLS through Windows' own Schannel and its certificate store: no OpenSSL in curl.
  (cd "$1" &&
    autoreconf -fi &&
    ./configure --host="$triple" --prefix="$prefix" --enable-shared --disable-static \
      --with-schannel --without-openssl --without-zlib --without-brotli --without-zstd \
      --without-libpsl --without-libidn2 --without-nghttp2 --without-libssh2 --disable-ldap \
      --disable-manual CC="$triple-gcc-posix" &&
    make -j"$jobs" &&
    make install)
}

build_lame() {
  # The export list names lame_init_old, which the library does not define: linking a DLL
  # (unlike a Linux shared object) fails on it.
  sed -i '/^lame_init_old$/d' "$1/include/libmp3lame.sym"
  (cd "$1" &&
    autoreconf -fi &&
    ./configure --host="$triple" --prefix="$prefix" --enable-shared --disable-static \
      --disable-frontend CC="$triple-gcc-posix" &&
    make -j"$jobs" &&
    make install)
}

build_taglib() {
  # Debian swaps the bundled UTF-8 library for the system's, which a cross build cannot use.
  take_back_debian_patches "$1" 0001-Use-system-libutf8cpp-library.patch
  cmake -S "$1" -B "$work/taglib" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTAVIX_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=ON -DBUILD_BINDINGS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    -DWITH_ZLIB=OFF
  cmake --build "$work/taglib" --parallel "$jobs"
  cmake --install "$work/taglib"
}

build_ffmpeg() {
  # Only what the app reads: the containers the decoder allows and the codecs inside them.
  # FFmpeg's own opus decoder resamples through libswresample, so that one stays in.
  local demuxers=wav,aiff,ogg,flac,mov,matroska,aac,mp3
  local decoders=mp3,mp3float,aac,flac,vorbis,opus,alac
  decoders+=,pcm_u8,pcm_s8,pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,pcm_s32be
  decoders+=,pcm_f32le,pcm_f32be,pcm_f64le,pcm_f64be,pcm_alaw,pcm_mulaw
  local parsers=mpegaudio,aac,flac,vorbis,opus
  (cd "$1" &&
    ./configure --prefix="$prefix" --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
      --cross-prefix="$triple-" --cc="$triple-gcc-posix" --cxx="$triple-g++-posix" \
      --pkg-config=false --enable-shared --disable-static --disable-autodetect \
      --disable-everything --disable-programs --disable-doc --disable-network \
      --disable-avdevice --disable-avfilter --disable-swscale \
      --disable-postproc --enable-demuxer="$demuxers" --enable-decoder="$decoders" \
      --enable-parser="$parsers" --enable-protocol=file &&
    make -j"$jobs" &&
    make install)
}
