#!/usr/bin/env bash
# Builds the page and serves it at http://127.0.0.1:${PORT:-8000}/ until
# interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash web/build.sh
port=${PORT:-8000}
echo "Open http://127.0.0.1:$port/ (Ctrl+C stops the server)."
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/web/page
