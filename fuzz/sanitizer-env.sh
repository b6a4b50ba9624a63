# Sourced (with $root set to the repository) by the fuzz and sanitized-test scripts: the
# sanitizers' options for this project. Reports from inside system libraries are suppressed by the
# reviewed lists fuzz/asan.supp (AddressSanitizer) and fuzz/lsan.supp (leaks), one entry per report.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:suppressions=$root/fuzz/asan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp:print_suppressions=0}"
