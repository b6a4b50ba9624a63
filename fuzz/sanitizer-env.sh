# Sourced (with $root set to the repository) by the fuzz and sanitized-test scripts: the
# sanitizers' options for this project. Reports from inside system libraries are suppressed by the
# reviewed lists fuzz/asan.supp (AddressSanitizer) and fuzz/lsan.supp (leaks), one entry per report.
# intercept_tls_get_addr=0: clang 14's leak check keeps its own record of each thread's dynamic TLS
# blocks and, with Debian 12's glibc, can read a stale one (a "DTLS" range from 0x1080, seen in a
# test that starts and stops the engine twice); its tracer then crashes at exit ("Tracer caught signal 11")
# instead of checking. The blocks themselves are heap blocks that glibc's own tables point at, so
# the leak check still finds what they hold (the whole suite runs clean with this).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0:suppressions=$root/fuzz/asan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp:print_suppressions=0}"
