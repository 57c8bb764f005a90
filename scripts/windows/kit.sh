#!/usr/bin/env bash
# Builds the Windows kit: Qt (base, websockets, imageformats, shadertools, multimedia) and QCoro for
# mingw-w64, from Debian's own source packages, into a cache folder outside the clone. The folder's name
# is a key made of the source versions and this script's (and the toolchain file's) hash, so a kit is
# reused as long as neither changes. Prints the kit's path as its last line.
#
#   KELMOR_WINDOWS_KIT_CACHE  where kits live (default /var/cache/kelmor-windows-kit)
#   KELMOR_WINDOWS_KIT_JOBS   parallel jobs (default 2)
#   KELMOR_WINDOWS_KIT_WORK   where sources unpack and build (default /var/tmp/kelmor-windows-kit-work)
#   --check                   print the kit's path if it is built, else exit 1 (builds nothing)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

cache=${KELMOR_WINDOWS_KIT_CACHE:-/var/cache/kelmor-windows-kit}
jobs=${KELMOR_WINDOWS_KIT_JOBS:-2}
work=${KELMOR_WINDOWS_KIT_WORK:-/var/tmp/kelmor-windows-kit-work}
toolchain=$here/mingw_toolchain.cmake
dist=bookworm

# name=version of every source package the kit is built from (Debian's bookworm versions).
packages=(qt6-base=6.4.2+dfsg-10 qt6-shadertools=6.4.2-1 qt6-websockets=6.4.2-1 qt6-imageformats=6.4.2-1
    qt6-multimedia=6.4.2-5 qcoro=0.8.0-1)

script_hash=$(cat "$0" "$toolchain" | sha256sum | cut -c1-12)
boost=$(sed -n 's/^#define BOOST_LIB_VERSION "\(.*\)"/\1/p' /usr/include/boost/version.hpp)
key="qt6.4.2-qcoro0.8.0-boost$boost-mingw$(x86_64-w64-mingw32-g++-posix -dumpversion)-$script_hash"
kit=$cache/$key

if [ "${1:-}" = --check ]; then
    if [ -f "$kit/.complete" ]; then
        echo "$kit"
        exit 0
    fi
    exit 1
fi
if [ -f "$kit/.complete" ]; then
    echo "kit: reusing $kit" >&2
    echo "$kit"
    exit 0
fi

for tool in x86_64-w64-mingw32-g++-posix cmake ninja dpkg-source /usr/lib/qt6/libexec/moc /usr/lib/qt6/bin/qsb; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "kit: $tool not found (scripts/setup.sh --windows installs what the kit needs)" >&2
        exit 1
    fi
done

started=$(date +%s)
mkdir -p "$work" "$cache"
prefix=$work/prefix # relocatable: copied to the cache when complete
src=$work/src
mkdir -p "$src" "$prefix"

# Debian's source packages through a private sources folder; the machine's apt configuration is untouched.
# They come from the mirror that apt already uses for Debian's own packages here.
apt_dir=$work/apt
debian_mirror() {
    {
        sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | tr ' ' '\n'
        sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]].*/\2/p' \
            /etc/apt/sources.list 2>/dev/null
    } | grep -m1 -E '/debian/?$'
}
fetch_sources() {
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$work/dl"
    local mirror=${KELMOR_DEBIAN_MIRROR:-$(debian_mirror)}
    if [ -z "$mirror" ]; then
        echo "kit: no Debian mirror in the machine's apt sources (set KELMOR_DEBIAN_MIRROR)" >&2
        exit 1
    fi
    echo "deb-src $mirror $dist main" >"$apt_dir/sources.list.d/kit.list"
    local opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
        -o "Dir::State::Lists=$apt_dir/lists" -o APT::Sandbox::User=root)
    local missing=()
    for p in "${packages[@]}"; do
        [ -f "$work/dl/${p%%=*}_${p#*=}.dsc" ] || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    apt-get "${opts[@]}" update >/dev/null
    (cd "$work/dl" && apt-get "${opts[@]}" source --download-only "${missing[@]}")
}

