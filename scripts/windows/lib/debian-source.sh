# Fetches and unpacks the source of a Debian package, for the static libraries of the Windows
# build: `debian_source_tree PACKAGE VERSION` prints the unpacked tree of exactly that version,
# taken from debian-sources/ (in an unpacked source archive of this project), else the cache, else
# the Debian mirror, else snapshot.debian.org. `pinned_version PACKAGE` is the version
# scripts/windows/sources.lock names. Needs $here, $cache and log().
#
# The machine's package sources carry no source entries: a private apt configuration, with its
# own lists and state under the cache, adds them for the Debian sources configured in /etc/apt.
pinned_version() {
    local version
    version=$(awk -v package="$1" '$1 == package { print $2 }' "$here/scripts/windows/sources.lock")
    [ -n "$version" ] || { echo "$1 is not in scripts/windows/sources.lock" >&2; return 1; }
    echo "$version"
}

# The static zlib both libgit2 and libarchive link: Debian's own build (libz-mingw-w64-dev), which
# must be the version pinned, or the program would be made of other code than its source archive's.
pinned_zlib() {
    local wanted have
    wanted=$(pinned_version libz-mingw-w64)
    have=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev 2>/dev/null || true)
    if [ "$have" != "$wanted" ]; then
        echo "libz-mingw-w64-dev $wanted is needed (this machine has ${have:-none})" >&2
        return 1
    fi
    echo /usr/x86_64-w64-mingw32/lib/libz.a
}

# The files of a source package as snapshot.debian.org keeps every version Debian ever had, each
# checked against its SHA-1 there (dpkg-source then checks them against the .dsc).
snapshot_source() {
    local package=$1 version=$2 folder=$3
    python3 - "$package" "$version" "$folder" <<'PY'
import hashlib, json, os, sys, urllib.request
package, version, folder = sys.argv[1:]
base = "https://snapshot.debian.org"
with urllib.request.urlopen(f"{base}/mr/package/{package}/{version}/srcfiles?fileinfo=1") as answer:
    files = json.load(answer)["fileinfo"]
for sha1, seen in files.items():
    name = seen[0]["name"]
    with urllib.request.urlopen(f"{base}/file/{sha1}") as answer:
        data = answer.read()
    if hashlib.sha1(data).hexdigest() != sha1:
        sys.exit(f"{name}: not the file snapshot.debian.org names")
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)
PY
}

debian_source_tree() {
    local package=$1 version=$2
    local apt=$cache/apt work=$cache/src
    mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/sources.list.d" "$work"
    : >"$apt/sources.list"
    {
        for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$file" ] || continue
            sed -n -E 's/^[[:space:]]*deb[[:space:]]+(.*debian.*)$/deb-src \1/p' "$file"
        done
    } >"$apt/sources.list.d/debian-src.list"
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /URIs:[^\n]*debian/ {
                 out = ""
                 n = split($0, lines, "\n")
                 for (i = 1; i <= n; i++) {
                     if (lines[i] ~ /^#/) continue
                     if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
                     out = out lines[i] "\n"
                 }
                 printf "%s\n", out
             }' "$file"
    done >"$apt/sources.list.d/debian-src.sources"
    local options=(
        -o "Dir::State=$apt" -o "Dir::State::Lists=$apt/lists"
        -o "Dir::State::status=/var/lib/dpkg/status"
        -o "Dir::Cache=$apt" -o "Dir::Cache::archives=$apt/archives"
        -o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
    )
    [ "$(id -u)" -ne 0 ] || options+=(-o "APT::Sandbox::User=root")

    # A source archive of this project carries the packages it was built from.
    fetch() {
        local dsc=$work/${package}_${1#*:}.dsc bundled=$here/debian-sources/${package}_${1#*:}.dsc
        [ -f "$dsc" ] && return 0
        if [ -f "$bundled" ]; then
            log "Usando o código-fonte de $package $1 de debian-sources/"
            cp "$(dirname "$bundled")"/"${package}"_* "$work/"
            return 0
        fi
        log "Baixando o código-fonte de $package $1"
        apt-get "${options[@]}" -qq update >&2
        (cd "$work" && apt-get "${options[@]}" -qq source --download-only "$package=$1" >&2) &&
            return 0
        rm -f "$dsc"  # what apt fetched of it is no source
        # A mirror carries only the newest version of each release; snapshot.debian.org keeps them all.
        log "O espelho não tem $package $1: baixando de snapshot.debian.org"
        snapshot_source "$package" "$1" "$work" >&2
    }
    fetch "$version" ||
        { log "Não foi possível obter o código-fonte de $package $version"; return 1; }
    local dsc=$work/${package}_${version#*:}.dsc
    local tree=$work/$package-$version
    if [ ! -f "$tree/.unpacked" ]; then
        rm -rf "$tree"
        dpkg-source --no-check -x "$dsc" "$tree" >&2
        touch "$tree/.unpacked"
    fi
    echo "$tree"
}
