# Fetches Debian 12's source packages with apt-get through an apt configuration of its own (its
# deb-src list, state and cache in one folder), so that the machine's apt set-up is left
# untouched: no deb-src lines need to exist in the system's sources.list. Sourced by the build
# scripts, which call
#   debian_source APT_FOLDER DESTINATION PACKAGE[=VERSION]...
# and find each package unpacked in DESTINATION (as PACKAGE-UPSTREAM_VERSION/).

# apt-get on the private configuration in $_debian_apt_dir.
_debian_apt_get() {
    set -- -o Dir::Etc::SourceList="$_debian_apt_dir/sources.list" \
        -o Dir::Etc::SourceParts="$_debian_apt_dir/sources.list.d" \
        -o Dir::Etc::Preferences="$_debian_apt_dir/preferences" \
        -o Dir::Etc::PreferencesParts="$_debian_apt_dir/preferences.d" \
        -o Dir::State="$_debian_apt_dir/state" -o Dir::Cache="$_debian_apt_dir/cache" -o Debug::NoLocking=1 "$@"
    # The download runs as the calling user: apt's own unprivileged user cannot enter this folder.
    if [ "$(id -u)" -eq 0 ]; then
        apt-get -o APT::Sandbox::User=root "$@"
    else
        apt-get "$@"
    fi
}

debian_source() {
    _debian_apt_dir="$1"
    _debian_destination="$2"
    shift 2
    mkdir -p "$_debian_apt_dir/sources.list.d" "$_debian_apt_dir/preferences.d" \
        "$_debian_apt_dir/state/lists/partial" "$_debian_apt_dir/cache/archives/partial" "$_debian_destination"
    # Where Debian 12's packages come from, updates and security fixes included, so that the
    # version installed is there to be fetched.
    _debian_keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    {
        echo "deb-src [signed-by=$_debian_keyring] http://deb.debian.org/debian bookworm main"
        echo "deb-src [signed-by=$_debian_keyring] http://deb.debian.org/debian bookworm-updates main"
        echo "deb-src [signed-by=$_debian_keyring] http://deb.debian.org/debian-security bookworm-security main"
    } >"$_debian_apt_dir/sources.list"
    _debian_apt_get -q update >"$_debian_apt_dir/update.log" 2>&1 || { cat "$_debian_apt_dir/update.log"; return 1; }
    for _debian_package in "$@"; do
        (cd "$_debian_destination" && _debian_apt_get -q source --only-source "$_debian_package") \
            >"$_debian_apt_dir/source.log" 2>&1 && continue
        # The archive lacks an upstream tarball's signature for some packages (mpg123's is a 404),
        # which fails the whole command after everything else came: the .dsc that apt fetched (on
        # the archive's signed index) still checks each tarball's sum as dpkg-source unpacks it.
        _debian_dsc="$(ls "$_debian_destination/${_debian_package%%=*}"_*.dsc 2>/dev/null | head -n 1)"
        if [ -z "$_debian_dsc" ] || ! grep -q '\.asc  404' "$_debian_apt_dir/source.log" ||
            ! (cd "$_debian_destination" && dpkg-source --no-check -x "$_debian_dsc") >>"$_debian_apt_dir/source.log" 2>&1; then
            cat "$_debian_apt_dir/source.log"
            return 1
        fi
    done
}
