# Sourced by the checked runs: every sanitizer report ends the process with a failure; leaks are
# reported except those inside Qt's own caches, which tests/lsan.supp names. Qt is built without
# frame pointers, so only the slow unwinder sees the Qt frames those names match.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
