#!/bin/bash
# The README's commands fail loudly when a need is missing: the
# configuration stops naming the Debian package, the demo names the tool it
# lacks, build.sh names the packages it cannot install, and ctest fails
# when no test ran.
#
# Usage: missing_needs.sh SOURCE_DIR TOOLS_DIR CMAKE CTEST CXX_COMPILER
set -u
source=$1 tools=$2 cmake=$3 ctest=$4 compiler=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Runs a command that must fail with status $1 and write $2 on standard error.
expect_failure() {
	local status=$1 message=$2
	shift 2
	"$@" >"$work/out" 2>"$work/err"
	local got=$?
	if [ "$got" -ne "$status" ] || ! grep -qF -- "$message" "$work/err"; then
		echo "FAILED: $* gave status $got (not $status) and said:"
		cat "$work/err"
		echo "--- not: $message"
		failures=$((failures + 1))
	fi
}

configure() {
	local tree=$work/tree$((++trees))
	"$cmake" -S "$source" -B "$tree" -DCMAKE_CXX_COMPILER="$compiler" "$@"
}
trees=0
expect_failure 1 "libpng not found (Debian package libpng-dev)" \
	configure -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON
expect_failure 1 "GoogleTest not found (Debian package libgtest-dev)" \
	configure -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
expect_failure 1 "python3 not found (Debian package python3)" \
	configure -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON
# A tree configured whole, then GAP, dc and groff in turn searched for again
# where they cannot be found (no PATH, the system's folders ignored).
configure >/dev/null 2>&1 || { echo "FAILED: a whole configuration"; failures=$((failures + 1)); }
again() {
	PATH=/nonexistent "$cmake" -S "$source" -B "$work/tree$trees" \
		-DCMAKE_IGNORE_PATH="/usr/bin;/bin;/usr/local/bin" "$@"
}
expect_failure 1 "GAP not found (Debian package gap-core and gap-libs)" again -UGAP
expect_failure 1 "dc not found (Debian package dc)" again -DGAP="$(command -v gap)" -UDC
expect_failure 1 "groff not found (Debian package groff-base)" again -DDC="$(command -v dc)" -UGROFF
# Asked for by name, a partial build goes on and says what it leaves out.
configure -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DALLOW_MISSING=ON -DBUILD_TESTING=OFF \
	>"$work/out" 2>&1 && grep -qF "libpng not found (Debian: libpng-dev): building without deckpicture" "$work/out" ||
	{ echo "FAILED: a partial build with ALLOW_MISSING"; cat "$work/out"; failures=$((failures + 1)); }

# The demo with four of the five tools.
mkdir "$work/four"
for tool in program stackrun pileshuffle deckperiod; do
	ln -s "$tools/$tool" "$work/four/$tool"
done
expect_failure 1 "demo: deckpicture is not on PATH" \
	env PATH="$work/four:/usr/bin:/bin" sh "$source/examples/demo"

# build.sh where packages cannot be installed: no Debian tools at all, then
# a user who is not root and has no sudo.
mkdir "$work/bin" "$work/user"
for command in bash sed grep tr cat dirname nproc id; do
	ln -s "$(command -v "$command")" "$work/bin/$command"
done
# The packages build.sh names are packages.txt's, in its order.
group() {
	sed -n "s/^$1: *//p" "$source/packages.txt"
}
expect_failure 1 "build.sh: this is not a Debian system; install the equivalents of: $(group build)" \
	env PATH="$work/bin" "$source/build.sh" deps build
for command in bash sed grep tr cat dirname nproc; do
	ln -s "$(command -v "$command")" "$work/user/$command"
done
printf '#!/bin/sh\necho 1000\n' >"$work/user/id"
printf '#!/bin/sh\nexit 1\n' >"$work/user/dpkg-query"
printf '#!/bin/sh\nexit 1\n' >"$work/user/apt-get"
chmod +x "$work/user/id" "$work/user/dpkg-query" "$work/user/apt-get"
expect_failure 1 "build.sh: missing: $(group test); run as root" \
	env PATH="$work/user" "$source/build.sh" deps test

# An unknown group among known ones: status 2, and nothing installed, even by root.
mkdir "$work/root"
cp -P "$work/user/"* "$work/root/"
printf '#!/bin/sh\necho 0\n' >"$work/root/id"
printf '#!/bin/sh\n: >"%s/installed"\n' "$work" >"$work/root/apt-get"
expect_failure 2 "build.sh: no group 'nosuch' in packages.txt" \
	env PATH="$work/root" "$source/build.sh" deps test nosuch
if [ -e "$work/installed" ]; then
	echo "FAILED: build.sh deps ran apt-get for an unknown group"
	failures=$((failures + 1))
fi

# ctest where no test is found.
mkdir "$work/empty"
expect_failure 8 "No tests were found" "$ctest" --test-dir "$work/empty" --no-tests=error

[ "$failures" -eq 0 ] && echo "every missing need was named" || exit 1