# Unpacks a source package with Debian's patches applied; prints the folder.
unpack() {
    local name=$1 version=$2 dir=$src/$1-$2
    if [ ! -d "$dir" ]; then
        dpkg-source --no-check -x "$work/dl/${name}_${version}.dsc" "$dir" >/dev/null
    fi
    echo "$dir"
}

version_of() {
    local p
    for p in "${packages[@]}"; do
        [ "${p%%=*}" = "$1" ] && echo "${p#*=}" && return
    done
}

stamp() { echo "$prefix/.built-$1"; }

common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix"
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)

build_qtbase() {
    [ -f "$(stamp qtbase)" ] && return
    local dir
    dir=$(unpack qt6-base "$(version_of qt6-base)")
    echo "kit: qtbase" >&2
    # Debian's tarball leaves out sqlite, wintab and iaccessible2; the app uses none of sql, dbus, opengl.
    cmake -S "$dir" -B "$work/build-qtbase" "${common[@]}" -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF \
        -DFEATURE_tabletevent=OFF -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_accessibility=ON \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_openssl=OFF -DFEATURE_schannel=ON >"$work/qtbase.configure.log" 2>&1 ||
        { tail -40 "$work/qtbase.configure.log" >&2; return 1; }
    cmake --build "$work/build-qtbase" -j "$jobs" >"$work/qtbase.build.log" 2>&1 ||
        { grep -m5 -B2 -A8 "error" "$work/qtbase.build.log" >&2; return 1; }
    cmake --install "$work/build-qtbase" >/dev/null
    touch "$(stamp qtbase)"
}

# A Qt module configured with the kit's own qt-configure-module; extra CMake arguments after "--".
build_module() {
    local module=$1 package=$2
    shift 2
    [ -f "$(stamp "$module")" ] && return
    local dir
    dir=$(unpack "$package" "$(version_of "$package")")
    echo "kit: $module" >&2
    mkdir -p "$work/build-$module"
    (cd "$work/build-$module" && "$prefix/bin/qt-configure-module" "$dir" -- -DCMAKE_FIND_ROOT_PATH="$prefix" "$@") \
        >"$work/$module.configure.log" 2>&1 || { tail -40 "$work/$module.configure.log" >&2; return 1; }
    cmake --build "$work/build-$module" -j "$jobs" >"$work/$module.build.log" 2>&1 ||
        { grep -m5 -B2 -A8 "error" "$work/$module.build.log" >&2; return 1; }
    cmake --install "$work/build-$module" >/dev/null
    touch "$(stamp "$module")"
}

# qtmultimedia includes some Windows headers with capitals and asks for the Media Foundation libraries by
# capitalised names; mingw's files are lower case and Linux file names are not case-blind.
multimedia_aliases() {
    local aliases=$work/mingw-aliases inc=/usr/x86_64-w64-mingw32/include lib=/usr/x86_64-w64-mingw32/lib
    mkdir -p "$aliases"
    local h
    for h in Mferror.h Mfidl.h Mfreadwrite.h Wmcodecdsp.h Dbt.h InitGuid.h Functiondiscoverykeys_devpkey.h \
        Mfapi.h Mfobjects.h Mmdeviceapi.h Audioclient.h Propvarutil.h Ks.h Ksmedia.h Mmreg.h Strmif.h \
        Evr.h D3d9.h Dxva2api.h Wmsdkidl.h Uuids.h Mmsystem.h Windows.h Objbase.h Propkey.h Shlwapi.h; do
        local lower
        lower=$(echo "$h" | tr 'A-Z' 'a-z')
        [ -f "$inc/$lower" ] && ln -sf "$inc/$lower" "$aliases/$h"
    done
    # Qt's own <QUrl> reached as "QUrl.h" from a Windows-only file.
    printf '#include <QtCore/qurl.h>\n' >"$aliases/QUrl.h"
    echo "-DCMAKE_CXX_FLAGS=-isystem$aliases" "-DWMF_MF_LIBRARY=$lib/libmf.a" "-DWMF_MFPLAT_LIBRARY=$lib/libmfplat.a" \
        "-DWMF_MFUUID_LIBRARY=$lib/libmfuuid.a" "-DWMF_MFCORE_LIBRARY=$lib/libmfcore.a" \
        "-DWMF_PROPSYS_LIBRARY=$lib/libpropsys.a" "-DWMF_STRMIIDS_LIBRARY=$lib/libstrmiids.a" \
        "-DWMF_AMSTRMID_LIBRARY=$lib/libamstrmid.a" "-DWMF_DMOGUIDS_LIBRARY=$lib/libdmoguids.a" \
        "-DWMF_MFREADWRITE_LIBRARY=$lib/libmfreadwrite.a" "-DWMF_WMCODECDSPUUID_LIBRARY=$lib/libwmcodecdspuuid.a"
}

