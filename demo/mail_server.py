#!/usr/bin/env python3
"""SMTP server on loopback for the mail tests and the demo distributor.

Binds 127.0.0.1 on --port (0: a free port) and prints the port it got on the first line of
stdout. Runs until SIGTERM or SIGINT, or, with --watch-stdin, until stdin is closed, so it
never outlives the process that started it.

Every accepted message is kept in --folder as NNNN.eml (the DATA bytes as received, after
dot-unstuffing, with their CR LF line ends) and NNNN.json:
  {"mail_from": "a@b", "rcpt_tos": ["c@d"], "authenticated": "user" or null}
Both are in place before the final "." is answered with 250. Numbering goes on after the
highest number already in the folder, so a restart never overwrites a kept message.

Authentication, --auth:
  none    EHLO lists no AUTH; mail is accepted without it (the default)
  login   EHLO lists AUTH LOGIN PLAIN; MAIL is refused until the client has logged in with
          --user and --password; plain-text AUTH is allowed without TLS
  plain   EHLO lists AUTH PLAIN only; mail is accepted without authentication too

Refusals:
  --reject-sender ADDR      MAIL FROM:<ADDR> gets "553 5.7.1 <ADDR>: Sender address rejected"
  --reject-recipient ADDR   RCPT TO:<ADDR> gets "550 5.1.1 <ADDR>: Recipient address rejected"
  --never-greet             connections are accepted and never get a byte
  --helo-only               EHLO gets "502 5.5.2 Error: command not recognized", as from a
                            server that knows only HELO
STARTTLS is offered with --tls-cert FILE --tls-key FILE; with --refuse-starttls as well it is
offered and then answered "454 4.7.0 TLS not available due to temporary reason", as a server
with a broken certificate store does.

--command-log FILE appends the verb of every command, with "clear" or "tls" for the
connection it came on ("AUTH clear"), one a line, before the command is answered. The AUTH
exchange's own lines (the credentials) are no commands and never appear.
"""

import argparse
import asyncio
import hmac
import json
import logging
import os
import re
import signal
import ssl
import sys
import threading
import traceback
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, TLSSetupException

HOST = "127.0.0.1"
SERVER_NAME = "mail.distributor.example"
SAVED_NAME = re.compile(r"^(\d+)\.(eml|json)$")


class MailServer(SMTP):
    # The prompts most servers send, rather than aiosmtpd's own.
    AuthLoginUsernameChallenge = "Username:"
    AuthLoginPasswordChallenge = "Password:"

    def __init__(self, handler, command_log=None, refuse_starttls=False, helo_only=False,
                 **options):
        super().__init__(handler, **options)
        if refuse_starttls:
            self._smtp_methods["STARTTLS"] = self.refuse_starttls
        if helo_only:
            self._smtp_methods["EHLO"] = self.refuse_ehlo
        if command_log:
            for verb, method in list(self._smtp_methods.items()):
                self._smtp_methods[verb] = self.logged(command_log, verb, method)

    async def refuse_ehlo(self, arg):
        await self.push("502 5.5.2 Error: command not recognized")

    async def refuse_starttls(self, arg):
        await self.push("454 4.7.0 TLS not available due to temporary reason")

    def logged(self, path, verb, method):
        async def run(arg):
            where = "tls" if self._tls_protocol else "clear"
            with open(path, "a", encoding="ascii") as log:
                log.write(f"{verb} {where}\n")
            await method(arg)

        return run


def same_address(a, b):
    return a.casefold() == b.casefold()


class Handler:
    def __init__(self, folder, reject_senders, reject_recipients):
        self.folder = folder
        self.reject_senders = reject_senders
        self.reject_recipients = reject_recipients
        self.number = max((int(m.group(1)) for m in map(SAVED_NAME.match, os.listdir(folder))
                           if m), default=0)

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if any(same_address(address, rejected) for rejected in self.reject_senders):
            return f"553 5.7.1 <{address}>: Sender address rejected"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if any(same_address(address, rejected) for rejected in self.reject_recipients):
            return f"550 5.1.1 <{address}>: Recipient address rejected"
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        login = session.login_data if session.authenticated else None
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "authenticated": login.decode("utf-8", "replace") if login is not None else None,
        }
        # One event loop serves every connection, so the number cannot be taken twice.
        self.number += 1
        name = f"{self.number:04d}"
        try:
            # The .json last: whoever sees it finds the .eml complete.
            self.write(name + ".eml", envelope.original_content)
            self.write(name + ".json", json.dumps(record, ensure_ascii=False).encode("utf-8"))
        except OSError as error:
            print(f"mail_server: could not keep message {name}: {error}", file=sys.stderr,
                  flush=True)
            return "451 4.3.0 Message could not be stored"
        return "250 OK"

    async def handle_exception(self, error):
        # A client that fails the TLS handshake is what a client that checks the certificate
        # does; anything else is a fault of this server, told on stderr.
        if not isinstance(error, (TLSSetupException, ConnectionError)):
            traceback.print_exception(error, file=sys.stderr)
        return "451 4.3.0 Error in processing"

    def write(self, name, data):
        target = os.path.join(self.folder, name)
        temporary = os.path.join(self.folder, "." + name + ".tmp")
        with open(temporary, "wb") as file:
            file.write(data)
            file.flush()
            os.fsync(file.fileno())
        os.replace(temporary, target)


