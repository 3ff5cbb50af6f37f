#!/bin/bash
# A build tree follows the options of its latest configuration: the tools
# link statically, then not once -DSTATIC_TOOLS=OFF or -DSANITIZE=ON is
# given to the same tree, and statically again when both are taken back.
#
# Usage: build_tree.sh SOURCE_DIR CMAKE CXX_COMPILER
set -u
source=$1 cmake=$2 compiler=$3
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

# Configures the tree with the options given; says whether program links statically.
links_statically() {
	"$cmake" -S "$source" -B "$tree" -DCMAKE_CXX_COMPILER="$compiler" -DBUILD_TESTING=OFF \
		"$@" >/dev/null || { echo "FAILED: configuring with $*"; exit 1; }
	grep -q -- "-static" "$tree/CMakeFiles/program.dir/link.txt"
}
expect() {
	local want=$1
	shift
	if links_statically "$@"; then got=static; else got=shared; fi
	if [ "$got" != "$want" ]; then
		echo "FAILED: with $*, program links $got, not $want"
		failures=$((failures + 1))
	fi
}
expect static -DSTATIC_TOOLS=ON -DSANITIZE=OFF
expect shared -DSTATIC_TOOLS=OFF
expect static -DSTATIC_TOOLS=ON
expect shared -DSANITIZE=ON
expect static -DSANITIZE=OFF
[ "$failures" -eq 0 ] && echo "the tree follows its latest options" || exit 1
