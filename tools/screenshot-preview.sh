#!/usr/bin/env bash
# Takes the documentation's picture of the report preview: a page with its rulers and a PDF
# edit field, shown on a virtual X display by the preview tests' picture case.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
out=${1:-docs/images/report-preview.png}
mkdir -p "$(dirname "$out")"
OF_PREVIEW_SCREENSHOT="$(realpath -m "$out")" xvfb-run -a -s "-screen 0 1100x800x24" \
    "$BUILD_DIR/bin/test_report_preview" --gtest_also_run_disabled_tests \
    --gtest_filter='PreviewScreenshot.*' -platform xcb
echo "Wrote $out"
