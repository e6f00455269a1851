#!/usr/bin/env bash
# Builds the libFuzzer harnesses (tests/fuzz) with clang in build/fuzz and runs them.
#   fuzz.sh SECONDS      each harness for SECONDS on every core (FX_FUZZ_JOBS to use fewer);
#                        new inputs gather in build/fuzz/corpus/NAME, findings in
#                        build/fuzz/findings
#   fuzz.sh --runs N     each harness for N executions over the committed seeds (the test
#                        command runs this; the slow fuzz_cli N/8, fuzz_preview N/4)
#   fuzz.sh --coverage   line coverage of src/ over the seeds and the gathered inputs
#   fuzz.sh --limits     the 32-bit Windows programs under Wine on effects files too large
#                        for their address space (tests/limits; builds build/windows)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
harnesses=(fuzz_load fuzz_text fuzz_documents fuzz_cli fuzz_emit fuzz_preview fuzz_bank)
jobs=${FX_FUZZ_JOBS:-$(nproc)}
build_jobs=$(( jobs < 8 ? jobs : 8 ))

configure() {  # build directory, extra cmake options...
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DFX_FUZZ=ON "$@" >/dev/null
  cmake --build "$dir" -j "$build_jobs" --target "${harnesses[@]}"
}

seeds() { echo "tests/fuzz/corpus/${1#fuzz_}"; }

# The dictionary option of a harness: the command line's words for fuzz_cli, none for the
# emitters and the preview (their inputs are packed bytes), the XML words for the rest.
dictionary() {
  case $1 in
    fuzz_cli) echo "-dict=tests/fuzz/cli.dict" ;;
    fuzz_emit|fuzz_preview|fuzz_bank) ;;
    *) echo "-dict=tests/fuzz/xml.dict" ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1:quarantine_size_mb=16
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

case ${1:-} in
  --runs)
    runs=${2:?--runs needs a count}
    configure build/fuzz
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    for name in "${harnesses[@]}"; do
      # fuzz_cli runs the whole program three times an input and fuzz_preview renders
      # sound: they take a share of the count that keeps them as quick as the others.
      count=$runs
      case $name in
        fuzz_cli) count=$(( runs / 8 )) ;;
        fuzz_preview) count=$(( runs / 4 )) ;;
      esac
      echo "== $name: $count runs"
      mkdir -p "$scratch/$name"
      # New inputs go to the scratch folder; the committed seeds are only read.
      if ! "build/fuzz/bin/$name" -runs="$count" $(dictionary "$name") \
        -artifact_prefix="$scratch/" "$scratch/$name" "$(seeds "$name")" >"$scratch/log" 2>&1; then
        tail -n 60 "$scratch/log" >&2
        echo "!! $name found a fault" >&2
        exit 1
      fi
      grep -E '^#[0-9]+ +DONE' "$scratch/log" || tail -n 1 "$scratch/log"
    done
    ;;
  --coverage)
    configure build/fuzz-coverage -DFX_FUZZ_COVERAGE=ON
    profiles=()
    for name in "${harnesses[@]}"; do
      mkdir -p "build/fuzz/corpus/$name"
      LLVM_PROFILE_FILE="build/fuzz-coverage/$name.profraw" \
        "build/fuzz-coverage/bin/$name" -runs=0 "build/fuzz/corpus/$name" \
        "$(seeds "$name")" >/dev/null 2>&1
      profiles+=("build/fuzz-coverage/$name.profraw")
    done
    llvm-profdata merge -o build/fuzz-coverage/all.profdata "${profiles[@]}"
    objects=()
    for name in "${harnesses[@]}"; do objects+=(-object "build/fuzz-coverage/bin/$name"); done
    llvm-cov report "${objects[@]:1}" -instr-profile=build/fuzz-coverage/all.profdata \
      "$top/src/text" "$top/src/xml" "$top/src/model" "$top/src/conversion" \
      "$top/src/platform/text_file.cpp" "$top/src/cli" "$top/src/asm" \
      "$top/src/player" "$top/src/preview"
    ;;
  --limits)
    # Two minutes of Wine with a process of 2 GiB: too long and too large for the test
    # command, so it runs here.
    taskset -c "0-$((build_jobs - 1))" bash scripts/build-windows.sh build/windows
    FX_SOURCE=$top FX_WINDOWS_EXE=$top/build/windows/fx2asm.exe bash tests/limits/wine.sh
    ;;
  ''|-*)
    sed -n '2,11p' "$0" >&2
    exit 2
    ;;
  *)
    seconds=$1
    configure build/fuzz
    mkdir -p build/fuzz/findings
    for name in "${harnesses[@]}"; do
      echo "== $name: $seconds s on $jobs cores"
      mkdir -p "build/fuzz/corpus/$name"
      "build/fuzz/bin/$name" -fork="$jobs" -max_total_time="$seconds" \
        $(dictionary "$name") -artifact_prefix=build/fuzz/findings/ \
        "build/fuzz/corpus/$name" "$(seeds "$name")" 2>&1 | tee "build/fuzz/$name.log" |
        grep -E '^#[0-9]+: cov' | tail -1
    done
    ;;
esac
