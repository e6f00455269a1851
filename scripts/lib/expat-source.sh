# Fetches Debian's expat source package into $out/expat/src through a private apt
# configuration under $out/apt that names only the archives of the machine's own apt
# setup (which is left alone). Sourced by the build scripts, which define out and die.
fetch_expat_source() {
  local apt=$out/apt
  command -v apt-get >/dev/null || die "apt-get is missing: cannot fetch the expat source"
  command -v dpkg-source >/dev/null || die "dpkg-source is missing (package dpkg-dev)"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" \
           "$apt/preferences.d"
  # The archives of the machine's own apt configuration (in whatever form its
  # sources are written), bookworm's release and security suites; no other.
  local targets mirror security
  targets=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null | sort -u)
  mirror=$(awk '$2 == "bookworm" { print $1; exit }' <<<"$targets")
  security=$(awk '$2 == "bookworm-security" { print $1; exit }' <<<"$targets")
  [ -n "$mirror" ] || die "the machine's apt configuration names no archive for Debian bookworm;" \
    "add one (a deb entry for suite bookworm in /etc/apt/sources.list.d/) and run again"
  {
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main"
    if [ -n "$security" ]; then
      echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
           "$security bookworm-security main"
    fi
  } >"$apt/sources.list"
  local opts=(-o "Dir::Etc::SourceList=$apt/sources.list"
              -o "Dir::Etc::SourceParts=$apt/sources.list.d"
              -o "Dir::Etc::PreferencesParts=$apt/preferences.d"
              -o "Dir::State::Lists=$apt/lists"
              -o "Dir::Cache=$apt/cache"
              -o "APT::Sandbox::User=root")  # the private folders stay root's
  echo "== expat: fetching Debian's source package"
  apt-get "${opts[@]}" -qq update || die "apt-get update with the private deb-src list failed"
  rm -rf "$out/expat/src"
  mkdir -p "$out/expat/src"
  # The newest source, with the security updates; where the mirror does not
  # carry that one, the release's own.
  if ! (cd "$out/expat/src" && apt-get "${opts[@]}" -qq source expat 2>/dev/null); then
    echo "!! expat: the security update's source cannot be had here; building bookworm's release" >&2
    rm -rf "$out/expat/src" && mkdir -p "$out/expat/src"
    (cd "$out/expat/src" && apt-get "${opts[@]}" -qq source expat/bookworm) ||
      die "apt-get source expat failed"
  fi
}
