"""The side-by-side measurement behind bench/compare (which installs the peers, then runs this).

Every reading is a whole process: CPU time (user + system) and peak RSS come from the kernel's
accounting of that one child (wait4). The cost of starting a reader is measured on a tiny input
and subtracted, so the figures are those of the reading alone. Each measurement is the fastest
of several runs; peak RSS is the largest seen.
"""
import argparse
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PYTHON = "/usr/bin/python3"
PEER = os.path.join(ROOT, "bench", "peer.py")
MB = 1e6
MIB = 1024 * 1024
USER_AGENT = "BenchBot/1.0 (+https://example.org/bot)"


def sh(cmd, **kw):
    subprocess.run(cmd, check=True, **kw)


def build(build_dir):
    sh(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
        "-DADAPTER_FEED_BENCH=ON", "-DADAPTER_FEED_TESTS=OFF", "-DADAPTER_FEED_SANITIZE=OFF"],
       stdout=subprocess.DEVNULL)
    sh(["cmake", "--build", build_dir, "-j", str(os.cpu_count() or 2), "--target",
        "adapter-feed", "bench_make_inputs", "bench_read_body", "feed_bench"],
       stdout=subprocess.DEVNULL)


def run_once(cmd):
    """CPU seconds and peak RSS in KiB of one child, and what it printed."""
    with tempfile.TemporaryFile() as out:
        child = subprocess.Popen(cmd, stdout=out, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        err = child.stderr.read().decode(errors="replace")
        child.stderr.close()
        if child.returncode != 0:
            sys.exit(f"{' '.join(cmd)}: exit status {child.returncode}\n{err}")
        out.seek(0)
        return usage.ru_utime + usage.ru_stime, usage.ru_maxrss, out.read().decode()


def measure(cmd, runs):
    best, peak, printed = None, 0, ""
    for _ in range(runs):
        cpu, rss, printed = run_once(cmd)
        best = cpu if best is None else min(best, cpu)
        peak = max(peak, rss)
    return best, peak, printed


class Reader:
    def __init__(self, name, command, baseline, runs):
        self.name, self.command, self.runs = name, command, runs
        self.start, _, _ = measure(command(baseline), max(runs, 5))

    def read(self, path):
        cpu, rss, printed = measure(self.command(path), self.runs)
        return max(cpu - self.start, 1e-6), rss, printed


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


def single_pass(binary, work, url, runs):
    """CPU seconds and peak RSS (KiB) of one single-pass run over one feed, and its doc count."""
    config = os.path.join(work, "bench.toml")
    with open(config, "w") as f:
        f.write(f'corpus = "bench"\nurls = ["{url}"]\nuser_agent = "{USER_AGENT}"\n')
    best, peak, docs = None, 0, 0
    for _ in range(runs):
        timing = os.path.join(work, "time.txt")
        records = os.path.join(work, "records.jsonl")
        with open(records, "wb") as out:
            done = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", timing, binary,
                                   "--tarvex-interface", "1", "--config", config],
                                  stdout=out, stderr=subprocess.PIPE)
        if done.returncode != 0:
            sys.exit(f"adapter-feed on {url}: exit status {done.returncode}\n"
                     + done.stderr.decode(errors="replace"))
        user, system, rss = open(timing).read().split()[-3:]
        cpu = float(user) + float(system)
        best = cpu if best is None else min(best, cpu)
        peak = max(peak, int(rss))
        with open(records, "rb") as f:
            docs = sum(1 for line in f if line.startswith(b'{"t":"doc"'))
    return best, peak, docs


