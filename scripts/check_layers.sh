#!/usr/bin/env bash
# The layers import downward only: core/ stands alone, dsp/ and params/ build
# on core/ alone, the editor sees the effect only through its link
# (editor/effect_link.h), and only the platform files of the shell and the
# editor talk to Windows (the Windows-only test host and DLL tests aside).
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
allowed() {  # folder, then the folders its files may include from
  local folder=$1; shift
  local pattern
  pattern=$(printf '%s/|' "$@")
  while IFS= read -r hit; do
    echo "layer break: $hit"; status=1
  done < <(grep -rnE '^\s*#\s*include\s*"' --include='*.h' --include='*.cpp' "$folder" |
           grep -vE "#\s*include\s*\"(${pattern%|})" || true)
}
allowed core core
allowed dsp dsp core
allowed params params core
allowed lv2 lv2 shell params dsp core
allowed editor editor params core resources

while IFS= read -r hit; do
  echo "windows.h outside the platform code: $hit"; status=1
done < <(grep -rniE '^\s*#\s*include\s*<windows\.h>' --include='*.h' --include='*.cpp' . |
         grep -vE '^\./(build|editor|shell|tests/dll|tools/host)/' || true)

exit $status
