# shellcheck shell=bash
# Shared by scripts/run-demo and scripts/walkthrough, sourced, not run: lays out a demo
# installation beside the demo distributor's web folder and starts the distributor's web and
# mail servers on loopback.
#
#   demo_lay_out BUILD INSTALL_DIR WEB_ROOT WEB_PORT MAIL_PORT
#   demo_start_servers WEB_ROOT WEB_PORT MAIL_FOLDER MAIL_PORT WEB_LOG MAIL_LOG
#   demo_stop_servers
#
# demo_start_servers sets demo_web_server and demo_mail_server to the servers' process ids;
# the caller stops them with demo_stop_servers, from its EXIT trap.

demo_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
demo_web_server=
demo_mail_server=

# The program keeps its files beside its executable, so the installation gets its own copy.
# A saved order, the settings and the mails received stay as they are.
demo_lay_out() {
    local build=$1 install_dir=$2 web_root=$3 web_port=$4 mail_port=$5
    mkdir -p "$install_dir/xls"
    cp "$build/Kvaltor" "$build"/libkvaltor_*.so "$install_dir/"
    cp "$build/xls/template.xls" "$install_dir/xls/template.xls"
    "$build/demo/kvaltor-demo-setup" "$install_dir" --web-port "$web_port" \
        --web-root "$web_root" --smtp-port "$mail_port"
}

# Waits until the server has written to its log that it listens (the line matching the
# pattern), at most 10 s; fails at once when it has ended. Another program on the port would
# answer there too, so it is the log that tells.
demo_wait_for_server() {
    local pid=$1 port=$2 what=$3 log=$4 ready=$5 tries
    for ((tries = 0; tries < 100; tries++)); do
        if grep -Eq -- "$ready" "$log" 2>/dev/null; then
            return 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "The demo $what did not start on port $port; see $log." >&2
            return 1
        fi
        sleep 0.1
    done
    echo "The demo $what does not listen on port $port; see $log." >&2
    return 1
}

demo_start_servers() {
    local web_root=$1 web_port=$2 mail_folder=$3 mail_port=$4 web_log=$5 mail_log=$6
    mkdir -p "$mail_folder"
    # The distributor's web server: "Загрузить прайс" fetches /files/orvendi/ from it.
    /usr/bin/python3 -u -m http.server "$web_port" --bind 127.0.0.1 --directory "$web_root" \
        >"$web_log" 2>&1 &
    demo_web_server=$!
    # The distributor's mail server: "Оформить заказ" and "Отправить заявку" mail to it with
    # the account of the demo installation; it keeps every mail in the mail folder.
    /usr/bin/python3 "$demo_top/demo/mail_server.py" --port "$mail_port" --folder "$mail_folder" \
        --auth login --user demo --password demo >"$mail_log" 2>&1 &
    demo_mail_server=$!
    demo_wait_for_server "$demo_web_server" "$web_port" "web server" "$web_log" \
        "^Serving HTTP on .* port $web_port " &&
        demo_wait_for_server "$demo_mail_server" "$mail_port" "mail server" "$mail_log" \
            "^$mail_port\$"
}

demo_stop_servers() {
    local pid
    for pid in $demo_web_server $demo_mail_server; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    demo_web_server=
    demo_mail_server=
}