def end_to_end(build_dir, out_dir, runs):
    port = free_port()
    serve = os.path.join(out_dir, "serve")
    os.makedirs(serve, exist_ok=True)
    base = f"http://127.0.0.1:{port}"
    sh([os.path.join(build_dir, "bench", "bench_make_inputs"), serve, base],
       stdout=subprocess.DEVNULL)
    # No robots.txt on this host (a 404 opens it): the run is about the feed, not about judging
    # 2,000 links against the large generated one.
    os.remove(os.path.join(serve, "robots.txt"))
    server = subprocess.Popen([PYTHON, "-m", "http.server", str(port), "--bind", "127.0.0.1",
                               "--directory", serve],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for_port(port)
        binary = os.path.join(build_dir, "adapter-feed")
        with tempfile.TemporaryDirectory() as work:
            tiny = single_pass(binary, work, f"{base}/tiny.xml", runs)
            full = single_pass(binary, work, f"{base}/rss.xml", runs)
    finally:
        server.terminate()
        server.wait()
    body = os.path.getsize(os.path.join(serve, "rss.xml"))
    return body, tiny, full


def robots_worst_case(build_dir):
    """robots_allows on the worst robots.txt and paths built against it (bench/robots_bench.cpp),
    now and with the matcher before; and what a host keeps of a 4 MiB robots.txt. Prints its
    table and targets; gives the number of targets not met."""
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
        before = runs["robots_worst_today/" + case]
        worst = max(worst, ms(now))
        rows.append([case, int(now["rules"]), int(now["path"]), f"{ms(before):.1f}",
                     f"{ms(now):.1f}", f"{ms(before) / ms(now):.2f}×"])
    print("\nrobots_allows at its worst: 512,000 bytes of the shortest rules against the path of an"
          " 8,192-byte URL, CPU ms per call:\n")
    print(table(["case", "rules", "path bytes", "matcher before", "now", "before ÷ now"], rows))
    kept = runs["robots_kept"]
    print(f"\nA 4 MiB robots.txt of the shortest distinct rules: parsed in {ms(kept):.1f} ms; the "
          f"host keeps {kept['kept'] / 1e3:.0f} kB ({kept['kept_per_read']:.2f} × the bytes read), "
          f"where every rule kept as before took {kept['kept_before'] / 1e6:.1f} MB.")
    failed = 0
    for what, ok in [(f"robots_allows worst case ≤ 50 ms: {worst:.1f} ms", worst <= 50),
                     (f"rules kept ≤ 2 × the bytes read: {kept['kept_per_read']:.2f} ×",
                      kept["kept_per_read"] <= 2)]:
        failed += not ok
        print(f"- {what} — {'met' if ok else 'NOT MET'}")
    return failed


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
    ap.add_argument("--runs", type=int, default=5, help="runs per measurement (fastest counts)")
    ap.add_argument("--no-build", action="store_true")
    args = ap.parse_args()
    build_dir = os.path.abspath(args.build)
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

    print(f"Machine: {machine()}\n")
    adapter_feed = Reader("adapter", lambda p: [read_body, "feed", p], path("tiny.xml"), args.runs)
    adapter_page = Reader("adapter", lambda p: [read_body, "page", p], path("tiny.html"), args.runs)
    lxml_feed = Reader("lxml", lambda p: [PYTHON, PEER, "lxml-feed", p], path("tiny.xml"),
                       args.runs)
    lxml_page = Reader("lxml", lambda p: [PYTHON, PEER, "lxml-page", p], path("tiny.html"),
                       args.runs)
    feedparser = Reader("feedparser", lambda p: [PYTHON, PEER, "feedparser-feed", p],
                        path("tiny.xml"), slow_runs)

    rows, results = [], {}
    for name, task, readers in [
        ("rss.xml", "feed", [adapter_feed, lxml_feed, feedparser]),
        ("atom.xml", "feed", [adapter_feed, lxml_feed, feedparser]),
        ("tiny-items.xml", "feed", [adapter_feed, lxml_feed, feedparser]),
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
        for peer in ("lxml", "feedparser"):
            cells.append(f"{got[peer][0] / ours:.1f}×" if peer in got else "–")
        items = re.search(r"items (\d+)", got["adapter"][2])
        cells.append(items.group(1) if items else "?")
        rows.append(cells)
    print("Reading, side by side (MB = 10^6 bytes, per CPU second; RSS in MiB):\n")
    print(table(["input", "task", "MiB", "adapter MB/s", "adapter RSS", "lxml MB/s", "lxml RSS",
                 "feedparser MB/s", "feedparser RSS", "× lxml", "× feedparser", "items"],
                rows))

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

    body, tiny, full = end_to_end(build_dir, out_dir, slow_runs)
    rss_limit = 2 * body / MIB + 16
    print("\nOne single-pass run of adapter-feed against a loopback server (/usr/bin/time):\n")
    print(table(["feed", "bytes", "doc records", "CPU s", "peak RSS MiB"], [
        ["tiny.xml", "–", tiny[2], f"{tiny[0]:.2f}", f"{tiny[1] / 1024:.1f}"],
        ["rss.xml", body, full[2], f"{full[0]:.2f}", f"{full[1] / 1024:.1f}"],
        ["difference", "", "", f"{full[0] - tiny[0]:.2f}", f"{(full[1] - tiny[1]) / 1024:.1f}"],
    ]))

    def ratio(name, peer):
        return results[name][peer][0] / results[name]["adapter"][0]

    checks = [
        ("RSS feed: ≥ 40× feedparser", ratio("rss.xml", "feedparser"), 40),
        ("RSS feed: ≥ 5× lxml", ratio("rss.xml", "lxml"), 5),
        ("Atom feed: ≥ 40× feedparser", ratio("atom.xml", "feedparser"), 40),
        ("Atom feed: ≥ 5× lxml", ratio("atom.xml", "lxml"), 5),
        ("page text: ≥ 20× lxml", ratio("page.html", "lxml"), 20),
    ]
    print("\nTargets:\n")
    failed = 0
    for what, got, need in checks:
        ok = got >= need
        failed += not ok
        print(f"- {what}: {got:.1f}× — {'met' if ok else 'NOT MET'}")
    ok = worst <= 3
    failed += not ok
    print(f"- degenerate inputs ≤ 3× the RSS feed per byte: worst {worst:.2f}× — "
          f"{'met' if ok else 'NOT MET'}")
    peak = full[1] / 1024
    ok = peak <= rss_limit
    failed += not ok
    print(f"- single-pass peak RSS ≤ 2 × body + 16 MiB = {rss_limit:.1f} MiB: {peak:.1f} MiB — "
          f"{'met' if ok else 'NOT MET'}")
    failed += robots_worst_case(build_dir)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
