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

# Source packages. None links another, so the driver runs two recipes at a time, in this order:
# those that spend long configuring on one core (curl, FFmpeg) start beside ones that compile.
windows_deps_sources=(curl icu ffmpeg openssl lame taglib)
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
  local source=$1/source build=$work/icu
  # The app uses only libicuuc (case mapping, character types and properties), whose tables are
  # compiled into the library itself, so only stubdata and common are built: no data library,
  # and none of ICU's tools, which a cross build would otherwise take from a native ICU build.
  # configure still wants a native build's folder: it is pointed at its own, whose tool
  # settings (config/icucross.*) stay empty as no tool runs.
  mkdir -p "$build/config" "$build/lib" "$build/bin"
  touch "$build/config/icucross.mk" "$build/config/icucross.inc"
  (cd "$build" &&
    "$source/configure" --host="$triple" --with-cross-build="$build" --prefix="$prefix" \
      --enable-shared --disable-static --disable-tests --disable-samples --disable-extras \
      --disable-icuio --disable-layoutex --disable-tools \
      CC="$triple-gcc-posix" CXX="$triple-g++-posix" &&
    make -j"$jobs" -C stubdata &&
    make -j"$jobs" -C common &&
    make -C stubdata install &&
    make -C common install &&
    make install-pkgconfig ALL_PKGCONFIG_FILES=config/icu-uc.pc)
}

build_openssl() {
  # Only libcrypto: the app hashes (SHA-256 through EVP) and draws random bytes (RAND_bytes, whose
  # default generator is AES-CTR), and curl has Schannel. The algorithms and parts nothing here
  # calls are left out, and so are libssl and the static libraries, which OpenSSL compiles from
  # a second copy of every object; installed by hand, as install_dev would build them all.
  local unused=(no-legacy no-engine no-module no-deprecated no-async no-sock no-ssl no-tls no-dtls
    no-psk no-srp no-srtp no-nextprotoneg no-ct no-ocsp no-cms no-cmp no-ts no-rfc3779 no-comp
    no-ui-console no-multiblock no-aria no-bf no-blake2 no-camellia no-cast no-chacha no-poly1305
    no-cmac no-siv no-ocb no-des no-idea no-rc2 no-rc4 no-seed no-sm2 no-sm3 no-sm4 no-md4 no-mdc2
    no-rmd160 no-whirlpool no-siphash no-scrypt no-dh no-dsa no-ec)
  (cd "$1" &&
    ./Configure mingw64 shared no-tests "${unused[@]}" --cross-compile-prefix="$triple-" \
      CC=gcc-posix CXX=g++-posix --prefix="$prefix" --libdir=lib &&
    make -j"$jobs" build_generated &&
    make -j"$jobs" libcrypto.dll.a &&
    mkdir -p "$prefix/include/openssl" "$prefix/lib" "$prefix/bin" &&
    cp include/openssl/*.h "$prefix/include/openssl/" &&
    cp libcrypto.dll.a "$prefix/lib/" &&
    cp libcrypto-3-x64.dll "$prefix/bin/")
}

build_curl() {
  # The GnuTLS and NSS flavours rename the library. The other patches change only the sources,
  # or configure.ac and Makefile.am for what this build leaves out (LDAP, GSSAPI, zsh), so
  # curl's own CMake build takes the tree as it is, without regenerating anything.
  take_back_debian_patches "$1" 99_nss.patch 90_gnutls.patch
  # TLS through Windows' own Schannel and its certificate store: no OpenSSL in curl, and no CA
  # file or folder of the build machine's named in it. The app speaks http and https only.
  # PICKY_COMPILER only adds warnings, each flag found by a configure check of its own.
  cmake -S "$1" -B "$work/curl" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTAVIX_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DHTTP_ONLY=ON -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_USE_LIBPSL=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
    -DPICKY_COMPILER=OFF
  cmake --build "$work/curl" --parallel "$jobs"
  cmake --install "$work/curl"
}

build_lame() {
  # The export list names lame_init_old, which the library does not define: linking a DLL
  # (unlike a Linux shared object) fails on it.
  sed -i '/^lame_init_old$/d' "$1/include/libmp3lame.sym"
  # Debian's two patches to the build files (-msse, which x86-64 has anyway, and a pkg-config
  # file the app does not read) come back out, so the shipped configure fits the tree and
  # nothing is regenerated.
  take_back_debian_patches "$1" pkg-config.patch msse.patch
  (cd "$1" &&
    ./configure --host="$triple" --prefix="$prefix" --enable-shared --disable-static \
      --disable-frontend CC="$triple-gcc-posix" &&
    make -j"$jobs" &&
    make install)
}

build_taglib() {
  # Debian swaps the bundled UTF-8 library for the system's, which a cross build cannot use.
  take_back_debian_patches "$1" 0001-Use-system-libutf8cpp-library.patch
  # -O2 as Debian builds it, not CMake's -O3, which takes longer to compile.
  cmake -S "$1" -B "$work/taglib" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTAVIX_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DBUILD_SHARED_LIBS=ON -DBUILD_BINDINGS=OFF \
    -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_ZLIB=OFF
  cmake --build "$work/taglib" --parallel "$jobs"
  cmake --install "$work/taglib"
}

build_ffmpeg() {
  # Only what the app reads: the containers the decoder allows and the codecs inside them.
  # FFmpeg's own opus decoder resamples through libswresample, so that one stays in. No
  # debugging information (-g), which only made the compile slower and the DLLs bigger.
  local demuxers=wav,aiff,ogg,flac,mov,matroska,aac,mp3
  # Every PCM and ADPCM flavour (configure's patterns), as Linux's FFmpeg has them: a WAVE, AIFF
  # or MOV file may hold any of them (Microsoft's and IMA's ADPCM, A-law, 24-bit...).
  local decoders='mp3,mp3float,aac,flac,vorbis,opus,alac,pcm_*,adpcm_*'
  local parsers=mpegaudio,aac,flac,vorbis,opus
  (cd "$1" &&
    ./configure --prefix="$prefix" --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
      --cross-prefix="$triple-" --cc="$triple-gcc-posix" --cxx="$triple-g++-posix" \
      --pkg-config=false --enable-shared --disable-static --disable-autodetect \
      --disable-everything --disable-programs --disable-doc --disable-network \
      --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc --disable-debug \
      --enable-demuxer="$demuxers" --enable-decoder="$decoders" --enable-parser="$parsers" \
      --enable-protocol=file &&
    make -j"$jobs" &&
    make install)
}
