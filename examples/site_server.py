#!/usr/bin/env python3
"""Serves a directory on a free loopback port for the demo.

Usage: site_server.py DIR PORT_FILE LOG_FILE
Writes the chosen port to PORT_FILE once it listens, and one line per request to LOG_FILE.
"""
import functools
import http.server
import os
import sys


def main():
    directory, port_file, log_file = sys.argv[1:4]
    log = open(log_file, "a", buffering=1)

    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, format, *args):
            pass

        def log_request(self, code="-", size="-"):
            log.write(f"{self.command} {self.path} {code} {self.headers.get('User-Agent', '')}\n")

    handler = functools.partial(Handler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    with open(port_file + ".part", "w") as out:
        out.write(f"{server.server_port}\n")
    os.replace(port_file + ".part", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
