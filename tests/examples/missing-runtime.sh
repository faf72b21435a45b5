#!/bin/sh
# A test whose runtime was not found when the build was configured.
echo "examples: $1 not found: run scripts/install-deps.sh host64, then configure again" >&2
exit 1
