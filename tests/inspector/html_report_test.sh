#!/usr/bin/env bash
# The inspector's HTML report in a real headless Chromium: msaa-inspect.exe writes the report
# under Wine (the display and wineserver of the test session), then html_report_test.js opens
# it in Debian's chromium through playwright-core, clicks an element in the tree and one on the
# picture, checks the properties panel each time and takes a screenshot; then the same for the
# report of the view through the legacy module (--legacy --details).
# Arguments: the inspector, a work directory, the directory for node packages.
set -euo pipefail
inspector=$1
work=$2
node_dir=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

"$here/../../scripts/setup" --with-browser
if [ ! -f "$node_dir/node_modules/playwright-core/package.json" ]; then
    mkdir -p "$node_dir"
    npm install --prefix "$node_dir" --no-save --no-audit --no-fund --loglevel=error playwright-core >/dev/null
fi

mkdir -p "$work"
rm -f "$work/report.html" "$work/report.png" "$work/legacy.html"
wine "$inspector" --html "$(winepath -w "$work/report.html")" >"$work/tree.txt"
wine "$inspector" --legacy --details --html "$(winepath -w "$work/legacy.html")" >"$work/legacy.txt"
node "$here/html_report_test.js" "$node_dir" "$work/report.html" "$work/report.png" "$work/legacy.html"