def authenticator(user, password):
    expected = (os.fsencode(user), os.fsencode(password))

    def check(server, session, envelope, mechanism, auth_data):
        given = (bytes(auth_data.login or b""), bytes(auth_data.password or b""))
        if all(hmac.compare_digest(a, b) for a, b in zip(given, expected)):
            return AuthResult(success=True, auth_data=auth_data)
        return AuthResult(success=False, handled=False)

    return check


class HideAuth:
    """In mode "none" no AUTH line is listed, with or without TLS."""

    def __init__(self, handler):
        self.handler = handler

    def __getattr__(self, name):
        return getattr(self.handler, name)

    def __dir__(self):
        return sorted(set(dir(self.handler)) | {"handle_EHLO"})

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        return [line for line in responses if not line[4:].upper().startswith("AUTH")]


class Silent(asyncio.Protocol):
    """Takes the connection and never answers; what the client sends is dropped."""

    def data_received(self, data):
        pass


def tls_context(cert, key):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


def server_factory(args, loop):
    if args.never_greet:
        return Silent
    handler = Handler(args.folder, args.reject_sender, args.reject_recipient)
    options = {
        "hostname": SERVER_NAME,
        "ident": "Kvaltor test mail server",
        "loop": loop,
        "auth_require_tls": False,
    }
    if args.tls_cert:
        options["tls_context"] = tls_context(args.tls_cert, args.tls_key)
        options["refuse_starttls"] = args.refuse_starttls
    if args.command_log:
        options["command_log"] = args.command_log
    if args.helo_only:
        options["helo_only"] = True
    if args.auth == "login":
        options["auth_required"] = True
        options["authenticator"] = authenticator(args.user, args.password)
    elif args.auth == "plain":
        options["auth_exclude_mechanism"] = ["LOGIN"]
        options["authenticator"] = authenticator(args.user or "", args.password or "")
    else:
        options["auth_exclude_mechanism"] = ["LOGIN", "PLAIN"]
        handler = HideAuth(handler)
    return lambda: MailServer(handler, **options)


def quiet_exceptions(loop, context):
    # A client that hangs up or fails the TLS handshake is what tests do on purpose.
    error = context.get("exception")
    if isinstance(error, (ConnectionError, ssl.SSLError, asyncio.CancelledError)):
        return
    loop.default_exception_handler(context)


def watch_stdin(loop, stop):
    def wait():
        try:
            while sys.stdin.buffer.read(65536):
                pass
        finally:
            loop.call_soon_threadsafe(stop.set)

    threading.Thread(target=wait, daemon=True).start()


async def serve(args):
    loop = asyncio.get_running_loop()
    loop.set_exception_handler(quiet_exceptions)
    stop = asyncio.Event()
    for number in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(number, stop.set)
    if args.watch_stdin:
        watch_stdin(loop, stop)
    try:
        factory = server_factory(args, loop)
    except (OSError, ssl.SSLError) as error:
        print(f"mail_server: cannot use the certificate {args.tls_cert} and key {args.tls_key}: "
              f"{error}", file=sys.stderr, flush=True)
        return 1
    try:
        server = await loop.create_server(factory, HOST, args.port)
    except OSError as error:
        print(f"mail_server: cannot listen on {HOST}:{args.port}: {error.strerror}",
              file=sys.stderr, flush=True)
        return 1
    print(server.sockets[0].getsockname()[1], flush=True)
    await stop.wait()
    server.close()
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--folder", required=True, help="where accepted messages are kept")
    parser.add_argument("--auth", choices=["login", "none", "plain"], default="none")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--reject-recipient", action="append", default=[], metavar="ADDR")
    parser.add_argument("--reject-sender", action="append", default=[], metavar="ADDR")
    parser.add_argument("--never-greet", action="store_true")
    parser.add_argument("--helo-only", action="store_true")
    parser.add_argument("--tls-cert", metavar="FILE")
    parser.add_argument("--tls-key", metavar="FILE")
    parser.add_argument("--refuse-starttls", action="store_true")
    parser.add_argument("--command-log", metavar="FILE")
    parser.add_argument("--watch-stdin", action="store_true",
                        help="end when stdin is closed")
    args = parser.parse_args()
    if args.auth == "login" and (args.user is None or args.password is None):
        parser.error("--auth login needs --user and --password")
    if bool(args.tls_cert) != bool(args.tls_key):
        parser.error("--tls-cert and --tls-key go together")
    if args.refuse_starttls and not args.tls_cert:
        parser.error("--refuse-starttls needs --tls-cert and --tls-key")
    if not 0 <= args.port <= 65535:
        parser.error("--port must be 0 to 65535")
    try:
        os.makedirs(args.folder, exist_ok=True)
    except OSError as error:
        parser.error(f"cannot create --folder {args.folder}: {error.strerror}")

    # Plain-text AUTH without TLS is wanted here: loopback only, test accounts only.
    warnings.filterwarnings("ignore", message="Requiring AUTH while not requiring TLS")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    sys.exit(asyncio.run(serve(args)))


if __name__ == "__main__":
    main()
