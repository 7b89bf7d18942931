"""A run over many hosts: peak RSS of one single pass whose feed links to 300 hosts, each on a
loopback address of its own (127.0.1.1 on) with a robots.txt of 500 KB of distinct rules.

Every item has 1,300 bytes of text, so no page is fetched: the pass asks each host for its
robots.txt and nothing else, and no host's pause is ever waited for. What the pass keeps is the
rules of the hosts it has seen. scripts/bench runs it through `measure`; run alone, it measures
the binary given (for a figure of another build):

    python3 bench/many_hosts.py --binary build/bench/adapter-feed \\
        --run-child build/bench/bench/bench_run_child
"""
import argparse
import asyncio
import os
import socket
import subprocess
import sys
import tempfile
import threading

HOSTS = 300
ROBOTS_BYTES = 500_000
TEXT_BYTES = 1300
USER_AGENT = "BenchBot/1.0 (+https://example.org/bot)"


def host_address(i):
    """The i-th host's address: 127.0.1.1 to 127.0.1.254, then 127.0.2.1 and on."""
    return f"127.0.{1 + i // 254}.{1 + i % 254}"


def robots_txt(address):
    """About 500 KB of Disallow rules for every agent, none of them shared with another host."""
    lines, size, i = ["User-agent: *\n"], 14, 0
    while size < ROBOTS_BYTES:
        line = f"Disallow: /{address}/{i:06d}/\n"
        lines.append(line)
        size += len(line)
        i += 1
    return "".join(lines).encode()


def feed(port):
    text = ("many hosts " * (TEXT_BYTES // 11 + 1))[:TEXT_BYTES].strip()
    items = "".join(
        f"<item><link>http://{host_address(i)}:{port}/item</link>"
        f"<description>{text} {i}</description></item>\n" for i in range(HOSTS))
    return ("<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Many hosts</title>\n"
            + items + "</channel></rss>\n").encode()


def answers(port):
    """What the many-hosts pass is served: the feed on 127.0.0.1, every host its robots.txt."""
    body = feed(port)

    def answer(address, target):
        if target == b"/feed.xml" and address == "127.0.0.1":
            return "200 OK", "application/rss+xml", body
        if target == b"/robots.txt":
            return "200 OK", "text/plain", robots_txt(address)
        return "404 Not Found", "text/plain", b"not here"
    return answer


class Server:
    """One asyncio server on 127.0.0.1 and on the addresses of `hosts` hosts, on one port.

    `answers(port)` gives the function that answers each request, (address, target) -> (status,
    media type, body). Connections are closed after each answer, or kept open when `keep_open`.
    """

    def __init__(self, answers, hosts=HOSTS, keep_open=False):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.respond = answers(self.port)
        self.hosts, self.keep_open = hosts, keep_open
        self.ready = threading.Event()
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self.run, daemon=True)

    async def answer(self, reader, writer):
        try:
            while True:
                head = await reader.readuntil(b"\r\n\r\n")
                target = head.split(b" ", 2)[1]
                status, kind, body = self.respond(writer.get_extra_info("sockname")[0], target)
                ending = "" if self.keep_open else "Connection: close\r\n"
                writer.write(f"HTTP/1.1 {status}\r\nContent-Type: {kind}\r\nContent-Length: "
                             f"{len(body)}\r\n{ending}\r\n".encode() + body)
                await writer.drain()
                if not self.keep_open:
                    break
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        finally:
            writer.close()

    def run(self):
        asyncio.set_event_loop(self.loop)
        addresses = ["127.0.0.1"] + [host_address(i) for i in range(self.hosts)]
        self.server = self.loop.run_until_complete(
            asyncio.start_server(self.answer, host=addresses, port=self.port))
        self.ready.set()
        self.loop.run_forever()

    def __enter__(self):
        self.thread.start()
        self.ready.wait()
        return self

    def __exit__(self, *exc):
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join()


# The certificate variables: a file they name is loaded at the start of every run, and the passes
# measured here are plain HTTP.
TRUST_VARIABLES = ("CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR")


def run_once(binary, run_child, config):
    """Peak RSS in KiB of one pass, and its records."""
    env = {k: v for k, v in os.environ.items() if k not in TRUST_VARIABLES}
    with tempfile.NamedTemporaryFile("r") as usage:
        done = subprocess.run([run_child, usage.name, binary, "--tarvex-interface", "1",
                               "--config", config], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env)
        if done.returncode != 0:
            sys.exit(f"many hosts: exit status {done.returncode}\n" + done.stderr.decode())
        return int(usage.read().split()[2]), done.stdout.decode()


def measure(binary, run_child, runs=3):
    """The largest peak RSS (KiB) of several passes, and how many doc records one wrote."""
    with Server(answers) as server, tempfile.TemporaryDirectory() as work:
        config = os.path.join(work, "many-hosts.toml")
        with open(config, "w") as f:
            f.write(f'corpus = "bench"\nurls = ["http://127.0.0.1:{server.port}/feed.xml"]\n'
                    f'user_agent = "{USER_AGENT}"\n')
        peak, docs = 0, 0
        for _ in range(runs):
            rss, records = run_once(binary, run_child, config)
            peak = max(peak, rss)
            docs = records.count('"t":"doc"')
        return peak, docs


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--binary", required=True)
    ap.add_argument("--run-child", required=True)
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    peak, docs = measure(os.path.abspath(args.binary), os.path.abspath(args.run_child), args.runs)
    print(f"{HOSTS} hosts, {docs} doc records: peak RSS {peak / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
