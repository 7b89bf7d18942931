"""Serves one folder on several loopback ports at once, over HTTP or HTTPS, keeping connections
open between requests as real servers do: the hosts of scripts/bench's passes over many hosts.

Usage: python3 hosts.py FOLDER CERTIFICATE KEY PORT... where a port written as tls:PORT is served
over HTTPS with the certificate and key. Runs until it is terminated.
"""
import functools
import http.server
import ssl
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # the connection stays open after each answer

    def log_message(self, *args):
        pass


def main():
    folder, certificate, key, *ports = sys.argv[1:]
    handler = functools.partial(Handler, directory=folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    servers = []
    for port in ports:
        tls = port.startswith("tls:")
        server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port.removeprefix("tls:"))),
                                                 handler)
        if tls:
            server.socket = context.wrap_socket(server.socket, server_side=True)
        servers.append(server)
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    threading.Event().wait()


if __name__ == "__main__":
    main()
