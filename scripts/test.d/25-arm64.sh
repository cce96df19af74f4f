# SPDX-License-Identifier: Zlib
# The arm stage for 64-bit ARM.
exec bash scripts/test.d/20-arm.sh arm64
