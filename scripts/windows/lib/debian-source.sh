# Fetches and unpacks the source of a Debian package, for the static libraries of the Windows
# build: `debian_source_tree PACKAGE VERSION` prints the unpacked tree. Needs $here, $cache and
# log().
#
# The machine's package sources carry no source entries: a private apt configuration, with its
# own lists and state under the cache, adds them for the Debian sources configured in /etc/apt.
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

    local dsc=$work/${package}_${version#*:}.dsc
    # A source archive of this project carries the packages it was built from.
    local bundled=$here/debian-sources/$(basename "$dsc")
    if [ ! -f "$dsc" ] && [ -f "$bundled" ]; then
        log "Usando o código-fonte de $package $version de debian-sources/"
        cp "$(dirname "$bundled")"/"${package}"_* "$work/"
    fi
    if [ ! -f "$dsc" ]; then
        log "Baixando o código-fonte de $package $version"
        apt-get "${options[@]}" -qq update >&2
        (cd "$work" && apt-get "${options[@]}" -qq source --download-only "$package=$version" >&2)
    fi
    local tree=$work/$package-$version
    if [ ! -f "$tree/.unpacked" ]; then
        rm -rf "$tree"
        dpkg-source --no-check -x "$dsc" "$tree" >&2
        touch "$tree/.unpacked"
    fi
    echo "$tree"
}
