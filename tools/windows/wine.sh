# What test.sh and check_installer.sh share; sourced.

# Wine's drive Z: is the machine's root.
windows_path() {
    local path
    path=$(realpath -m "$1")
    echo "Z:${path//\//\\}"
}

# Waits for a program under Wine (PID) until it ends, or until FILE matches PATTERN (its report
# or its output is complete): under Wine a program with windows may stay after its work is
# done, and is then stopped. Gives up after SECONDS. Status: 0 when the report was seen.
stop_when_reported() {
    local pid=$1 file=$2 pattern=$3 seconds=$4
    local waited
    for ((waited = 0; waited < seconds; ++waited)); do
        kill -0 "$pid" 2>/dev/null || break
        if grep -q "$pattern" "$file" 2>/dev/null; then
            sleep 3
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            return 0
        fi
        sleep 1
    done
    return 1
}

# begin_checks WORK NAME: a check script's fresh work folder WORK/NAME, in $dir, and its results
# file WORK/NAME-results.txt, to which `record NAME STATUS` adds a line.
begin_checks() {
    dir="$1/$2"
    checks_results="$1/$2-results.txt"
    rm -rf "$dir"
    mkdir -p "$dir"
    : >"$checks_results"
}
record() { echo "$1 $2" >>"$checks_results"; }
