#!/usr/bin/env bash
# package-contents.sh PACKAGE_DIR VERSION: unpacks the one Debian package in PACKAGE_DIR
# (dpkg-deb -x) and checks what a user gets: the programs run from there, the files a
# desktop, man and bash look for are where they look, and each names the others rightly.
set -uo pipefail
dir=$1 version=$2
shopt -s nullglob
debs=("$dir"/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
    if ! command -v dpkg-shlibdeps >/dev/null 2>&1; then
        echo "Skipped: no package was made (dpkg-shlibdeps is not installed)."
        exit 77
    fi
    echo "FAIL: ${#debs[@]} packages in $dir, not one"
    exit 1
fi
deb=${debs[0]}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root" || exit 1
echo "Unpacked $deb"

failed=0
fail()
{
    echo "FAIL: $*"
    failed=1
}
# expect DESCRIPTION WANTED COMMAND...: the command succeeds and prints WANTED.
expect()
{
    local what=$1 wanted=$2 got status=0
    shift 2
    got=$("$@" 2>&1) || status=$?
    if [ "$status" -ne 0 ] || [ "$got" != "$wanted" ]; then
        fail "$what: '$got' (exit status $status), not '$wanted'"
    else
        echo "ok: $what"
    fi
}

# The control fields; the dependencies are dpkg-shlibdeps' reading of the programs.
expect "Package" corlex-price-change dpkg-deb -f "$deb" Package
expect "Version" "$version" dpkg-deb -f "$deb" Version
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')
for library in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6charts6 libsqlite3-0 libxxhash0 libpugixml1v5; do
    grep -qx -- "$library" <<<"$depends" || fail "Depends lacks $library:" $depends
done

usr=$root/usr
doc=$usr/share/doc/corlex-price-change
for path in bin/corlex-price-change bin/corlex-price bin/corlex-server \
    share/applications/corlex-price-change.desktop \
    share/doc/corlex-price-change/user-guide.html share/doc/corlex-price-change/History.rtf \
    share/doc/corlex-price-change/copyright share/doc/corlex-price-change/changelog.gz \
    share/man/man1/corlex-price-change.1.gz share/man/man1/corlex-price.1.gz share/man/man1/corlex-server.1.gz \
    share/bash-completion/completions/corlex-price; do
    [ -f "$usr/$path" ] || fail "/usr/$path is missing"
done
for program in "$usr"/bin/*; do
    [ -x "$program" ] || fail "$program cannot be run"
done
writable=$(find "$root" ! -type l \( -perm -o+w -o -perm /6000 \))
[ -z "$writable" ] || fail "writable by anyone, or set-id: $writable"

# Run from the unpacked tree, without a display.
export -n DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
expect "corlex-price --version" "corlex-price $version" "$usr/bin/corlex-price" --version
expect "corlex-server --version" "corlex-server $version" "$usr/bin/corlex-server" --version
expect "corlex-price-change --version" "corlex-price-change $version" "$usr/bin/corlex-price-change" --version
expect "corlex-price calc --formula 10% 100" "110.0000" "$usr/bin/corlex-price" calc --formula 10% 100
"$usr/bin/corlex-server" init --demo --items 5 "$root/company.db" >/dev/null || fail "corlex-server init failed"
items=$("$usr/bin/corlex-price" items --company "$root/company.db" | wc -l)
[ "$items" -gt 1 ] || fail "corlex-price items lists nothing on a demo company"

# The user guide with every picture it shows, where the installed program looks for it.
while read -r picture; do
    [ -f "$doc/$picture" ] || fail "the user guide shows $picture, which the package lacks"
done < <(grep -o 'src="screenshots/[^"]*"' "$doc/user-guide.html" | sed 's/^src="//; s/"$//')

# The menu entry starts an installed program and shows an installed icon, in every size.
desktop=$usr/share/applications/corlex-price-change.desktop
exec_line=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$usr/bin/$exec_line" ] || fail "the desktop entry starts '$exec_line', which is not in /usr/bin"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 24 32 48 64 128 256; do
    png=$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    if [ ! -f "$png" ]; then
        fail "no ${size}x${size} icon $icon"
        continue
    fi
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$png")
    [ "$width $height" = "$size $size" ] || fail "$png is ${width}x${height}"
done

# The AppStream metadata: it launches that desktop entry, and its release is this version.
metainfo=("$usr"/share/metainfo/*.metainfo.xml)
if [ ${#metainfo[@]} -ne 1 ]; then
    fail "${#metainfo[@]} AppStream files, not one"
else
    grep -q "<launchable type=\"desktop-id\">corlex-price-change.desktop</launchable>" "${metainfo[0]}" ||
        fail "the AppStream metadata does not launch corlex-price-change.desktop"
    grep -q "<release version=\"$version\"" "${metainfo[0]}" || fail "the AppStream metadata lacks release $version"
    screenshot=$(sed -n 's|.*<image>.*/\([^/<]*\)</image>.*|\1|p' "${metainfo[0]}")
    [ -f "$doc/screenshots/$screenshot" ] || fail "the AppStream screenshot $screenshot is none of the guide's pictures"
fi

# Manual pages: named, of this version, and corlex-price's with every command.
for page in corlex-price-change corlex-price corlex-server; do
    text=$(zcat "$usr/share/man/man1/$page.1.gz")
    grep -q "^\.TH \"\?${page^^}\"\? .*$version" <<<"$text" || fail "$page.1 has no title line of version $version"
    if command -v man >/dev/null 2>&1; then
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$page.1: $warnings"
    fi
done
commands=$("$usr/bin/corlex-price" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
for command in $commands; do
    zcat "$usr/share/man/man1/corlex-price.1.gz" | grep -q "^\.SS \"$command\"" ||
        fail "corlex-price.1 does not describe '$command'"
done

# Bash completion with the installed program.
completion=$(
    PATH="$usr/bin:$PATH"
    source "$usr/share/bash-completion/completions/corlex-price"
    COMP_WORDS=(corlex-price calc --mo)
    COMP_CWORD=2
    _corlex_price
    echo "${COMPREPLY[*]}"
)
[ "$completion" = "--mode" ] || fail "the installed completion offers '$completion' for 'corlex-price calc --mo'"

exit "$failed"
