"""The side-by-side measurement behind scripts/bench (which installs the peers, then runs this).

Every reading is a whole process: CPU time (user + system) and peak RSS come from the kernel's
accounting of that one child (wait4, taken by bench_run_child). The cost of starting a reader is
measured on a tiny input and subtracted, so the figures are those of the reading alone. Each
measurement is the median of several runs; peak RSS is the largest seen. Whole single passes of adapter-feed against a
loopback server are measured the same way, beside the reading of the same bytes, and so is the
handshake, beside a C program that prints one line; the CPU of each further HTTPS host, beside a
plain libcurl program; and last, the peak RSS of a pass over many hosts (bench/many_hosts.py).
"""
import argparse
import contextlib
import io
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

import many_hosts

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PYTHON = "/usr/bin/python3"
PEER = os.path.join(ROOT, "bench", "peer.py")
MB = 1e6
MIB = 1024 * 1024
USER_AGENT = "BenchBot/1.0 (+https://example.org/bot)"
RUN_CHILD = None  # bench_run_child in the build directory, set by main


def sh(cmd, **kw):
    subprocess.run(cmd, check=True, **kw)


def build(build_dir):
    sh(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
        "-DADAPTER_FEED_BENCH=ON", "-DADAPTER_FEED_TESTS=OFF", "-DADAPTER_FEED_SANITIZE=OFF"],
       stdout=subprocess.DEVNULL)
    sh(["cmake", "--build", build_dir, "-j", str(os.cpu_count() or 2), "--target",
        "adapter-feed", "bench_make_inputs", "bench_read_body", "feed_bench", "bench_print_line",
        "bench_run_child", "bench_libcurl_peer", "bench_unconfined", "bench_pugixml_peer",
        "bench_short_pause"],
       stdout=subprocess.DEVNULL)


# This process's environment without the certificate variables: a file they name is loaded at
# the start of every run, which would be measured as the program's own cost. Only the HTTPS
# passes name one, their own.
PLAIN_ENV = {k: v for k, v in os.environ.items() if k not in many_hosts.TRUST_VARIABLES}


def run_once(cmd, env=None):
    """CPU seconds and peak RSS in KiB of one child, and what it printed.

    What the child prints goes through a pipe that is read as it comes, the way a host reads an
    adapter's records. The child has PLAIN_ENV, or `env`."""
    with tempfile.TemporaryFile() as err, tempfile.NamedTemporaryFile("r") as usage:
        child = subprocess.run([RUN_CHILD, usage.name, *cmd], stdout=subprocess.PIPE, stderr=err,
                               env=PLAIN_ENV if env is None else env)
        if child.returncode != 0:
            err.seek(0)
            sys.exit(f"{' '.join(cmd)}: exit status {child.returncode}\n"
                     + err.read().decode(errors="replace"))
        user, system, rss = usage.read().split()
        return float(user) + float(system), int(rss), child.stdout.decode()


# Every measurement is made in rounds, each command once per round, so that the two sides of a
# ratio see the same load on a shared machine: the report is first laid out to learn the
# commands (PLAN), they are run, and then it is laid out again with the figures (RESULTS).
PLAN, RESULTS = {}, None


def measure(cmd, runs, env=None):
    """Median CPU seconds, largest peak RSS (KiB) and the output of several runs."""
    key = (tuple(cmd), tuple(sorted(env.items())) if env is not None else None)
    if RESULTS is None:
        PLAN[key] = max(PLAN.get(key, 0), runs)
        return 1.0, 1, "items 1\n"
    return RESULTS[key]


def run_rounds():
    global RESULTS
    times, peaks, printed = {}, {}, {}
    for round in range(max(PLAN.values())):
        for key, runs in PLAN.items():
            if round >= runs:
                continue
            cmd, env = key
            cpu, rss, out = run_once(list(cmd), dict(env) if env is not None else None)
            times.setdefault(key, []).append(cpu)
            peaks[key] = max(peaks.get(key, 0), rss)
            printed[key] = out
    RESULTS = {key: (statistics.median(times[key]), peaks[key], printed[key]) for key in PLAN}


class Reader:
    def __init__(self, name, command, baseline, runs):
        self.name, self.command, self.runs = name, command, runs
        self.start, _, _ = measure(command(baseline), max(runs, 5))

    def read(self, *args):
        cpu, rss, printed = measure(self.command(*args), self.runs)
        return max(cpu - self.start, 1e-6), rss, printed


def single_pass(binary, config, urls, runs, env=None):
    """Measures a single pass of `binary` over the URLs, its configuration written to `config`."""
    with open(config, "w") as f:
        f.write(f'corpus = "bench"\nurls = {json.dumps(urls)}\nuser_agent = "{USER_AGENT}"\n')
    return measure([binary, "--tarvex-interface", "1", "--config", config], runs, env)


def mbps(size, cpu):
    return size / cpu / MB


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(lines)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, deadline=10.0):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return
        except OSError:
            time.sleep(0.05)
    sys.exit(f"the loopback server on port {port} did not start")


