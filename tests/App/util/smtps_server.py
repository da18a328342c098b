#!/usr/bin/python3
# An SMTP server with TLS from the first byte and LOGIN authentication for the
# log mail tests. Prints its port, then serves until it is killed. Every AUTH
# attempt, MAIL command and accepted message is written to the output folder.
# A file "data-delay" there holds the seconds a message's DATA is answered late.
import argparse
import asyncio
import json
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

parser = argparse.ArgumentParser()
parser.add_argument("--cert", required=True)
parser.add_argument("--key", required=True)
parser.add_argument("--user", required=True)
parser.add_argument("--password", required=True)
parser.add_argument("--out", required=True)
args = parser.parse_args()


def note(line):
    with open(os.path.join(args.out, "commands.log"), "a", encoding="utf-8") as f:
        f.write(line + "\n")


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
          and auth_data.password.decode() == args.password)
    note("AUTH %s %s" % (mechanism, "ok" if ok else "refused"))
    return AuthResult(success=ok, handled=False)


class Handler:
    count = 0

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        note("MAIL " + address)
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        delay = os.path.join(args.out, "data-delay")
        if os.path.exists(delay):
            with open(delay, encoding="utf-8") as f:
                await asyncio.sleep(float(f.read()))
        Handler.count += 1
        base = os.path.join(args.out, "message-%d" % Handler.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos}, f)
        note("DATA %d" % Handler.count)
        return "250 Message accepted for delivery"


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(args.cert, args.key)
loop = asyncio.new_event_loop()
asyncio.set_event_loop(loop)
handler = Handler()


def protocol():
    return SMTP(handler, hostname="127.0.0.1", authenticator=authenticator, auth_required=True,
                auth_require_tls=False, loop=loop)


server = loop.run_until_complete(loop.create_server(protocol, "127.0.0.1", 0, ssl=context))
print(server.sockets[0].getsockname()[1], flush=True)
loop.run_forever()
