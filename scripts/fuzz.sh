#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, seeds them
# from tests/fixtures and runs each for the given time. Not part of scripts/test.sh.
#
#   scripts/fuzz.sh [seconds per target, default 1800] [target ...]
#
# Environment: FUZZ_JOBS (targets run at once, default 8), FUZZ_BUILD (build folder, default
# build-fuzz), FUZZ_RSS_MB (memory limit per target, default 2048), FUZZ_TIMEOUT (seconds one input
# may take, default 10). Crashing inputs land in <build>/fuzz-out/<target>/; keep each one as a
# regression fixture under tests/fixtures/fuzz/. Exits 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-1800}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-8}
rss=${FUZZ_RSS_MB:-2048}
timeout=${FUZZ_TIMEOUT:-10}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DVERINDO_FUZZ=ON -DVERINDO_SANITIZE=ON -DVERINDO_BENCH=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's|^fuzz/\(fuzz_[a-z_]*\): CXX_EXECUTABLE_LINKER.*|\1|p' | sort)
fi
cmake --build "$build" --target "${targets[@]}"

corpus="$build/fuzz-corpus"
out="$build/fuzz-out"
python3 fuzz/make_seeds.py tests/fixtures "$corpus"
mkdir -p "$out"

run_one() {
    local target=$1
    local dir="$out/$target"
    mkdir -p "$dir" "$corpus/$target"
    local dict=()
    case $target in
        fuzz_read_docx | fuzz_read_xlsx | fuzz_read_pptx | fuzz_analyze_file | fuzz_mask_file | fuzz_decrypt_file)
            dict=(-dict=fuzz/ooxml.dict) ;;
    esac
    # The sanitizers stop at the first fault; leaks count as faults.
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/fuzz/$target" "${dict[@]}" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$rss" \
        -max_len=262144 -print_final_stats=1 -artifact_prefix="$dir/" "$corpus/$target" >"$dir/log.txt" 2>&1
}

pids=()
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 5; done
    echo "fuzzing $target for ${seconds}s"
    run_one "$target" &
    pids+=("$!")
done
status=0
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
done

printf '%-20s %12s %8s %s\n' target executions seconds findings
for target in "${targets[@]}"; do
    log="$out/$target/log.txt"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    findings=$(find "$out/$target" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' \) | wc -l)
    printf '%-20s %12s %8s %s\n' "$target" "${runs:-?}" "${time:-?}" "$findings"
    [ "$findings" -eq 0 ] || status=1
done
exit $status
