#!/usr/bin/env bash
# Builds the page and serves it at http://127.0.0.1:${PORT:-8000}/ until
# interrupted (files pre-compressed with gzip to a browser that takes it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash web/build.sh
exec node web/serve.mjs "$PWD/build-web/web/page" "${PORT:-8000}"
