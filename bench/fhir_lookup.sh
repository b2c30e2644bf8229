#!/bin/sh
# The FHIR service under load, beside nginx serving the same answer as a
# static file in the same run, as the ceiling of what HTTP gives on this
# machine: wrk, CONNECTIONS connections for SECONDS seconds on $lookup, then
# on ValueSet $validate-code (what a validator asks for a bound element).
#
#   sh bench/fhir_lookup.sh [BUILD]        (default build/host)
#
# Environment: DURATION (seconds, default 20), CONNECTIONS (64), THREADS (4: the
# service's threads, nginx's workers and wrk's threads). Prints, for each,
# requests per second, p50 and p99 latency and errors, the service's memory
# (VmRSS) at start and end, the ratio of the two throughputs of each
# operation (goal: 0.5 or more) and the machine's load (uptime), since the
# machine may be shared.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/host}
seconds=${DURATION:-20}
connections=${CONNECTIONS:-64}
threads=${THREADS:-4}
service=$build/veltorix-fhir
for tool in wrk nginx curl; do
    command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] ||
        { echo "fhir_lookup.sh: $tool is missing (tools/install-deps.sh installs it)" >&2; exit 1; }
done
[ -x "$service" ] || { echo "fhir_lookup.sh: no $service: build the host preset" >&2; exit 1; }
nginx=$(command -v nginx || echo /usr/sbin/nginx)

work=$(mktemp -d)
service_pid=""
nginx_pid=""
cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

rss() { sed -n 's/^VmRSS:[[:space:]]*//p' "/proc/$1/status"; }

# The service, on a free port.
# Its log, one line (one write) a request, goes to /dev/null.
"$service" --builtin --listen 127.0.0.1:0 --threads "$threads" >"$work/service.out" 2>/dev/null &
service_pid=$!
for _ in $(seq 100); do
    grep -q '^listening on' "$work/service.out" 2>/dev/null && break
    sleep 0.05
done
base=$(sed -n 's/^listening on //p' "$work/service.out")
[ -n "$base" ] || { echo "fhir_lookup.sh: the service did not start" >&2; exit 1; }
lookup='CodeSystem/$lookup?system=https%3A%2F%2Fhlx.invalid%2Ffhir%2FCodeSystem%2FG09&code=75'
validate='ValueSet/$validate-code?url=https%3A%2F%2Fhlx.invalid%2Ffhir%2FValueSet%2FG09&system=https%3A%2F%2Fhlx.invalid%2Ffhir%2FCodeSystem%2FG09&code=75&display=Paris%20(75)'
mkdir -p "$work/www"
# nginx's workers run as another user: they must read the files.
chmod 755 "$work" "$work/www"
curl -sf "$base$lookup" >"$work/www/lookup.json"
curl -sf "$base$validate" >"$work/www/validate-code.json"

# nginx, the same answer as a file, on a port of its own.
port=$(( 20000 + $$ % 20000 ))
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes $threads;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/body;
    proxy_temp_path $work/proxy;
    fastcgi_temp_path $work/fastcgi;
    uwsgi_temp_path $work/uwsgi;
    scgi_temp_path $work/scgi;
    types { }
    default_type application/fhir+json;
    server {
        listen 127.0.0.1:$port;
        root $work/www;
    }
}
CONF
"$nginx" -c "$work/nginx.conf" -p "$work" >/dev/null 2>&1 &
nginx_pid=$!
for _ in $(seq 100); do
    curl -sf "http://127.0.0.1:$port/lookup.json" >/dev/null 2>&1 && break
    sleep 0.05
done

# wrk's summary: requests/s, p50, p99, errors.
measure() {
    wrk -t "$threads" -c "$connections" -d "${seconds}s" --latency "$1" >"$work/wrk.txt" 2>&1
    rps=$(sed -n 's/^Requests\/sec: *//p' "$work/wrk.txt")
    p50=$(awk '$1 == "50%" {print $2}' "$work/wrk.txt")
    p99=$(awk '$1 == "99%" {print $2}' "$work/wrk.txt")
    non2xx=$(sed -n 's/^ *Non-2xx or 3xx responses: *//p' "$work/wrk.txt")
    socket=$(sed -n 's/^ *Socket errors: *//p' "$work/wrk.txt")
    errors="${non2xx:-0} non-2xx${socket:+, socket errors: $socket}"
}

# The service's memory before the runs, every 5 s during them, and after them.
start_rss=$(rss "$service_pid")
( while sleep 5; do rss "$service_pid"; done ) >"$work/rss.txt" 2>/dev/null &
sampler=$!

# One operation: the service, then nginx serving its answer as a file.
against_nginx() {
    measure "$base$2"
    service_rps=$rps
    printf 'veltorix-fhir %s: %s req/s, p50 %s, p99 %s, errors: %s\n' "$1" "$rps" "$p50" "$p99" "$errors"
    measure "http://127.0.0.1:$port/$3"
    printf 'nginx, the same answer as a static file: %s req/s, p50 %s, p99 %s, errors: %s\n' \
        "$rps" "$p50" "$p99" "$errors"
    printf '%s ratio: %s (goal: 0.5 or more); %s bytes an answer\n' "$1" \
        "$(awk -v a="$service_rps" -v b="$rps" 'BEGIN {printf "%.2f", a / b}')" "$(wc -c <"$work/www/$3")"
}
against_nginx '$lookup' "$lookup" lookup.json
against_nginx 'ValueSet $validate-code' "$validate" validate-code.json

kill "$sampler" 2>/dev/null || true
end_rss=$(rss "$service_pid")
printf 'veltorix-fhir memory: %s at start, %s every 5 s, %s at end\n' "$start_rss" \
    "$(tr '\n' ',' <"$work/rss.txt" | sed 's/,$//; s/,/, /g')" "$end_rss"
printf '%s connections, %s threads, %ss each; uptime:%s\n' \
    "$connections" "$threads" "$seconds" "$(uptime | sed 's/^[^,]*up/ up/')"
