#!/usr/bin/env python3
"""HTTP/1.1 server on loopback for the network tests and the demo.

Serves the files under --root. Binds 127.0.0.1 on --port (0: a free port) and prints the port
it got on the first line of stdout. Ends when stdin is closed, so it never outlives the process
that started it.

Every request is recorded before it is answered, as one JSON line appended to --log:
  {"line": "GET /a HTTP/1.1", "headers": [["Host", "127.0.0.1:4711"], ...]}
Requests in absolute form ("GET http://host/a HTTP/1.1", as a client sends them to a proxy)
are served by their path too, so the server can stand in for a proxy.

Faults per path, --fault PATH=SPEC, any number of times:
  404, 500, ...      answer with that status and a short text body
  "302 LOCATION"     answer with that status and the Location header
  drop               send the headers with the full Content-Length, half the body, then close
  "slow [SECONDS]"   trickle the body over SECONDS (default 2)
  silent             read the request and never answer (until the client goes away)
  endless            answer 200 with a chunked body (no Content-Length) that never ends, until
                     the client goes away
  longheaders        answer 200 with a header line of 256 KiB, beyond what any client takes
"""

import argparse
import json
import os
import socket
import sys
import threading
import time
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit


def parse_fault(text):
    path, sep, spec = text.partition("=")
    if not sep or not path.startswith("/"):
        raise argparse.ArgumentTypeError(f"fault must be /path=spec: {text!r}")
    words = spec.split()
    if not words:
        raise argparse.ArgumentTypeError(f"empty fault for {path}")
    kind = words[0]
    if kind.isdigit():
        fault = {"status": int(kind)}
        if len(words) > 1:
            fault["location"] = words[1]
    elif kind == "slow":
        fault = {"kind": "slow", "seconds": float(words[1]) if len(words) > 1 else 2.0}
    elif kind in ("drop", "silent", "endless", "longheaders"):
        fault = {"kind": kind}
    else:
        raise argparse.ArgumentTypeError(f"unknown fault {spec!r}")
    return path, fault


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KvaltorTestServer/1"

    def log_message(self, format, *args):
        pass

    def record(self):
        entry = {"line": self.requestline, "headers": [[k, v] for k, v in self.headers.items()]}
        with self.server.log_lock, open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    def do_GET(self):
        self.record()
        path = unquote(urlsplit(self.path).path)
        fault = self.server.faults.get(path)
        if fault and "status" in fault:
            self.answer_status(fault["status"], fault.get("location"))
        elif fault and fault["kind"] == "silent":
            self.stay_silent()
        elif fault and fault["kind"] == "endless":
            self.send_endless()
        elif fault and fault["kind"] == "longheaders":
            self.send_long_headers()
        else:
            body = self.read_file(path)
            if body is None:
                self.answer_status(404)
            elif fault and fault["kind"] == "drop":
                self.send_body(body, cut=len(body) // 2)
            elif fault and fault["kind"] == "slow":
                self.send_body(body, seconds=fault["seconds"])
            else:
                self.send_body(body)

    def read_file(self, path):
        root = self.server.root
        full = os.path.realpath(os.path.join(root, path.lstrip("/")))
        if os.path.commonpath([root, full]) != root or not os.path.isfile(full):
            return None
        with open(full, "rb") as file:
            return file.read()

    def answer_status(self, code, location=None):
        try:
            phrase = HTTPStatus(code).phrase
        except ValueError:
            phrase = ""
        body = f"{code} {phrase}\n".encode()
        self.send_response(code)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_body(self, body, cut=None, seconds=0.0):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if cut is not None:
            self.wfile.write(body[:cut])
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
        elif seconds > 0:
            pieces = 20
            step = max(1, -(-len(body) // pieces))
            for start in range(0, len(body), step):
                self.wfile.write(body[start:start + step])
                self.wfile.flush()
                time.sleep(seconds / pieces)
        else:
            self.wfile.write(body)

    def send_endless(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        chunk = b"%x\r\n%s\r\n" % (65536, b"[Options]\r\n".ljust(65536, b"x"))
        try:
            while True:
                self.wfile.write(chunk)
        except OSError:
            pass
        self.close_connection = True

    def send_long_headers(self):
        self.send_response(200)
        self.send_header("X-Padding", "x" * (256 * 1024))
        self.send_header("Content-Length", "0")
        self.end_headers()
        self.close_connection = True

    def stay_silent(self):
        try:
            while self.connection.recv(65536):
                pass
        except OSError:
            pass
        self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that hangs up mid-answer is what several tests do on purpose.
        if not isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True, help="file the requests are appended to")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--fault", type=parse_fault, action="append", default=[])
    args = parser.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.root = os.path.realpath(args.root)
    server.log_path = args.log
    server.log_lock = threading.Lock()
    server.faults = dict(args.fault)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    print(server.server_address[1], flush=True)
    # The parent closes stdin, or dies: either way we are done.
    sys.stdin.buffer.read()
    os._exit(0)


if __name__ == "__main__":
    main()
