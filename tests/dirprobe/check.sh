# Sourced by the Dirprobe shell tests: `check <what> <expected> <actual>` prints an ok or
# not ok line and counts it in `passed` and `failed`.
passed=0
failed=0
check() {
    if [ "$2" == "$3" ]; then
        passed=$((passed + 1))
        echo "ok - $1"
    else
        failed=$((failed + 1))
        printf 'not ok - %s\n    expected: %s\n    actual:   %s\n' "$1" "$2" "$3"
    fi
}
