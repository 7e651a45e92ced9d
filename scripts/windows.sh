#!/usr/bin/env bash
# Makes Quillon's Windows release on Debian 12, cross-compiled with MinGW-w64:
#
#   dist/quillon-VERSION-windows-x64.zip   the program to unpack and run
#   dist/quillon-VERSION-setup.exe         the installer
#
# Stages:
#   packages  the Debian packages the build needs (apt-get; sudo when not root)
#   OpenSSL   OpenSSL's libraries (static) built for x86_64-w64-mingw32 from
#             Debian's own source package, into a folder under
#             ~/.cache/quillon named after everything that went into it;
#             later runs reuse it until a version or a flag changes
#   prefix    libpng, wxWidgets (static, MSW) and GoogleTest, built the same
#             way into a folder of their own
#   program   quillon.exe and quillon-cli.exe, with cmake/mingw-w64-x86_64.cmake,
#             in build-windows/
#   package   the zip and the installer (packaging/windows/), in dist/
#
# Usage: scripts/windows.sh [OPTION]...
#   --prefix-only     only the first three stages; prints the prefix's path
#   --openssl-only    only the first two stages; prints OpenSSL's folder
#   --packages-only   only the first stage
#   --with-tests      builds the tests with the program (then: ctest in the
#                     build folder runs them under Wine)
#   --jobs N          compile jobs (default: 2)
#   --build-dir DIR   where the program is built (default: build-windows)
#   --out DIR         where the zip and the installer go (default: dist)
#   --keep-work       keep the work folders (sources, logs) of the cache
#                     folders built, after a successful build
# Progress goes to stderr; with --prefix-only or --openssl-only stdout gets
# the folder's path alone, for other scripts to use.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

prefix_only=no
openssl_only=no
packages_only=no
with_tests=OFF
keep_work=no
jobs=2
build_dir=$here/build-windows
out_dir=$here/dist
while [ $# -gt 0 ]; do
    case $1 in
        --prefix-only) prefix_only=yes ;;
        --openssl-only) openssl_only=yes ;;
        --packages-only) packages_only=yes ;;
        --with-tests) with_tests=ON ;;
        --keep-work) keep_work=yes ;;
        --jobs) jobs=${2:?--jobs needs a number}; shift ;;
        --build-dir) build_dir=${2:?--build-dir needs a folder}; shift ;;
        --out) out_dir=${2:?--out needs a folder}; shift ;;
        -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "windows.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
case $jobs in '' | *[!0-9]*) echo "windows.sh: --jobs needs a number" >&2; exit 2 ;; esac
mkdir -p "$build_dir" "$out_dir"
build_dir=$(cd "$build_dir" && pwd)
out_dir=$(cd "$out_dir" && pwd)

triple=x86_64-w64-mingw32
toolchain=$here/cmake/mingw-w64-x86_64.cmake
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quillon

say() { printf '== %s\n' "$*" >&2; }
fail() { printf 'windows.sh: %s\n' "$*" >&2; exit 1; }
started=$(date +%s)
elapsed() { echo "$(($(date +%s) - started)) s"; }

# Runs a build step with its output in a log file; on failure shows the
# log's end and where the whole log is.
logged() {
    local log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        fail "failed: $* (whole log: $log)"
    fi
}

# ---------------------------------------------------------------- packages
stage_packages() {
    say "packages"
    "$here/scripts/ensure-packages.sh" \
        g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev \
        libz-mingw-w64-dev libgtest-dev cmake make perl dpkg-dev xz-utils nsis zip >&2
    command -v $triple-g++-posix >/dev/null || fail "$triple-g++-posix is missing after installing"
}

# ----------------------------------------------------------------- sources
# A private apt setup that knows Debian 12's source packages; the system's
# own sources and lists stay untouched.
apt_dir=$cache/apt
apt_private=(
    -o Dir::Etc::SourceList=/dev/null
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
)
# As root apt would hand downloads to its own user, who cannot write here.
[ "$(id -u)" -ne 0 ] || apt_private+=(-o APT::Sandbox::User=root)

