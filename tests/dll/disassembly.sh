# Sourced by the checks of the DLLs' object code.
# Prints each instruction of an object or library as "function<TAB>instruction",
# the function named by the label objdump puts before its code, so that a
# check can filter on the instruction and name where a hit sits:
#   instructions_by_function OBJDUMP FILE
instructions_by_function() {
  "$1" -d --no-show-raw-insn "$2" | awk '
    /^[0-9a-f]+ <.*>:$/ {fn=$2}
    /^[ \t]+[0-9a-f]+:/ {
      line=$0; sub(/^[ \t]+[0-9a-f]+:[ \t]+/, "", line)
      print fn "\t" line
    }'
}
