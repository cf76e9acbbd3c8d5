# ./test --sanitize: the tests once more under sanitizers. Sourced by ./test;
# expects ROOT and the functions of scripts/common.sh.
#
# 1. AddressSanitizer with UndefinedBehaviorSanitizer, in build-asan/:
#    everything but the benchmarks, and every test (unit, script, demo).
# 2. ThreadSanitizer, in build-tsan/: only the targets and tests listed in
#    scripts/sanitizers/tsan-tests.
# Reports from outside the engine are suppressed by the files beside the
# list (one line each, saying why); any other report fails its test.

SANITIZER_FILES="$ROOT/scripts/sanitizers"

# Optimised a little and with line tables only: the reports still name file
# and line, and the builds, most of the sanitizer runs' time, take about a
# third less processor time than at -O2 -g.
SANITIZED_FLAGS="-O1 -g1 -DNDEBUG"

sanitized_configure() {
  local dir="$1" sanitizer="$2"
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$SANITIZED_FLAGS" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$SANITIZED_FLAGS" \
      -DENGINE_SANITIZE="$sanitizer" -DENGINE_BUILD_BENCHMARKS=OFF
  fi
}

# ctest in the AddressSanitizer build folder (the first argument) with the
# sanitizers' settings; further arguments go to ctest.
asan_ctest() {
  local dir="$1"
  shift
  # LeakSanitizer sees what a library's globals point to only while it is
  # loaded; SDL unloads Mesa's GL driver when its video subsystem ends, and
  # the driver's own set-up would then count as leaked. Preloaded, the driver
  # stays for the whole process (the sanitizer runtime need not come first
  # for that).
  local gl_driver
  gl_driver="/usr/lib/$(gcc -dumpmachine)/dri/swrast_dri.so"
  [[ -f "$gl_driver" ]] || gl_driver=""
  # A report ends its process with status 86, which no test expects: the
  # game's own status 1 (a start that cannot go on) stays its own.
  LD_PRELOAD="$gl_driver" \
  ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:verify_asan_link_order=0:exitcode=86" \
  LSAN_OPTIONS="suppressions=$SANITIZER_FILES/lsan.supp:print_suppressions=0:exitcode=86" \
  UBSAN_OPTIONS="suppressions=$SANITIZER_FILES/ubsan.supp:print_stacktrace=1:halt_on_error=1:exitcode=86" \
    ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" "$@"
}

run_sanitized_tests() {
  local asan_dir="${ASAN_BUILD_DIR:-$ROOT/build-asan}"
  local tsan_dir="${TSAN_BUILD_DIR:-$ROOT/build-tsan}"

  echo "== AddressSanitizer and UndefinedBehaviorSanitizer ($asan_dir)"
  sanitized_configure "$asan_dir" address
  cmake --build "$asan_dir"
  local results="$asan_dir/Testing/sanitized-results.xml"
  if ! asan_ctest "$asan_dir" --output-junit "$results" "$@"; then
    # LeakSanitizer's tracer now and then crashes at a process's end, before
    # it has checked anything. When that is all that went wrong, those tests
    # get one more run; any other failure stands.
    local broken_down
    broken_down=$(/usr/bin/python3 "$SANITIZER_FILES/leak_checker_failures.py" "$results") || exit 1
    echo "== LeakSanitizer broke down in these tests; once more:"
    echo "$broken_down"
    asan_ctest "$asan_dir" --rerun-failed
  fi

  echo "== ThreadSanitizer ($tsan_dir)"
  local targets=() patterns=() target pattern
  while read -r target pattern; do
    [[ -z "$target" || "$target" == \#* ]] && continue
    [[ " ${targets[*]} " == *" $target "* ]] || targets+=("$target")
    patterns+=("$pattern")
  done < "$SANITIZER_FILES/tsan-tests"
  local selection
  selection=$(IFS='|'; echo "${patterns[*]}")
  sanitized_configure "$tsan_dir" thread
  cmake --build "$tsan_dir" --target "${targets[@]}"
  TSAN_OPTIONS="suppressions=$SANITIZER_FILES/tsan.supp:print_suppressions=0:second_deadlock_stack=1:exitcode=86" \
    ctest --test-dir "$tsan_dir" --output-on-failure -j "$(nproc)" -R "$selection" "$@"
}