refresh_source_lists() {
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    cat >"$apt_dir/sources.list.d/debian-src.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    if ! apt-get "${apt_private[@]}" -q update >"$apt_dir/update.log" 2>&1; then
        ls "$apt_dir"/lists/*Sources* >/dev/null 2>&1 ||
            { cat "$apt_dir/update.log" >&2; fail "cannot read Debian's source package lists"; }
        say "could not refresh the source package lists; using the ones from $(date -r "$apt_dir/lists" +%F)"
    fi
}

# Prints the folder holding the newest version of a source package that can
# be downloaded (the lists may name a security update the archive no longer
# serves). Downloads are kept, so a second run fetches nothing.
fetch_source() {
    local package=$1 version folder partial
    for version in $(apt-cache "${apt_private[@]}" showsrc --only-source "$package" |
        sed -n 's/^Version: //p' | sort -Vru); do
        folder=$cache/sources/${package}_$version
        if [ ! -d "$folder" ]; then
            partial=$(mktemp -d "$cache/sources/.partial.XXXXXX")
            if (cd "$partial" && apt-get "${apt_private[@]}" -q source --download-only "$package=$version") \
                >"$partial.log" 2>&1; then
                mv "$partial" "$folder"
            else
                say "$package $version could not be downloaded; trying an older version"
                rm -rf "$partial"
            fi
            rm -f "$partial.log"
        fi
        if [ -d "$folder" ]; then
            echo "$folder"
            return 0
        fi
    done
    fail "no version of the source package $package could be downloaded"
}

# The version part of a folder made by fetch_source.
source_version() { basename "$1" | sed 's/^[^_]*_//'; }

# --------------------------------------------------------------- the prefix
# wxWidgets with what Quillon and its tests use and nothing else: every
# optional feature off, then the ones needed back on. Fewer features make a
# smaller program, and the toolkit's build is most of a fresh run's time.
wx_flags=(
    --with-msw --disable-shared --without-subdirs --disable-tests
    --with-libpng=sys --with-zlib=sys --with-regex=builtin
    --without-libjpeg --without-libtiff --without-expat --without-liblzma
    --without-libcurl --without-opengl --without-nanosvg
    --disable-all-features
    # Non-GUI: files, streams, time, sockets, threads, the log, regular
    # expressions (the tests), loading system DLL functions on demand, the
    # registry (the toolkit reads the first day of the week there).
    --enable-unicode --enable-exceptions --enable-threads --enable-log
    --enable-datetime --enable-file --enable-ffile --enable-textbuf
    --enable-textfile --enable-streams --enable-longlong --enable-stopwatch
    --enable-timer --enable-sockets --enable-ipv6 --enable-cmdline
    # The console program's event loop: sockets and timers without a window.
    --enable-baseevtloop
    --enable-dynlib --enable-dynamicloader --enable-stdpaths --enable-sysoptions
    --enable-regkey
    --enable-intl --enable-fontmap --enable-printfposparam --enable-autoidman
    --enable-variant --enable-any
    # Images: PNG resources, the .ico, bitmaps with alpha in menus.
    --enable-image --enable-ico_cur --enable-xpm --enable-palette --enable-wxdib
    # The window and its controls, drawn in the system's visual style.
    --enable-uxtheme --enable-ownerdrawn --enable-dccache --enable-display
    --enable-mousewheel --enable-validators --enable-accel --enable-imaglist
    --enable-tooltips --enable-menus --enable-menubar --enable-statusbar
    --enable-button --enable-togglebtn --enable-radiobtn --enable-choice
    --enable-textctrl --enable-statbox --enable-stattext
    # The dialogs: message boxes, file dialogs (the Vista-style one needs
    # OLE, which needs data objects; the toolkit's file dialog code does not
    # compile without check boxes and tree controls), the about box with
    # its link, licence pane and icon, the log window.
    --enable-msgdlg --enable-filedlg --enable-ole --enable-dataobj
    --enable-checkbox --enable-treectrl
    --enable-aboutdlg --enable-hyperlink --enable-collpane --enable-statbmp
    --enable-statline --enable-scrollbar --enable-loggui --enable-logwin
    # The dialog that lists several log messages at once (with its list
    # control): without it the toolkit 3.2.2 reads past an emptied array
    # and crashes when two messages wait for it, as at a start without
    # Quillon.ico in the working directory.
    --enable-logdialog --enable-listctrl
    # Native controls carry their own names for screen readers; the
    # toolkit's accessibility layer is for controls it draws itself.
    --disable-accessibility
    # One precompiled header per library instead of the same headers parsed
    # for every source file: the largest saving in build time.
    --enable-pch
)

build_libpng() {
    local source=$1 stage=$2 final=$3 work=$4
    logged "$work/libpng.log" cmake -S "$source" -B "$work/libpng-build" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$final" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
    logged "$work/libpng-make.log" nice cmake --build "$work/libpng-build" -j "$jobs"
    logged "$work/libpng-install.log" env DESTDIR="$stage" cmake --install "$work/libpng-build"
}

build_wx() {
    local source=$1 stage=$2 final=$3 work=$4
    mkdir -p "$work/wx-build"
    # The libpng just built is found in the staging copy of the prefix.
    (cd "$work/wx-build" && logged "$work/wx-configure.log" "$source/configure" \
        --host=$triple --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
        --prefix="$final" CC=$triple-gcc-posix CXX=$triple-g++-posix \
        CPPFLAGS="-I$stage$final/include" LDFLAGS="-L$stage$final/lib" \
        "${wx_flags[@]}")
    logged "$work/wx-make.log" nice make -C "$work/wx-build" -j "$jobs"
    logged "$work/wx-install.log" make -C "$work/wx-build" install DESTDIR="$stage"
    # The installed wx-config is a link into lib/wx/config; make it relative
    # so it still points there once the prefix is moved into place.
    ln -sfn "../lib/wx/config/$triple-msw-unicode-static-3.2" "$stage$final/bin/wx-config"
}

build_gtest() {
    local source=$1 stage=$2 final=$3 work=$4
    logged "$work/gtest.log" cmake -S "$source" -B "$work/gtest-build" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$final" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
    logged "$work/gtest-make.log" nice cmake --build "$work/gtest-build" -j "$jobs"
    logged "$work/gtest-install.log" env DESTDIR="$stage" cmake --install "$work/gtest-build"
}

package_version() { dpkg-query -W -f='${Version}' "$1"; }

# Processor time (user and system, in seconds) that this script and the
# children it has waited for have used so far, into $processor. It does not
# depend, as the wall time does, on what else the machine is doing. (times
# must run in this shell: in $(...) it would count the subshell's.)
processor_time() {
    times >"$cache/.times.$$"
    processor=$(awk '{ for (i = 1; i <= NF; i++) { split($i, t, /m|s/); sum += t[1] * 60 + t[2] } }
        END { printf "%.0f", sum }' "$cache/.times.$$")
    rm -f "$cache/.times.$$"
}

# Makes a folder of the cache once: $cache/NAME-KEY, where KEY is a hash of
# INPUTS, everything that went into the folder (the packages' versions, the
# compilers, the flags and the build steps themselves). Any change gives
# another folder, so a stale one is never used, and each folder depends only
# on its own inputs. BUILD (a function) is called as BUILD WORK STAGE FOLDER
# and installs into $STAGE$FOLDER. Sets $made to the folder.
cached_folder() {
    local label=$1 name=$2 inputs=$3 build=$4
    local key
    key=$(printf '%s\n' "$inputs" | sha256sum | cut -c1-16)
    made=$cache/$name-$key

    # One build of a folder at a time; a second run waits and then finds it.
    local lock
    exec {lock}>"$cache/.$name-$key.lock"
    flock "$lock"
    if [ -d "$made" ]; then
        say "$label: $made (made before, reused)"
        touch "$made/BUILT-FROM.txt"
        exec {lock}>&-
        return 0
    fi

    # Work folders of runs that were stopped halfway.
    find "$cache" -maxdepth 1 -name '.work-*' -mmin +1440 -exec rm -rf {} + 2>/dev/null || true
    local work stage start cpu_start
    work=$(mktemp -d "$cache/.work-$key.XXXXXX")
    stage=$work/stage
    say "$label: building into $made (work folder $work)"
    start=$(date +%s)
    processor_time
    cpu_start=$processor

    "$build" "$work" "$stage" "$made"

    printf '%s\n' "$inputs" >"$stage$made/BUILT-FROM.txt"
    # Moved into place only now, whole: a folder of the cache is always
    # complete.
    mv "$stage$made" "$made"
    exec {lock}>&-
    if [ "$keep_work" = yes ]; then
        say "$label: work folder kept: $work"
    else
        rm -rf "$work"
    fi
    processor_time
    say "$label: done, $(du -sh "$made" | cut -f1) in $made"
    say "$label: took $(($(date +%s) - start)) s, processor time $((processor - cpu_start)) s"

    # Folders nobody has used for a month (their BUILT-FROM.txt is touched
    # at each use) are from old versions.
    find "$cache" -maxdepth 2 -path "$cache/$name-*/BUILT-FROM.txt" -mtime +30 |
        while read -r old; do
            say "removing unused folder $(dirname "$old")"
            rm -rf "$(dirname "$old")"
        done
}

