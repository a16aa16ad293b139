#!/usr/bin/env bash
# with-postgres.sh COMMAND [ARGS…]: runs COMMAND beside a throw-away PostgreSQL server.
#
# The server lives in a temporary folder (initdb), listens on 127.0.0.1 at a free port and on a
# Unix socket in that folder only, and is stopped and removed when COMMAND ends. COMMAND finds it
# through RECONCILE_PG_CONNECTION, a connection string
# "Provider=PostgreSQL;Data Source=127.0.0.1:PORT/postgres;User ID=reconcile;Password=…".
# The password is made up for this run and never printed. Without server binaries COMMAND runs
# alone and the PostgreSQL test cases skip.
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGS…]" >&2
    exit 2
fi

bin=""
for candidate in /usr/lib/postgresql/*/bin; do
    [ -x "$candidate/initdb" ] && bin="$candidate"
done
if [ -z "$bin" ]; then
    echo "with-postgres: no PostgreSQL server binaries found; running without a server" >&2
    exec "$@"
fi

dir="$(mktemp -d "${TMPDIR:-/tmp}/reconcile-pg.XXXXXX")"
as=()
if [ "$(id -u)" -eq 0 ]; then
    # The server refuses to run as root.
    owner=postgres
    id "$owner" >/dev/null 2>&1 || owner=nobody
    chown "$owner" "$dir"
    as=(runuser -u "$owner" --)
fi

stop() {
    "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap stop EXIT

password="$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')"
(umask 077 && printf '%s\n' "$password" >"$dir/pwfile")
[ ${#as[@]} -gt 0 ] && chown "$owner" "$dir/pwfile"
"${as[@]}" "$bin/initdb" -D "$dir/data" -U reconcile --pwfile="$dir/pwfile" --auth=scram-sha-256 \
    -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
    echo "with-postgres: initdb failed:" >&2
    cat "$dir/initdb.log" >&2
    exit 1
}
rm -f "$dir/pwfile"

started=""
for _ in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 40000))
    if "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c max_connections=200" \
        start >/dev/null 2>&1; then
        started=1
        break
    fi
done
if [ -z "$started" ]; then
    echo "with-postgres: the server did not start:" >&2
    tail -n 20 "$dir/server.log" >&2 || true
    exit 1
fi

export RECONCILE_PG_CONNECTION="Provider=PostgreSQL;Data Source=127.0.0.1:$port/postgres;User ID=reconcile;Password=$password"
echo "with-postgres: PostgreSQL server on 127.0.0.1:$port (stopped at exit)" >&2
status=0
"$@" || status=$?
exit $status
