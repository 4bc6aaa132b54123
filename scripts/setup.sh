#!/usr/bin/env bash
# Installs what building and testing tamblewick needs: the Debian packages and
# a virtualenv at .venv with requirements-dev.txt. Safe to re-run: it does
# nothing (and prints nothing) when everything is already in place.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

# --- Debian packages --------------------------------------------------------
DEB_PACKAGES=(libre2-dev zlib1g-dev libboost1.81-dev libgtest-dev libicu-dev clang-format ccache)

missing=()
for pkg in "${DEB_PACKAGES[@]}"; do
    if ! dpkg -s "$pkg" 2>/dev/null | grep -q '^Status: install ok installed'; then
        missing+=("$pkg")
    fi
done

if ((${#missing[@]})); then
    echo "setup: installing Debian packages: ${missing[*]}"
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        if command -v sudo >/dev/null; then
            sudo=(sudo)
        else
            echo "setup: need root (or sudo) to install: ${missing[*]}" >&2
            exit 1
        fi
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- Python virtualenv ------------------------------------------------------
VENV=.venv
STAMP=.stamps/requirements-dev.sha256

# (Re)create the venv when it is missing or its interpreter no longer runs
# (e.g. the Python it was made from is gone); a new venv needs a reinstall.
if ! "$VENV/bin/python" -c '' 2>/dev/null; then
    echo "setup: creating virtualenv $VENV"
    python3 -m venv --clear "$VENV"
    rm -f "$STAMP"
fi

want=$(sha256sum requirements-dev.txt | cut -d' ' -f1)
have=$(cat "$STAMP" 2>/dev/null || true)
if [[ "$want" != "$have" ]]; then
    echo "setup: installing requirements-dev.txt into $VENV"
    "$VENV/bin/python" -m pip install -q --disable-pip-version-check -r requirements-dev.txt
    mkdir -p "$(dirname "$STAMP")"
    echo "$want" >"$STAMP"
fi