# The prefix's build, from the sources fetched in stage_prefix.
build_prefix() {
    local work=$1 stage=$2 final=$3
    local step_start
    step_start=$(date +%s)
    say "prefix: libpng $(source_version "$png_source")"
    (cd "$work" && dpkg-source -q -x "$png_source"/*.dsc libpng) >"$work/unpack.log" 2>&1 ||
        { cat "$work/unpack.log" >&2; fail "cannot unpack $png_source"; }
    build_libpng "$work/libpng" "$stage" "$final" "$work"
    say "prefix: libpng took $(($(date +%s) - step_start)) s"

    step_start=$(date +%s)
    say "prefix: wxWidgets $(source_version "$wx_source") (the long part)"
    (cd "$work" && dpkg-source -q -x "$wx_source"/*.dsc wx) >"$work/unpack.log" 2>&1 ||
        { cat "$work/unpack.log" >&2; fail "cannot unpack $wx_source"; }
    build_wx "$work/wx" "$stage" "$final" "$work"
    say "prefix: wxWidgets took $(($(date +%s) - step_start)) s"

    step_start=$(date +%s)
    say "prefix: GoogleTest $(package_version libgtest-dev)"
    build_gtest /usr/src/googletest "$stage" "$final" "$work"
    say "prefix: GoogleTest took $(($(date +%s) - step_start)) s"
}

stage_prefix() {
    say "prefix: sources"
    wx_source=$(fetch_source wxwidgets3.2)
    png_source=$(fetch_source libpng1.6)

    local inputs
    inputs=$(
        echo "wxwidgets3.2 $(source_version "$wx_source")"
        echo "libpng1.6 $(source_version "$png_source")"
        echo "googletest (libgtest-dev) $(package_version libgtest-dev)"
        for package in g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix-runtime \
            binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev; do
            echo "$package $(package_version "$package")"
        done
        $triple-g++-posix --version | head -n 1
        echo "toolchain file $(sha256sum <"$toolchain" | cut -c1-16)"
        echo "wxWidgets configure: ${wx_flags[*]}"
        declare -f build_libpng build_wx build_gtest
    )
    cached_folder prefix mingw "$inputs" build_prefix
    prefix=$made
}

# ---------------------------------------------------------------- OpenSSL
# OpenSSL's two libraries and their headers, static, in a cache folder of
# their own: a new OpenSSL does not rebuild the toolkit, nor the reverse.
# Only the libraries are built, complete (TLS 1.2 and 1.3, EC, RSA, SHA-2,
# X.509, the same API as Debian's libssl-dev): not the openssl program, the
# tests or the manuals. Left out: the legacy provider (old ciphers, as a
# module that a static program could not load anyway) and the engine for
# the Windows certificate store.
openssl_flags=(
    mingw64 no-shared no-module no-legacy no-capieng no-tests
    # lib, not the lib64 OpenSSL picks for 64-bit targets, where CMake's
    # FindOpenSSL looks.
    --libdir=lib
)

build_openssl() {
    local work=$1 stage=$2 final=$3
    (cd "$work" && dpkg-source -q -x "$openssl_source"/*.dsc openssl) >"$work/unpack.log" 2>&1 ||
        { cat "$work/unpack.log" >&2; fail "cannot unpack $openssl_source"; }
    (cd "$work/openssl" && logged "$work/openssl-configure.log" perl Configure "${openssl_flags[@]}" \
        --prefix="$final" CC=$triple-gcc-posix AR=$triple-ar RANLIB=$triple-ranlib RC=$triple-windres)
    logged "$work/openssl-make.log" nice make -C "$work/openssl" -j "$jobs" build_libs
    logged "$work/openssl-install.log" make -C "$work/openssl" install_dev DESTDIR="$stage"
}

stage_openssl() {
    say "OpenSSL: sources"
    openssl_source=$(fetch_source openssl)
    local inputs
    inputs=$(
        echo "openssl $(source_version "$openssl_source")"
        for package in gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev; do
            echo "$package $(package_version "$package")"
        done
        $triple-gcc-posix --version | head -n 1
        perl -e 'print "perl $^V\n"'
        echo "OpenSSL Configure: ${openssl_flags[*]}"
        declare -f build_openssl
    )
    cached_folder OpenSSL openssl "$inputs" build_openssl
    openssl_prefix=$made
}

# ----------------------------------------------------------------- program
stage_program() {
    say "program: $build_dir (tests: $with_tests)"
    logged "$build_dir/configure.log" cmake -S "$here" -B "$build_dir" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUILLON_MINGW_PREFIX="$prefix" \
        -DOPENSSL_ROOT_DIR="$openssl_prefix" \
        -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=$with_tests -DQUILLON_BUILD_BENCH=OFF
    local target=(--target quillon quillon-cli)
    [ "$with_tests" = OFF ] || target=()
    logged "$build_dir/build.log" nice cmake --build "$build_dir" -j "$jobs" "${target[@]}"
}

# ----------------------------------------------------------------- package
stage_package() {
    local version name folder
    # The project's version, as CMake configured it.
    version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
    [ -n "$version" ] || fail "no version in $build_dir/CPackConfig.cmake"
    name=quillon-$version-windows-x64
    say "package: $name"

    folder=$build_dir/package/$name
    rm -rf "$build_dir/package"
    mkdir -p "$folder"
    $triple-strip -o "$folder/quillon.exe" "$build_dir/quillon.exe"
    $triple-strip -o "$folder/quillon-cli.exe" "$build_dir/quillon-cli.exe"
    cp "$here/resources/Quillon.ico" "$folder/"
    cp "$here/README.md" "$folder/README.md"
    # Windows opens a file by its extension.
    cp "$here/LICENSE" "$folder/LICENSE.txt"

    rm -f "$out_dir/$name.zip"
    (cd "$build_dir/package" && zip -q -X -r "$out_dir/$name.zip" "$name")

    # The Start menu's launcher first; the installer carries it.
    logged "$build_dir/launcher.log" makensis -V2 -NOCD \
        -DVERSION="$version" -DICON="$folder/Quillon.ico" \
        -DOUTFILE="$build_dir/package/quillon-launcher.exe" \
        "$here/packaging/windows/launcher.nsi"
    logged "$build_dir/installer.log" makensis -V2 -NOCD \
        -DVERSION="$version" -DFILES="$folder" \
        -DLAUNCHER="$build_dir/package/quillon-launcher.exe" \
        -DOUTFILE="$out_dir/quillon-$version-setup.exe" \
        "$here/packaging/windows/installer.nsi"

    say "done in $(elapsed):"
    ls -l "$out_dir/$name.zip" "$out_dir/quillon-$version-setup.exe" >&2
}

stage_packages
[ "$packages_only" = no ] || exit 0
mkdir -p "$cache/sources"
refresh_source_lists
stage_openssl
if [ "$openssl_only" = yes ]; then
    say "OpenSSL ready in $(elapsed)"
    echo "$openssl_prefix"
    exit 0
fi
stage_prefix
if [ "$prefix_only" = yes ]; then
    say "prefix ready in $(elapsed)"
    echo "$prefix"
    exit 0
fi
stage_program
stage_package
