# SPDX-License-Identifier: Zlib
# The repository's committed state cloned into an empty temporary folder, with
# nothing beside it, and the instruction counts checked there: on x86-64
# against callgrind and the budget, on aarch64 against the budget. Everything
# they need must be in the tree.
set -euo pipefail
bash scripts/need git g++ gcc binutils qemu-user valgrind g++-aarch64-linux-gnu
place=$(mktemp -d)
trap 'rm -rf "$place"' EXIT
git clone -q --no-hardlinks "$PWD" "$place/zek"
cd "$place/zek"
echo "clone: $(git log -1 --format='%h %s') in an empty folder"
bash bench/count.sh --callgrind x86-64
bash bench/count.sh --check x86-64
bash bench/count.sh --check aarch64
