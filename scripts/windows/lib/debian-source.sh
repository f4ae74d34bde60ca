# Fetches and unpacks the source of a Debian package, for the static libraries of the Windows
# build: `debian_source_tree PACKAGE VERSION` prints the unpacked tree (of VERSION, or where the
# mirror has no source of it, of the newest source of the same upstream release). Needs $here, $cache and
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
        (cd "$work" && apt-get "${options[@]}" -qq source --download-only "$package=$1" >&2)
    }
    if ! fetch "$version"; then
        # A security update's source can be missing from the mirror while its binary is there:
        # the newest source of the same upstream release that the mirror has.
        local other found=
        for other in $(apt-cache "${options[@]}" showsrc "$package" 2>/dev/null |
                       sed -n 's/^Version: //p' | sort -r -V); do
            [ "${other%%-*}" = "${version%%-*}" ] && [ "$other" != "$version" ] || continue
            log "O código-fonte de $package $version não está no espelho: usando $other"
            if fetch "$other"; then
                version=$other found=1
                break
            fi
        done
        [ -n "$found" ] || { log "Não foi possível obter o código-fonte de $package"; return 1; }
    fi
    local dsc=$work/${package}_${version#*:}.dsc
    local tree=$work/$package-$version
    if [ ! -f "$tree/.unpacked" ]; then
        rm -rf "$tree"
        dpkg-source --no-check -x "$dsc" "$tree" >&2
        touch "$tree/.unpacked"
    fi
    echo "$tree"
}