build_qcoro() {
    [ -f "$(stamp qcoro)" ] && return
    local dir
    dir=$(unpack qcoro "$(version_of qcoro)")
    echo "kit: qcoro" >&2
    cmake -S "$dir" -B "$work/build-qcoro" "${common[@]}" -DUSE_QT_VERSION=6 -DBUILD_TESTING=OFF \
        -DQCORO_BUILD_EXAMPLES=OFF -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QML=OFF \
        -DQCORO_WITH_QTWEBSOCKETS=ON -DQCORO_WITH_QTNETWORK=ON -DQCORO_ENABLE_ASAN=OFF \
        -DQt6_DIR="$prefix/lib/cmake/Qt6" >"$work/qcoro.configure.log" 2>&1 ||
        { tail -40 "$work/qcoro.configure.log" >&2; return 1; }
    cmake --build "$work/build-qcoro" -j "$jobs" >"$work/qcoro.build.log" 2>&1 ||
        { grep -m5 -B2 -A8 "error" "$work/qcoro.build.log" >&2; return 1; }
    cmake --install "$work/build-qcoro" >/dev/null
    touch "$(stamp qcoro)"
}

fetch_sources
build_qtbase
build_module qtshadertools qt6-shadertools
build_module qtwebsockets qt6-websockets
build_module qtimageformats qt6-imageformats
# shellcheck disable=SC2046 # the aliases' arguments hold no spaces
build_module qtmultimedia qt6-multimedia $(multimedia_aliases)
build_qcoro

# Boost: its header-only libraries (Beast, Asio) from the host's own headers, found as Boost::headers.
boost_kit() {
    local version
    version=$(sed -n 's/^#define BOOST_LIB_VERSION "\(.*\)"/\1/p' /usr/include/boost/version.hpp | tr _ .)
    local dir=$prefix/lib/cmake/Boost-$version
    mkdir -p "$dir" "$prefix/boost-include"
    ln -sfn /usr/include/boost "$prefix/boost-include/boost"
    cat >"$dir/BoostConfig.cmake" <<CONFIG
# The host's Boost headers for the Windows build (written by scripts/windows/kit.sh).
if(NOT TARGET Boost::headers)
    add_library(Boost::headers INTERFACE IMPORTED)
    set_target_properties(Boost::headers PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "\${CMAKE_CURRENT_LIST_DIR}/../../../boost-include"
        INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")
endif()
set(Boost_FOUND TRUE)
CONFIG
    cat >"$dir/BoostConfigVersion.cmake" <<CONFIG
set(PACKAGE_VERSION $version)
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
    set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
    set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
CONFIG
}
boost_kit

# The mingw runtime DLLs every program of the kit needs beside it.
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
mkdir -p "$prefix/runtime"
cp "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" "$prefix/runtime/"
cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$prefix/runtime/"

rm -rf "$kit.partial"
cp -a "$prefix" "$kit.partial"
rm -f "$kit.partial"/.built-*
seconds=$(($(date +%s) - started))
echo "kit built in ${seconds}s with $jobs jobs; $(du -sh "$kit.partial" | cut -f1)" >"$kit.partial/BUILD_INFO"
touch "$kit.partial/.complete"
mv "$kit.partial" "$kit"
cat "$kit/BUILD_INFO" >&2
echo "$kit"
