# Sourced by the scripts that run Quillon's Windows build under Wine: the
# prefix they share and how Wine is set up in it.
# The prefix is ~/.cache/quillon/wine (QUILLON_WINEPREFIX to change); Wine
# makes it on first use, which takes it about a minute.

wine_cache=${XDG_CACHE_HOME:-$HOME/.cache}/quillon
export WINEPREFIX=${QUILLON_WINEPREFIX:-$wine_cache/wine}
export WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko download prompts; no menu entries on the Linux desktop
# for what an installer puts in the Start menu; and no debugger window
# waiting for a click after a crash: the crashed program just ends.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d"

# Makes the prefix if it is missing, once even when several scripts start
# together, and has Wine leave its windows to X. Documents and the other
# shell folders are links into the Linux home, which nothing run here may
# write to: they become plain folders.
prepare_prefix() {
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 8
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            printf '== making the Wine prefix %s\n' "$WINEPREFIX" >&2
            mkdir -p "$WINEPREFIX"
            wineboot -i >/dev/null 2>&1
            wineserver -w
        fi
        # Without a window manager (a bare Xvfb), Wine waits two seconds
        # for one to answer each time a managed window is hidden: with
        # windows left to X alone, a test's two windows close at once.
        if ! grep -qs '^"Managed"="N"' "$WINEPREFIX/user.reg"; then
            wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
                { echo "wine-env.sh: could not leave Wine's windows to X in $WINEPREFIX" >&2; exit 1; }
            wineserver -w
        fi
        local link
        for link in "$WINEPREFIX"/drive_c/users/*/*; do
            if [ -L "$link" ]; then
                rm -f "$link"
                mkdir -p "$link"
            fi
        done
    ) 8>"$WINEPREFIX.lock"
}
