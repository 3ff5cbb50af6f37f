#!/bin/bash
# Builds the five tools and runs them, or their tests, on a Debian system,
# installing what they need first (as root, or through sudo).
#
#   ./build.sh demo         the tools, then every tool on the examples
#   ./build.sh test         the tools and the whole test suite
#   ./build.sh web          the page: the tools in WebAssembly, in build/web/
#   ./build.sh deps GROUP   only the packages of GROUP (build, test,
#                           package, ci, web, webtest; see packages.txt)
#
# Elsewhere than on Debian, or without the right to install, it names what
# is missing and exits with status 1; it never reports success with a tool
# or a test left out.
set -euo pipefail
cd "$(dirname "$0")"

# Checked in the shell itself: an exit inside the pipeline of
# packages_of, run within $(...), would end only that subshell.
check_groups() {
	local group
	for group in "$@"; do
		if ! grep -q "^$group:" packages.txt; then
			echo "build.sh: no group '$group' in packages.txt" >&2
			exit 2
		fi
	done
}

packages_of() {
	local group
	for group in "$@"; do
		sed -n "s/^$group: *//p" packages.txt
	done | tr ' ' '\n' | sed '/^$/d'
}

# Installs the packages of the groups that are not installed yet.
deps() {
	local missing=() package
	check_groups "$@"
	for package in $(packages_of "$@"); do
		if ! dpkg-query -W -f '${Status}\n' "$package" 2>/dev/null | grep -q 'ok installed'; then
			missing+=("$package")
		fi
	done
	[ ${#missing[@]} -eq 0 ] && return 0
	local install=(apt-get install -y -q --no-install-recommends "${missing[@]}")
	if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
		echo "build.sh: this is not a Debian system; install the equivalents of: ${missing[*]}" >&2
		exit 1
	elif [ "$(id -u)" -eq 0 ]; then
		apt-get update -q
		DEBIAN_FRONTEND=noninteractive "${install[@]}" </dev/null
	elif command -v sudo >/dev/null; then
		sudo apt-get update -q
		sudo DEBIAN_FRONTEND=noninteractive "${install[@]}" </dev/null
	else
		echo "build.sh: missing: ${missing[*]}; run as root, or install them: ${install[*]}" >&2
		exit 1
	fi
}

jobs=$(nproc 2>/dev/null || echo 2)
case "${1:-}" in
demo)
	deps build
	cmake -B build -DBUILD_TESTING=OFF
	cmake --build build -j"$jobs"
	PATH="$PWD/build:$PATH" examples/demo
	;;
test)
	deps build test
	cmake -B build -DBUILD_TESTING=ON
	cmake --build build -j"$jobs"
	# The suite in a temporary folder of its own, which it must leave empty;
	# one that the user without rights, whom some tests run as, can reach.
	scratch=$(mktemp -d)
	chmod 755 "$scratch"
	TMPDIR=$scratch ctest --test-dir build -j"$jobs" --output-on-failure --no-tests=error
	if ! rmdir "$scratch" 2>/dev/null; then
		echo "build.sh: the tests left files in their temporary folder $scratch:" >&2
		ls -A "$scratch" | head >&2
		exit 1
	fi
	;;
web)
	# The native -dev packages too: the page's libraries are built at their versions.
	deps build web
	web/build
	;;
deps)
	shift
	[ $# -gt 0 ] || set -- build
	deps "$@"
	;;
*)
	echo "usage: ./build.sh demo | test | web | deps GROUP..." >&2
	exit 2
	;;
esac
