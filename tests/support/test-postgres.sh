#!/bin/sh
# A PostgreSQL server of a test's own, on a Unix socket in DIR only (no TCP), run by an
# unprivileged user (nobody when the test runs as root), with the user tarvex and a password:
#   test-postgres.sh start DIR PASSWORD   makes the cluster on the first start, then starts it
#   test-postgres.sh stop DIR             stops it (fast: open sessions are ended)
#   test-postgres.sh driver               the path of the PostgreSQL Unicode ODBC driver
# Exits 77 with the reason on standard error when the machine cannot give it.
set -eu
action=$1

driver() {
    for path in /usr/lib/*/odbc/psqlodbcw.so /usr/lib/odbc/psqlodbcw.so /usr/lib64/psqlodbcw.so; do
        [ -f "$path" ] && { echo "$path"; return 0; }
    done
    echo "no PostgreSQL ODBC driver (psqlodbcw.so): sh scripts/install-deps.sh test" >&2
    exit 77
}

bindir() {
    for dir in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -t/ -k4 -n -r); do
        [ -x "$dir/initdb" ] && { echo "$dir"; return 0; }
    done
    echo "no PostgreSQL server (initdb) on this machine: sh scripts/install-deps.sh test" >&2
    exit 77
}

# The server refuses to run as root: as root, everything runs as nobody.
as_owner() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

case "$action" in
driver) driver ;;
start)
    dir=$2 password=$3
    bin=$(bindir)
    if [ "$(id -u)" = 0 ]; then
        if ! runuser -u nobody -- true 2>/dev/null; then
            echo "cannot run the server as an unprivileged user (runuser -u nobody failed)" >&2
            exit 77
        fi
        chown nobody "$dir"
        if ! runuser -u nobody -- test -w "$dir"; then
            echo "nobody cannot reach $dir (a folder above it is closed to other users)" >&2
            exit 77
        fi
    fi
    chmod 700 "$dir"
    if [ ! -d "$dir/data" ]; then
        printf '%s\n' "$password" >"$dir/password"
        [ "$(id -u)" = 0 ] && chown nobody "$dir/password"
        if ! as_owner "$bin/initdb" -D "$dir/data" -U tarvex --pwfile="$dir/password" \
            --auth=scram-sha-256 -E UTF8 --no-locale -N >"$dir/initdb.log" 2>&1; then
            echo "initdb failed:" >&2
            tail -n 5 "$dir/initdb.log" >&2
            exit 1
        fi
        rm -f "$dir/password"
    fi
    # fsync off: a test's cluster lives for the test, and the disk is shared.
    if ! as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
        -o "-c listen_addresses='' -k $dir -p 5432 -c fsync=off" start >/dev/null; then
        echo "the server did not start:" >&2
        tail -n 5 "$dir/server.log" >&2
        exit 1
    fi
    ;;
stop)
    dir=$2
    bin=$(bindir)
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop >/dev/null
    ;;
*)
    echo "usage: test-postgres.sh start DIR PASSWORD | stop DIR | driver" >&2
    exit 2
    ;;
esac