PASS_INPUTS = ["rss.xml", "atom.xml", "tiny-items.xml", "page-item.xml"]


class Passes:
    """Single passes of adapter-feed over feeds served on 127.0.0.1, records read from a pipe.

    The served inputs carry the loopback address in their links. Their robots.txt refuses the
    tiny items' links, so that pass writes one skip record per item and fetches no page; the
    page input is a one-item feed whose short text sends the pass to the article page.
    """

    def __init__(self, build_dir, out_dir, runs):
        self.binary = os.path.join(build_dir, "adapter-feed")
        self.peer = os.path.join(build_dir, "bench", "bench_libcurl_peer")
        self.runs = runs
        self.port = free_port()
        self.serve = os.path.join(out_dir, "serve")
        os.makedirs(self.serve, exist_ok=True)
        self.base = f"http://127.0.0.1:{self.port}"
        sh([os.path.join(build_dir, "bench", "bench_make_inputs"), self.serve, self.base],
           stdout=subprocess.DEVNULL)
        shutil.copyfile(os.path.join(self.serve, "pass-robots.txt"),
                        os.path.join(self.serve, "robots.txt"))
        self.work = tempfile.TemporaryDirectory()

    def path(self, name):
        return os.path.join(self.serve, name)

    def url(self, name):
        return f"{self.base}/{name}"

    def command(self, name, binary=None):
        """The command of a single pass over one feed, by `binary` (adapter-feed by default)."""
        config = os.path.join(self.work.name, f"{name}.toml")
        with open(config, "w") as f:
            f.write(f'corpus = "bench"\nurls = ["{self.url(name)}"]\n'
                    f'user_agent = "{USER_AGENT}"\n')
        return [binary or self.binary, "--tarvex-interface", "1", "--config", config]

    def run(self, name):
        """Median CPU seconds, peak RSS (KiB) and records of one single pass over one feed."""
        cpu, rss, records = measure(self.command(name), self.runs)
        return cpu, rss, records.count("\n")

    def peer_writing(self, name):
        """Median CPU seconds of the libcurl peer asking for robots.txt and the feed, as the pass
        over it does, and writing the pass's records as the pass writes them."""
        records = os.path.join(self.work.name, f"{name}.jsonl")
        if not os.path.exists(records):
            with open(records, "wb") as out:
                sh(self.command(name), stdout=out, env=PLAIN_ENV)
        return measure([self.peer, "--records", records, SYSTEM_BUNDLE, self.url("robots.txt"),
                        self.url(name)], self.runs)[0]

    def __enter__(self):
        self.server = subprocess.Popen(
            [PYTHON, "-m", "http.server", str(self.port), "--bind", "127.0.0.1", "--directory",
             self.serve], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_port(self.port)
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        self.server.wait()
        self.work.cleanup()


POLL_FEEDS = 300
POLL_ITEMS = 6  # 1,800 items in all: the 2,048 remembered hold every one, so none is new again


class PollPass:
    """What a feed costs in a pass over POLL_FEEDS feeds on as many loopback hosts, beside a plain
    libcurl program making the same requests.

    Each host (127.0.1.1 on, one asyncio server, connections kept open) serves a small robots.txt
    and a feed of POLL_ITEMS items with 1,300 bytes of text each, linking to the host itself, so no
    page is fetched. The adapter is bench_short_pause, the program built without the pause between
    two requests to one host: a pass asks each host for its robots.txt and then its feed, which
    would otherwise wait a second a feed, and a process that sleeps pays for waking up where the
    peer, which never sleeps, does not. A single pass over the feeds, less one over the first
    feed, is the first pass; the same feeds listed twice, less once, is a later pass: robots.txt
    known, nothing new, one request and one mark a feed. The peer (bench/libcurl_peer.c) fetches
    the same URLs in the same order; run again with --records, it also writes the adapter's own
    records of that pass, each feed's after its feed, one write a line: what the records cost a
    program that does nothing else.
    """

    def __init__(self, build_dir, runs):
        self.binary = os.path.join(build_dir, "bench", "bench_short_pause")
        self.peer = os.path.join(build_dir, "bench", "bench_libcurl_peer")
        self.runs = runs
        self.work = tempfile.TemporaryDirectory()
        self.server = many_hosts.Server(self.answers, hosts=POLL_FEEDS, keep_open=True)

    @staticmethod
    def answers(port):
        words = "Each host serves a feed of its own, and the pass reads them all in turn. "
        text = (words * (1300 // len(words) + 1))[:1300].strip()
        robots = b"User-agent: *\nDisallow: /private\n"
        feeds = {}
        for i in range(POLL_FEEDS):
            host = many_hosts.host_address(i)
            items = "".join(
                f"<item><title>Story {n} of {host}</title>"
                f"<link>http://{host}:{port}/items/{n}</link>"
                f"<pubDate>Fri, 01 Mar 2024 {n:02d}:00:00 GMT</pubDate>"
                f"<description>{text} {n}</description></item>\n" for n in range(POLL_ITEMS))
            feeds[host] = ('<?xml version="1.0"?>\n<rss version="2.0"><channel><title>'
                           f"{host}</title>\n{items}</channel></rss>\n").encode()

        def answer(address, target):
            if target == b"/robots.txt":
                return "200 OK", "text/plain", robots
            if target == b"/feed.xml" and address in feeds:
                return "200 OK", "application/rss+xml", feeds[address]
            return "404 Not Found", "text/plain", b"not here"
        return answer

    def feed_url(self, i):
        return f"http://{many_hosts.host_address(i)}:{self.server.port}/feed.xml"

    def adapter(self, feeds, times=1):
        """Median CPU seconds and mark records of a single pass over the first feeds, each read
        `times` in turn."""
        urls = [self.feed_url(i) for i in range(feeds)] * times
        config = os.path.join(self.work.name, f"poll-{feeds}-{times}.toml")
        cpu, _, records = single_pass(self.binary, config, urls, self.runs)
        return cpu, records.count('"t":"mark"')

    def libcurl(self, feeds, times=1):
        """Median CPU seconds and answers of the peer making the same requests."""
        cpu, _, printed = measure([self.peer, SYSTEM_BUNDLE, *self.peer_urls(feeds, times)],
                                  self.runs)
        return cpu, int(printed.split()[-1])

    def libcurl_writing(self, feeds, times=1):
        """The same, the peer also writing the adapter's records of that pass where the adapter
        writes them: median CPU seconds and mark records."""
        records = os.path.join(self.work.name, f"records-{feeds}-{times}.jsonl")
        if not os.path.exists(records):
            urls = [self.feed_url(i) for i in range(feeds)] * times
            config = os.path.join(self.work.name, f"poll-{feeds}-{times}.toml")
            with open(config, "w") as f:
                f.write(f'corpus = "bench"\nurls = {json.dumps(urls)}\n'
                        f'user_agent = "{USER_AGENT}"\n')
            with open(records, "wb") as out:
                sh([self.binary, "--tarvex-interface", "1", "--config", config], stdout=out,
                   env=PLAIN_ENV)
        cpu, _, printed = measure(
            [self.peer, "--records", records, SYSTEM_BUNDLE, *self.peer_urls(feeds, times)],
            self.runs)
        return cpu, printed.count('"t":"mark"')

    def peer_urls(self, feeds, times):
        base = lambda i: self.feed_url(i).removesuffix("/feed.xml")
        urls = [u for i in range(feeds) for u in (f"{base(i)}/robots.txt", self.feed_url(i))]
        return urls + [self.feed_url(i) for i in range(feeds)] * (times - 1)

    def __enter__(self):
        self.server.__enter__()
        return self

    def __exit__(self, *exc):
        self.server.__exit__(*exc)
        self.work.cleanup()


def poll_pass_report(poll):
    """Prints the CPU of a feed in a first and in a later pass, the adapter's beside the peer's;
    gives the targets' checks."""
    rows, per_feed = [], {}
    for name, run in (("adapter-feed", poll.adapter), ("libcurl", poll.libcurl),
                      ("libcurl writing the same records", poll.libcurl_writing)):
        one, _ = run(1)
        first, first_count = run(POLL_FEEDS)
        again, again_count = run(POLL_FEEDS, 2)
        per_feed[name] = ((first - one) / (POLL_FEEDS - 1), (again - first) / POLL_FEEDS)
        rows.append([name, f"{one * 1e3:.1f}", first_count, f"{first * 1e3:.1f}", again_count,
                     f"{again * 1e3:.1f}", f"{per_feed[name][0] * 1e6:.0f}",
                     f"{per_feed[name][1] * 1e6:.0f}"])
    print(f"\nA pass over {POLL_FEEDS} feeds of {POLL_ITEMS} items on as many loopback hosts "
          "(bench_short_pause: no pause between requests), beside a plain libcurl program "
          "making the same requests; CPU of the whole process, and per feed:\n")
    print(table(["program", "1 feed: CPU ms", f"{POLL_FEEDS} feeds: marks / answers", "CPU ms",
                 "read twice: marks / answers", "CPU ms", "µs a feed, first pass",
                 "µs a feed, later pass"], rows))
    ours, peer = per_feed["adapter-feed"], per_feed["libcurl"]
    writing = per_feed["libcurl writing the same records"]
    print("\nThe records alone: the peer writing the adapter's records costs "
          f"{writing[0] / max(peer[0], 1e-9):.2f} × the plain peer in a first pass and "
          f"{writing[1] / max(peer[1], 1e-9):.2f} × in a later one; the adapter costs "
          f"{ours[0] / max(writing[0], 1e-9):.2f} × and {ours[1] / max(writing[1], 1e-9):.2f} × "
          "that peer.")
    return [("CPU per feed, first pass ≤ 1.25× a plain libcurl program's",
             ours[0] / max(peer[0], 1e-9), "≤", 1.25, "×"),
            ("CPU per feed, later passes ≤ 1.25× a plain libcurl program's",
             ours[1] / max(peer[1], 1e-9), "≤", 1.25, "×")]


def mark_cost(build_dir):
    """to_cursor of a full set, from feed_bench; prints it and gives the target's check."""
    done = subprocess.run([os.path.join(build_dir, "bench", "feed_bench"),
                           "--benchmark_filter=^to_cursor$", "--benchmark_format=json"],
                          check=True, stdout=subprocess.PIPE, text=True)
    run = json.loads(done.stdout)["benchmarks"][0]
    us = run["cpu_time"] * {"ns": 1e-3, "us": 1.0, "ms": 1e3}[run["time_unit"]]
    print(f"\nA mark's cursor of 2,048 hashes (`to_cursor`, feed_bench): {us:.2f} µs.")
    return ("a mark with 2,048 hashes written in ≤ 3 µs", us, "≤", 3, " µs")


SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
TLS_HOSTS = 60


class TlsHosts:
    """What each further HTTPS host costs the adapter, beside a plain libcurl program.

    TLS_HOSTS loopback hosts (ports of 127.0.0.1) served by bench/hosts.py over HTTPS. The
    adapter reads one feed of TLS_HOSTS - 1 items, each with text enough that no page is fetched:
    in the pass over one host they link to the feed's own host, in the pass over all of them each
    links to a host of its own, whose robots.txt the pass then asks for on a new TLS connection.
    The peer (bench/libcurl_peer.c) fetches what the adapter fetches, one URL after another through
    one libcurl multi handle. Both trust the same file, the system's bundle with the bench's own
    authority added: the adapter through SSL_CERT_FILE (SSL_CERT_DIR empty), the peer through
    CURLOPT_CAINFO alone, so that libcurl keeps its store for the run.
    """

    def __init__(self, build_dir, out_dir, runs):
        self.binary = os.path.join(build_dir, "adapter-feed")
        self.peer = os.path.join(build_dir, "bench", "bench_libcurl_peer")
        self.runs = runs
        self.dir = os.path.join(out_dir, "tls-hosts")
        self.serve = os.path.join(self.dir, "serve")
        os.makedirs(self.serve, exist_ok=True)
        if not os.path.exists(SYSTEM_BUNDLE):
            sys.exit(f"{SYSTEM_BUNDLE} is missing: the HTTPS passes trust the system's bundle")
        self.bundle = os.path.join(self.dir, "bundle.pem")
        self.certificate, self.key = self.make_certificates()
        self.ports = [free_port() for _ in range(TLS_HOSTS)]
        self.base = [f"https://127.0.0.1:{port}" for port in self.ports]
        with open(os.path.join(self.serve, "robots.txt"), "w") as f:
            f.write("User-agent: *\nDisallow: /private\n")
        self.write_feed("one.xml", [self.base[0]] * (TLS_HOSTS - 1))
        self.write_feed("all.xml", self.base[1:])
        self.env = dict(PLAIN_ENV)
        self.env.update(SSL_CERT_FILE=self.bundle, SSL_CERT_DIR="")
        self.work = tempfile.TemporaryDirectory()

    def write_feed(self, name, hosts):
        words = "Loopback hosts serve this feed so that each item may name a host of its own. "
        text = (words * (1300 // len(words) + 1))[:1300].strip()
        items = "".join(f"<item><title>Item {i}</title><link>{host}/items/{i}</link>"
                        f"<description>{text}</description></item>\n"
                        for i, host in enumerate(hosts))
        with open(os.path.join(self.serve, name), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0"><channel>'
                    f"<title>Bench</title>\n{items}</channel></rss>\n")

    def make_certificates(self):
        ca_key, ca = os.path.join(self.dir, "ca.key"), os.path.join(self.dir, "ca.pem")
        key, request = os.path.join(self.dir, "host.key"), os.path.join(self.dir, "host.csr")
        certificate, names = os.path.join(self.dir, "host.pem"), os.path.join(self.dir, "names")
        new_key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
        quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        sh(["openssl", "req", "-x509", *new_key, "-keyout", ca_key, "-out", ca, "-days", "2",
            "-subj", "/CN=adapter-feed bench CA"], **quiet)
        sh(["openssl", "req", *new_key, "-keyout", key, "-out", request, "-subj", "/CN=127.0.0.1"],
           **quiet)
        with open(names, "w") as f:
            f.write("subjectAltName=IP:127.0.0.1\n")
        sh(["openssl", "x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key,
            "-CAcreateserial", "-days", "2", "-extfile", names, "-out", certificate], **quiet)
        with open(self.bundle, "w") as out:
            for part in (SYSTEM_BUNDLE, ca):
                with open(part) as f:
                    out.write(f.read())
        return certificate, key

    def adapter(self, hosts):
        """Median CPU seconds and doc records of the adapter's pass over that many hosts."""
        feed = "one.xml" if hosts == 1 else "all.xml"
        config = os.path.join(self.work.name, f"tls-{hosts}.toml")
        cpu, _, records = single_pass(self.binary, config, [f"{self.base[0]}/{feed}"], self.runs,
                                      self.env)
        return cpu, records.count('"t":"doc"')

    def libcurl(self, hosts):
        """Median CPU seconds and answers of the peer fetching what that pass fetches."""
        feed = "one.xml" if hosts == 1 else "all.xml"
        urls = [f"{self.base[0]}/robots.txt", f"{self.base[0]}/{feed}"]
        urls += [f"{base}/robots.txt" for base in self.base[1:hosts]]
        cpu, _, printed = measure([self.peer, self.bundle, *urls], self.runs)
        return cpu, int(printed.split()[-1])

    def __enter__(self):
        self.server = subprocess.Popen(
            [PYTHON, os.path.join(ROOT, "bench", "hosts.py"), self.serve, self.certificate,
             self.key, *[f"tls:{p}" for p in self.ports]],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for port in self.ports:
            wait_for_port(port)
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        self.server.wait()
        self.work.cleanup()


def tls_hosts_report(tls):
    """Prints the passes over one and over TLS_HOSTS hosts, the adapter's beside the peer's; gives
    the target's check."""
    rows, extra = [], {}
    for name, run in (("adapter-feed", tls.adapter), ("libcurl multi", tls.libcurl)):
        one, one_count = run(1)
        all_, all_count = run(TLS_HOSTS)
        extra[name] = (all_ - one) / (TLS_HOSTS - 1)
        rows.append([name, one_count, f"{one * 1e3:.1f}", all_count, f"{all_ * 1e3:.1f}",
                     f"{extra[name] * 1e3:.2f}"])
    print(f"\nHTTPS over 1 and over {TLS_HOSTS} loopback hosts, the adapter's single pass beside "
          "a plain libcurl multi program fetching the same URLs (both trusting the system's "
          "bundle with the bench's authority added, libcurl through CURLOPT_CAINFO alone); CPU ms "
          "of the whole process:\n")
    print(table(["program", "1 host: docs / answers", "CPU ms",
                 f"{TLS_HOSTS} hosts: docs / answers", "CPU ms", "ms per further host"], rows))
    ratio = extra["adapter-feed"] / max(extra["libcurl multi"], 1e-9)
    return ("CPU per further TLS host ≤ 1.2× a plain libcurl multi program's", ratio, "≤", 1.2,
            "×")


def robots_worst_case(build_dir):
    """robots_allows on the worst robots.txt and paths built against it (bench/robots_bench.cpp),
    and what a host keeps of a 4 MiB robots.txt. Prints its table and targets; gives the number
    of targets not met."""
    done = subprocess.run([os.path.join(build_dir, "bench", "feed_bench"),
                           "--benchmark_filter=^robots_(worst|kept)", "--benchmark_format=json"],
                          check=True, stdout=subprocess.PIPE, text=True)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    runs = {b["name"]: b for b in json.loads(done.stdout)["benchmarks"]}
    ms = lambda b: b["cpu_time"] * scale[b["time_unit"]]
    rows, worst = [], 0.0
    for name, now in runs.items():
        if not name.startswith("robots_worst_now/"):
            continue
        case = name.split("/", 1)[1]
        worst = max(worst, ms(now))
        rows.append([case, int(now["rules"]), int(now["path"]), f"{ms(now):.1f}"])
    print("\nrobots_allows at its worst: 512,000 bytes of the shortest rules against the path of an"
          " 8,192-byte URL, CPU ms per call:\n")
    print(table(["case", "rules", "path bytes", "CPU ms"], rows))
    kept = runs["robots_kept"]
    print(f"\nA 4 MiB robots.txt of the shortest distinct rules: parsed in {ms(kept):.1f} ms; the "
          f"host keeps {kept['kept'] / 1e3:.0f} kB ({kept['kept_per_read']:.2f} × the bytes read).")
    failed = 0
    for what, ok in [(f"robots_allows worst case ≤ 50 ms: {worst:.1f} ms", worst <= 50),
                     (f"rules kept ≤ 2 × the bytes read: {kept['kept_per_read']:.2f} ×",
                      kept["kept_per_read"] <= 2)]:
        failed += not ok
        print(f"- {what} — {'met' if ok else 'NOT MET'}")
    return failed


def confinement_cost(build_dir, passes, runs):
    """What confining costs: the CPU of a single pass over the one-item feed (the start of a run)
    and over the tiny items (40,000 records, each its own write through the filter), by the
    program and by bench_unconfined, the same program with confinement left out. Prints the
    figures; gives the checks of their targets."""
    unconfined_binary = os.path.join(build_dir, "bench", "bench_unconfined")
    figures = {}
    for name in ("tiny.xml", "tiny-items.xml"):
        confined = measure(passes.command(name), runs)[0]
        unconfined = measure(passes.command(name, unconfined_binary), runs)[0]
        figures[name] = confined, unconfined
    confined, unconfined = figures["tiny.xml"]
    cost = (confined - unconfined) * 1e3
    print(f"\nConfinement (median of {runs}): a single pass over the one-item feed takes "
          f"{confined * 1e3:.2f} ms of CPU confined, {unconfined * 1e3:.2f} ms unconfined: "
          f"{cost:+.2f} ms.")
    tiny_confined, tiny_unconfined = figures["tiny-items.xml"]
    ratio = tiny_confined / tiny_unconfined
    print(f"The tiny-items pass takes {tiny_confined * 1e3:.1f} ms confined, "
          f"{tiny_unconfined * 1e3:.1f} ms unconfined: {ratio:.3f} times.")
    return [("confining adds ≤ 1 ms to the start of a run", cost, "≤", 1, " ms"),
            ("tiny-items pass confined ≤ 1.1× unconfined", ratio, "≤", 1.1, "×")]


def many_hosts_run(build_dir, runs):
    """Peak RSS of a single pass over 300 hosts with large robots.txt files (bench/many_hosts.py).
    Prints the figure and its target; gives the number of targets not met."""
    binary = os.path.join(build_dir, "adapter-feed")
    peak, docs = many_hosts.measure(binary, RUN_CHILD, runs)
    limit = 80
    print(f"\nMany hosts: a single pass over a feed of {many_hosts.HOSTS} items, each linking to a "
          f"host on a loopback address of its own with a robots.txt of "
          f"{many_hosts.ROBOTS_BYTES:,} bytes of distinct rules ({docs} doc records, no page "
          f"fetched): peak RSS {peak / 1024:.1f} MiB, the largest of {runs} runs.")
    ok = peak / 1024 <= limit
    print(f"- many-hosts pass peak RSS ≤ {limit} MiB: {peak / 1024:.1f} MiB — "
          f"{'met' if ok else 'NOT MET'}")
    return 0 if ok else 1


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return f"{os.cpu_count()} CPUs (nproc {len(os.sched_getaffinity(0))}), {model}"


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    ap.add_argument("--runs", type=int, default=5, help="runs per measurement (the median counts)")
    ap.add_argument("--no-build", action="store_true")
    ap.add_argument("--confinement", action="store_true",
                    help="only what confining costs: the start of a run and the tiny-items pass")
    args = ap.parse_args()
    build_dir = os.path.abspath(args.build)
    global RUN_CHILD
    RUN_CHILD = os.path.join(build_dir, "bench", "bench_run_child")
    if not args.no_build:
        build(build_dir)
    out_dir = os.path.join(ROOT, "bench", "out")
    inputs = os.path.join(out_dir, "inputs")
    os.makedirs(inputs, exist_ok=True)
    sh([os.path.join(build_dir, "bench", "bench_make_inputs"), inputs], stdout=subprocess.DEVNULL)
    path = lambda name: os.path.join(inputs, name)
    size = lambda name: os.path.getsize(path(name))
    read_body = os.path.join(build_dir, "bench", "bench_read_body")
    slow_runs = max(1, min(args.runs, 3))

    passes = Passes(build_dir, out_dir, args.runs)
    if args.confinement:
        return confinement_only(build_dir, passes, max(21, 4 * args.runs + 1))
    hosts = TlsHosts(build_dir, out_dir, args.runs)
    poll = PollPass(build_dir, args.runs)
    with passes, hosts, poll:
        # Laid out once unseen to learn the commands, then with the figures of their rounds.
        with contextlib.redirect_stdout(io.StringIO()):
            report(args, build_dir, passes, hosts, poll, path, size, read_body, slow_runs)
        run_rounds()
        failed = report(args, build_dir, passes, hosts, poll, path, size, read_body, slow_runs)
    what, got, _, need, unit = mark_cost(build_dir)
    failed += got > need
    print(f"- {what}: {got:.2f}{unit} — {'met' if got <= need else 'NOT MET'}")
    failed += robots_worst_case(build_dir)
    failed += many_hosts_run(build_dir, slow_runs)
    return 1 if failed else 0


def confinement_only(build_dir, passes, runs):
    """The confinement figures and their targets alone, as the whole report measures them."""
    print(f"Machine: {machine()}")
    with passes:
        with contextlib.redirect_stdout(io.StringIO()):
            confinement_cost(build_dir, passes, runs)
        run_rounds()
        checks = confinement_cost(build_dir, passes, runs)
    print("\nTargets:\n")
    failed = 0
    for what, got, sense, need, unit in checks:
        ok = got <= need if sense == "≤" else got >= need
        failed += not ok
        print(f"- {what}: {got:.2f}{unit} — {'met' if ok else 'NOT MET'}")
    return 1 if failed else 0


def report(args, build_dir, passes, hosts, poll, path, size, read_body, slow_runs):
    print(f"Machine: {machine()}\n")
    adapter_feed = Reader("adapter", lambda p, *url: [read_body, "feed", p, *url],
                          path("tiny.xml"), args.runs)
    adapter_page = Reader("adapter", lambda p: [read_body, "page", p], path("tiny.html"), args.runs)
    lxml_feed = Reader("lxml", lambda p: [PYTHON, PEER, "lxml-feed", p], path("tiny.xml"),
                       args.runs)
    lxml_page = Reader("lxml", lambda p: [PYTHON, PEER, "lxml-page", p], path("tiny.html"),
                       args.runs)
    feedparser = Reader("feedparser", lambda p: [PYTHON, PEER, "feedparser-feed", p],
                        path("tiny.xml"), slow_runs)
    pugixml_peer = os.path.join(build_dir, "bench", "bench_pugixml_peer")
    pugixml = Reader("pugixml", lambda p: [pugixml_peer, "feed", p], path("tiny.xml"), args.runs)
    pugixml_text = Reader("pugixml+page_text", lambda p: [pugixml_peer, "text", p],
                          path("tiny.xml"), args.runs)
    feed_readers = [adapter_feed, lxml_feed, feedparser, pugixml, pugixml_text]

    rows, results = [], {}
    for name, task, readers in [
        ("rss.xml", "feed", feed_readers),
        ("atom.xml", "feed", feed_readers),
        ("tiny-items.xml", "feed", feed_readers),
        ("page.html", "page", [adapter_page, lxml_page]),
    ]:
        got = {r.name: r.read(path(name)) for r in readers}
        results[name] = got
        ours = got["adapter"][0]
        cells = [name, task, f"{size(name) / MIB:.2f}"]
        for peer in ("adapter", "lxml", "feedparser"):
            if peer in got:
                cpu, rss, _ = got[peer]
                cells += [f"{mbps(size(name), cpu):.1f}", f"{rss / 1024:.1f}"]
            else:
                cells += ["–", "–"]
        for peer in ("pugixml", "pugixml+page_text"):
            cells.append(f"{mbps(size(name), got[peer][0]):.1f}" if peer in got else "–")
        for peer in ("lxml", "feedparser", "pugixml+page_text"):
            cells.append(f"{got[peer][0] / ours:.2f}×" if peer in got else "–")
        items = re.search(r"items (\d+)", got["adapter"][2])
        cells.append(items.group(1) if items else "?")
        rows.append(cells)
    print("Reading, side by side (MB = 10^6 bytes, per CPU second; RSS in MiB):\n")
    print(table(["input", "task", "MiB", "adapter MB/s", "adapter RSS", "lxml MB/s", "lxml RSS",
                 "feedparser MB/s", "feedparser RSS", "pugixml MB/s", "pugixml + page_text MB/s",
                 "× lxml", "× feedparser", "× pugixml + page_text", "items"], rows))

    rss_cost = results["rss.xml"]["adapter"][0] / size("rss.xml")
    degenerate_rows, worst = [], 0.0
    for name in ("amp.txt", "amp-item.xml", "scripts.html", "nested.xml"):
        for task, reader in (("feed", adapter_feed), ("page", adapter_page)):
            cpu, rss, _ = reader.read(path(name))
            per_byte = cpu / size(name)
            worst = max(worst, per_byte / rss_cost)
            degenerate_rows.append([name, task, f"{size(name) / MIB:.2f}", f"{cpu * 1e3:.1f}",
                                    f"{per_byte * 1e9:.2f}", f"{per_byte / rss_cost:.2f}",
                                    f"{rss / 1024:.1f}"])
    print(f"\nDegenerate inputs, adapter only (the RSS feed costs {rss_cost * 1e9:.2f} ns/byte):\n")
    print(table(["input", "task", "MiB", "CPU ms", "ns/byte", "× RSS feed per byte", "RSS MiB"],
                degenerate_rows))

    # Whole single passes, beside the in-process reading of the very bytes they fetch.
    base_cpu, base_rss, base_records = passes.run("tiny.xml")
    base_peer = passes.peer_writing("tiny.xml")
    pass_rows, passed = [], {}
    for name in PASS_INPUTS:
        cpu, rss, records = passes.run(name)
        if name == "page-item.xml":
            label, body = "page.html", passes.path("page.html")
            reading = adapter_page.read(body)[0]
        else:
            label, body = name, passes.path(name)
            reading = adapter_feed.read(body, passes.url(name))[0]
        cost = max(cpu - base_cpu, 1e-6)
        speed = mbps(os.path.getsize(body), cost)
        passed[label] = {"speed": speed, "reading": cost / reading, "rss": rss}
        cells = [label, os.path.getsize(body), records, f"{cost * 1e3:.1f}", f"{speed:.1f}",
                 f"{mbps(os.path.getsize(body), reading):.1f}", f"{cost / reading:.2f}"]
        # What fetching the body and writing the records cost a program that does nothing else;
        # the page pass fetches a page too, which that program does not.
        if name == "page-item.xml":
            cells += ["–", "–"]
        else:
            peer = max(passes.peer_writing(name) - base_peer, 1e-6)
            passed[label]["floor"] = (reading + peer) / reading
            cells += [f"{peer * 1e3:.1f}", f"{(reading + peer) / reading:.2f}"]
        for peer in ("lxml", "feedparser"):
            got = results[label].get(peer)
            cells.append(f"{speed / mbps(size(label), got[0]):.1f}×" if got else "–")
        cells.append(f"{rss / 1024:.1f}")
        pass_rows.append(cells)
    pass_rows.append(["one item (subtracted)", os.path.getsize(passes.path("tiny.xml")),
                      base_records, f"{base_cpu * 1e3:.1f} (whole)", "–", "–", "–",
                      f"{base_peer * 1e3:.1f} (whole)", "–", "–", "–", f"{base_rss / 1024:.1f}"])
    print("\nSingle passes of adapter-feed against a loopback server, the one-item pass "
          "subtracted; × reading is the pass's cost over the in-process reading of the same "
          "body; libcurl + records is the plain libcurl program making the pass's requests and "
          "writing its records, one write a line, and reading + that is the least a pass could "
          "cost, over the reading; × lxml and × feedparser compare MB/s with their reading:\n")
    print(table(["body", "bytes", "records", "CPU ms", "MB/s", "reading MB/s", "× reading",
                 "libcurl + records ms", "reading + that, × reading", "× lxml", "× feedparser",
                 "peak RSS MiB"], pass_rows))

    tls_check = tls_hosts_report(hosts)
    poll_checks = poll_pass_report(poll)

    handshake_runs = max(21, 4 * args.runs + 1)
    binary = os.path.join(build_dir, "adapter-feed")
    handshake = measure([binary, "--tarvex-interface"], handshake_runs)[0]
    line = measure([os.path.join(build_dir, "bench", "bench_print_line")], handshake_runs)[0]
    print(f"\nHandshake (median of {handshake_runs}): `adapter-feed --tarvex-interface` "
          f"{handshake * 1e3:.2f} ms of CPU; a C program that prints one line "
          f"{line * 1e3:.2f} ms.")
    confinement = confinement_cost(build_dir, passes, handshake_runs)

    def ratio(name, peer):
        return results[name][peer][0] / results[name]["adapter"][0]

    def pass_times(name, peer):
        return passed[name]["speed"] / mbps(size(name), results[name][peer][0])

    at_least, at_most = "≥", "≤"
    rss_body = os.path.getsize(passes.path("rss.xml"))
    rss_limit = 2 * rss_body / MIB + 16
    checks = [
        ("RSS feed: ≥ 40× feedparser", ratio("rss.xml", "feedparser"), at_least, 40, "×"),
        ("RSS feed: ≥ 5× lxml", ratio("rss.xml", "lxml"), at_least, 5, "×"),
        ("Atom feed: ≥ 40× feedparser", ratio("atom.xml", "feedparser"), at_least, 40, "×"),
        ("Atom feed: ≥ 5× lxml", ratio("atom.xml", "lxml"), at_least, 5, "×"),
        ("page text: ≥ 20× lxml", ratio("page.html", "lxml"), at_least, 20, "×"),
        ("degenerate inputs ≤ 3× the RSS feed per byte: worst", worst, at_most, 3, "×"),
    ]
    for name, label in (("rss.xml", "RSS"), ("atom.xml", "Atom")):
        checks += [
            (f"{label} feed ≥ 1× pugixml followed by page_text",
             ratio(name, "pugixml+page_text"), at_least, 1, "×"),
        ]
    # Twice the speed of the reader before the one-pass reading, which read them at 0.55× this line.
    checks.append(("tiny items ≥ 1.1× pugixml followed by page_text",
                   ratio("tiny-items.xml", "pugixml+page_text"), at_least, 1.1, "×"))
    for name, label in (("rss.xml", "RSS"), ("atom.xml", "Atom")):
        checks += [
            (f"{label} pass ≤ 1.3× its reading", passed[name]["reading"], at_most, 1.3, "×"),
            (f"{label} pass ≥ 5× lxml's reading", pass_times(name, "lxml"), at_least, 5, "×"),
            (f"{label} pass ≥ 50× feedparser's reading", pass_times(name, "feedparser"),
             at_least, 50, "×"),
        ]
    checks += [
        ("tiny-items pass ≥ 5× lxml's reading", pass_times("tiny-items.xml", "lxml"), at_least,
         5, "×"),
        ("handshake ≤ 3× a C program's line", handshake / line, at_most, 3, "×"),
        (f"RSS pass peak RSS ≤ 2 × body + 16 MiB = {rss_limit:.1f} MiB",
         passed["rss.xml"]["rss"] / 1024, at_most, rss_limit, " MiB"),
        tls_check,
        *poll_checks,
        *confinement,
    ]
    print("\nTargets:\n")
    failed = 0
    for what, got, sense, need, unit in checks:
        ok = got >= need if sense == at_least else got <= need
        failed += not ok
        print(f"- {what}: {got:.2f}{unit} — {'met' if ok else 'NOT MET'}")
    return failed


if __name__ == "__main__":
    sys.exit(main())
