#!/usr/bin/env python3
"""The soak: N port engines and the routing engine on simulated modems with mixed latencies and
faults, producers queuing at a steady rate through QuiboSMS (by the routing engine) and the
message API (straight to a port), messages arriving into the modems' memories at a steady rate
and read back through the message API, and a random engine killed with SIGKILL (and started
again at once) every few seconds, for a given time or number of messages.

Every message carries a unique id in its text; the reconciliation is against the simulators'
sent logs (out), the received records read through the message API (in) and the copies in the
ports' Err logs (out, refused or possibly sent). Out: accepted = sent + failed (in Err, never
sent) + lost; in: injected = received + lost. A message seen twice is a duplicate; a text that
differs from the one its id was given is garbled. Prints the counts, duplicates per kill, and
RSS, open descriptors and CPU of every engine at the start (after the first minute, or a
quarter of the run when shorter) and at the end; exits 1 on any loss or garbled message.
  bench/soak.sh [--ports N] [--messages N | --seconds S] [--rate R] [--in-rate R] ..."""
import argparse, ctypes, glob, json, os, random, re, signal, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_gateway import cpu_seconds, start, stop, wait_for, write  # noqa: E402

OUT_TAG = re.compile(r"^SOAK O(\d+) ")
IN_TAG = re.compile(r"^SOAK I(\d+) ")
# A record is copied to Err as it was queued: QuiboSMS puts a blank before every word of the
# text (the engine trims it when it sends), so its copies read "<MsgTxt> SOAK O...".
ERR_TAG = re.compile(r"<MsgTxt>\s*SOAK O(\d+) ")


def out_text(i):
    return f"SOAK O{i} check {i * 2654435761 % 1000003:07d} end"


def in_text(i):
    return f"SOAK I{i} check {i * 40503 % 1000003:07d} end"


LATENCIES = [0, 0, 5, 20, 50, 100]


def faults_of(port):
    """Simulator options of a port: one kind of fault on most ports, none on some."""
    kind = port % 8
    if kind == 1:  # refusals for a passing reason: tried again
        return ["--cmgs-error", "42", "--cmgs-error-every", "40"]
    if kind == 2:  # no network service now and then
        return ["--cmgs-error", "331", "--cmgs-error-every", "97"]
    if kind == 3:  # a silent period
        return ["--no-answer", "--faults-after", "400", "--faults-for", "3"]
    if kind == 4:  # garbled answers for a while
        return ["--garbage", "30", "--faults-after", "600", "--faults-for", "4"]
    if kind == 5:  # hang-ups: the modem goes and is plugged in again (memory empty)
        return ["--hangup-after", "1500"]
    if kind == 6:  # an answer lost after a PDU: the message may or may not have gone
        return ["--silent-after-pdu", "--faults-after", "500", "--faults-for", "2"]
    return []


def receives(port):
    """A port whose modem is replugged loses its memory: only the others get messages."""
    return port % 8 != 5


class Api:
    """The message API (libtolvoMessage.so) through ctypes."""

    def __init__(self, bin_dir):
        lib = ctypes.CDLL(f"{bin_dir}/libtolvoMessage.so")
        vp, cp, sz = ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t
        for name, res, args in [
            ("tolvoOutgoingMessage_New", vp, []), ("tolvoOutgoingMessage_Free", None, [vp]),
            ("tolvoOutgoingMessage_SetDestinationMobile", None, [vp, cp, sz]),
            ("tolvoOutgoingMessage_SetMessageText", None, [vp, cp, sz]),
            ("tolvoOutgoingMessage_SettolvoSMSport", None, [vp, cp, sz]),
            ("tolvoOutgoingMessage_Send", ctypes.c_int, [vp]),
            ("tolvoIncomingMessage_New", vp, []), ("tolvoIncomingMessage_Free", None, [vp]),
            ("tolvoIncomingMessage_SettolvoSMSport", None, [vp, cp, sz]),
            ("tolvoIncomingMessage_SetAutoDelete", None, [vp, ctypes.c_int]),
            ("tolvoIncomingMessage_Read", ctypes.c_int, [vp]),
            ("tolvoIncomingMessage_GetMessageText", ctypes.POINTER(ctypes.c_char),
             [vp, ctypes.POINTER(sz)]),
        ]:
            f = getattr(lib, name)
            f.restype, f.argtypes = res, args
        self.lib = lib
        self.out = lib.tolvoOutgoingMessage_New()
        self.incoming = {}

    def send(self, port, dest, text):
        for setter, value in ((self.lib.tolvoOutgoingMessage_SettolvoSMSport, f"COM{port}"),
                              (self.lib.tolvoOutgoingMessage_SetDestinationMobile, dest),
                              (self.lib.tolvoOutgoingMessage_SetMessageText, text)):
            b = value.encode()
            setter(self.out, b, len(b))
        return self.lib.tolvoOutgoingMessage_Send(self.out) != 0

    def read(self, port):
        """The text of the next received message of a port (deleted as it is read), or None."""
        message = self.incoming.get(port)
        if message is None:
            message = self.lib.tolvoIncomingMessage_New()
            b = f"COM{port}".encode()
            self.lib.tolvoIncomingMessage_SettolvoSMSport(message, b, len(b))
            self.lib.tolvoIncomingMessage_SetAutoDelete(message, 1)
            self.incoming[port] = message
        if not self.lib.tolvoIncomingMessage_Read(message):
            return None
        length = ctypes.c_size_t()
        text = self.lib.tolvoIncomingMessage_GetMessageText(message, ctypes.byref(length))
        return ctypes.string_at(text, length.value).decode("utf-8", "replace")


class LogTail:
    """The JSON lines appended to a simulator's sent log since the last look."""

    def __init__(self, path):
        self.path, self.offset, self.rest = path, 0, b""

    def new_lines(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                chunk = f.read()
        except FileNotFoundError:
            return []
        self.offset += len(chunk)
        data = self.rest + chunk
        lines = data.split(b"\n")
        self.rest = lines.pop()
        return [json.loads(line) for line in lines if line.strip()]


def engine_figures(pid):
    with open(f"/proc/{pid}/status") as f:
        rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    return rss, len(os.listdir(f"/proc/{pid}/fd")), cpu_seconds(pid)


class Soak:
    def __init__(self, args, root):
        self.args, self.root, self.bin = args, root, os.path.abspath(args.bin)
        self.inst, self.data = f"{root}/install", f"{root}/data/"
        self.ports = list(range(1, args.ports + 1))
        self.rng = random.Random(args.seed)
        self.sims, self.engines, self.tails = {}, {}, {}
        self.accepted, self.accepted_quibo, self.injected = {}, 0, set()
        self.sent, self.received = {}, {}
        self.garbled_out, self.garbled_in, self.kills, self.replugs = [], [], 0, 0
        self.restarts = 0
        self.next_out = self.next_in = 0
        self.env = {"TOLVOGSM_TEST_MODEM_RETRY_CAP_MS": "1000",
                    "TOLVOGSM_TEST_SEND_RETRY_PAUSE_MS": "1000"}

    # --- the installation -------------------------------------------------------------
    def build(self):
        write(f"{self.inst}/SetPath.xml", f"<SetPath><IOPath>{self.data}</IOPath></SetPath>")
        links = "".join(f"<COM{p}>{self.root}/link/COM{p}</COM{p}>" for p in self.ports)
        write(f"{self.inst}/SerialPorts.xml", f"<SerialPorts>{links}</SerialPorts>")
        with open(f"{self.bin}/ReadWriteTime.xml") as shipped:
            write(f"{self.inst}/ReadWriteTime.xml", shipped.read())
        # Up to ten prefixes route; the rest of the routed numbers go to the default port.
        routed = self.ports[:10]
        rules = "".join(f"<NR{k}>+48{k - 1}</NR{k}><PR{k}>COM{p}</PR{k}>"
                        for k, p in enumerate(routed, 1))
        write(f"{self.inst}/RoutingRules.xml",
              f"<RoutingRules>{rules}<DCOM>COM{self.ports[-1]}</DCOM></RoutingRules>")
        for p in self.ports:
            func = 3 if receives(p) else 1
            write(f"{self.inst}/Settings/PortCOM{p}.xml",
                  f"<Settings><ComPort>COM{p}</ComPort><Status>Not Started</Status>"
                  "<Baud>19200</Baud><DataBits>8</DataBits><StopBits>1</StopBits>"
                  "<Parity>None</Parity><OwnNo/><SMSC/><PIN/><OutMsgCnt>20</OutMsgCnt>"
                  "<MsgValidity>Maximum</MsgValidity><LongMsg>1</LongMsg>"
                  f"<Func>{func}</Func><Log>1</Log><SIMPH>SM</SIMPH></Settings>")
            write(f"{self.inst}/SettingsFS/FSPortCOM{p}.xml", "<FieldStr><FS>0</FS></FieldStr>")
            for folder in ("IN", "OUT"):
                os.makedirs(f"{self.data}Msgs/PortCOM{p}/{folder}", exist_ok=True)
            os.makedirs(f"{self.root}/inject/COM{p}", exist_ok=True)
        os.makedirs(f"{self.data}Msgs/PortCOM0/OUT", exist_ok=True)
        os.makedirs(f"{self.inst}/ModemInfo", exist_ok=True)
        os.makedirs(f"{self.root}/link", exist_ok=True)

    def start_simulator(self, p):
        options = ["--latency", str(LATENCIES[p % len(LATENCIES)]), *faults_of(p)]
        link = f"{self.root}/link/COM{p}"
        self.sims[p] = subprocess.Popen(
            [f"{self.bin}/modem_sim", "--link", link, "--log", f"{self.root}/sent{p}.jsonl",
             "--inject", f"{self.root}/inject/COM{p}", *options],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(link), 10)
        self.tails.setdefault(p, LogTail(f"{self.root}/sent{p}.jsonl"))

    def start_engine(self, p):
        argument = f"portCOM{p}" if p else "PORTCOM0"
        env = dict(os.environ, TOLVOSMS_HOME=self.inst, TOLVOSMS_ALERTS="stderr", **self.env)
        with open(f"{self.root}/engine{p}.err", "ab") as err:
            self.engines[p] = subprocess.Popen([f"{self.bin}/tolvoGSM", argument], env=env,
                                               stdout=subprocess.DEVNULL, stderr=err)

    # --- traffic ----------------------------------------------------------------------
    def produce(self, api, count):
        for _ in range(count):
            i = self.next_out
            self.next_out += 1
            if i % 10 == 0:  # one in ten through QuiboSMS and the routing engine
                k = (i // 10) % 11  # +480 to +489 by prefix, +47 to the default port
                dest = f"+48{k}{i:09d}" if k < min(10, len(self.ports)) else f"+47{i:09d}"
                done = subprocess.run([f"{self.bin}/QuiboSMS", "0", dest, out_text(i)],
                                      env=dict(os.environ, TOLVOSMS_HOME=self.inst),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                ok = done.returncode == 0
                self.accepted_quibo += ok
            else:
                p = self.ports[i % len(self.ports)]
                ok = api.send(p, f"+49{p:02d}{i:09d}", out_text(i))
            if ok:
                self.accepted[i] = True

    def inject(self, count):
        receiving = [p for p in self.ports if receives(p)]
        for _ in range(count):
            i = self.next_in
            self.next_in += 1
            p = receiving[i % len(receiving)]
            folder = f"{self.root}/inject/COM{p}"
            write(f"{folder}/.COM{p}.{i:09d}.txt", f"+4916{i:09d}\n{in_text(i)}")
            os.rename(f"{folder}/.COM{p}.{i:09d}.txt", f"{folder}/COM{p}.{i:09d}.txt")
            self.injected.add(i)

    def collect(self, api):
        for p in self.ports:
            for entry in self.tails[p].new_lines():
                m = OUT_TAG.match(entry.get("text", ""))
                if not m:
                    self.garbled_out.append(entry.get("text", ""))
                    continue
                i = int(m.group(1))
                self.sent[i] = self.sent.get(i, 0) + 1
                if entry["text"] != out_text(i):
                    self.garbled_out.append(entry["text"])
            if receives(p):
                while (text := api.read(p)) is not None:
                    m = IN_TAG.match(text)
                    if not m:
                        self.garbled_in.append(text)
                        continue
                    i = int(m.group(1))
                    self.received[i] = self.received.get(i, 0) + 1
                    if text != in_text(i).upper():
                        self.garbled_in.append(text)
            # The logs of what went well are not needed and would fill the disk; the hidden
            # day counts beside them are the engine's own.
            for kind in ("IN", "OUT"):
                folder = f"{self.data}gLogs/PortCOM{p}/{kind}"
                for name in os.listdir(folder) if os.path.isdir(folder) else []:
                    if name.startswith("."):
                        continue
                    try:
                        os.unlink(f"{folder}/{name}")
                    except FileNotFoundError:
                        pass

    def replug(self):
        """A modem that hung up is plugged in again, as a USB modem reset; an engine that ended
        (its start-up found the modem in a fault) is started again, as a service manager
        would."""
        for p, sim in self.sims.items():
            if sim.poll() is not None or not os.path.exists(f"{self.root}/link/COM{p}"):
                stop(sim)
                self.start_simulator(p)
                self.replugs += 1
        for p, engine in self.engines.items():
            if engine.poll() is not None:
                self.start_engine(p)
                self.restarts += 1

    def kill_one(self):
        p = self.rng.choice([0, *self.ports])
        engine = self.engines[p]
        if engine.poll() is None:
            engine.send_signal(signal.SIGKILL)
            engine.wait()
            self.kills += 1
        self.start_engine(p)

    def sample(self):
        figures = {}
        for p, engine in self.engines.items():
            try:
                figures[p] = (engine.pid, *engine_figures(engine.pid))
            except (FileNotFoundError, ProcessLookupError, StopIteration):
                figures[p] = (engine.pid, 0, 0, 0.0)
        return figures

    # --- the end ----------------------------------------------------------------------
    def queued(self):
        count = 0
        for p in [0, *self.ports]:
            count += len([n for n in os.listdir(f"{self.data}Msgs/PortCOM{p}/OUT")
                          if n.lower().endswith(".xml")])
        return count

    def waiting_injects(self):
        return sum(len([n for n in os.listdir(f"{self.root}/inject/COM{p}")
                        if n.endswith(".txt")]) for p in self.ports)

    def err_ids(self):
        ids = set()
        for path in glob.glob(f"{self.data}gLogs/PortCOM*/Err/*"):
            try:
                with open(path, errors="replace") as f:
                    m = ERR_TAG.search(f.read())
            except (FileNotFoundError, IsADirectoryError):
                continue
            if m:
                ids.add(int(m.group(1)))
        return ids

    def run(self):
        try:
            return self.run_traffic()
        finally:  # also when the soak itself is interrupted
            stop(*self.engines.values())
            stop(*self.sims.values())

    def run_traffic(self):
        args = self.args
        self.build()
        for p in self.ports:
            self.start_simulator(p)
        for p in [0, *self.ports]:
            self.start_engine(p)
        os.environ["TOLVOSMS_HOME"] = self.inst  # the message API's installation
        api = Api(self.bin)
        began = time.time()
        first_sample_at = began + min(60, (args.seconds or 240) / 4)
        start_figures = None
        next_kill = began + args.kill_every
        next_report = began + 30
        tick = 0.1
        out_due = in_due = 0.0
        while True:
            now = time.time()
            if args.seconds and now - began >= args.seconds:
                break
            if args.messages and self.next_out + self.next_in >= args.messages:
                break
            out_due += args.rate * tick
            in_due += args.in_rate * tick
            self.produce(api, int(out_due))
            out_due -= int(out_due)
            self.inject(int(in_due))
            in_due -= int(in_due)
            self.collect(api)
            self.replug()
            if args.kill_every and now >= next_kill:
                self.kill_one()
                next_kill = now + self.rng.uniform(0.5, 1.5) * args.kill_every
            if start_figures is None and now >= first_sample_at:
                start_figures = self.sample()
            if now >= next_report:
                figures = self.sample().values()
                print(f"  {now - began:7.0f} s: {len(self.accepted)} accepted, "
                      f"{len(self.sent)} sent, {self.queued()} queued, {len(self.injected)} "
                      f"injected, {len(self.received)} received, {self.kills} kills; engines' "
                      f"RSS {sum(f[1] for f in figures)} kB, {sum(f[2] for f in figures)} fds",
                      flush=True)
                next_report = now + 30
            time.sleep(max(0.0, tick - (time.time() - now)))
        produced_for = time.time() - began
        if start_figures is None:
            start_figures = self.sample()
        # Drain: no more traffic nor kills; wait until every queue, inject folder and memory is
        # empty, or nothing moves for three minutes (a modem coming back after a fault takes
        # the start-up dialogue's waits).
        last, still = None, time.time()
        while True:
            self.collect(api)
            self.replug()
            state = (self.queued(), self.waiting_injects(), len(self.sent), len(self.received))
            if state[0] == 0 and state[1] == 0 and set(self.received) >= self.injected:
                break
            if state != last:
                last, still = state, time.time()
            elif time.time() - still > 180:
                break
            time.sleep(0.2)
        total = time.time() - began
        end_figures = self.sample()
        stop(*self.engines.values())
        stop(*self.sims.values())
        self.collect(api)
        return self.report(start_figures, end_figures, produced_for, total)

    def report(self, start_figures, end_figures, produced_for, total):
        accepted = set(self.accepted)
        sent = set(self.sent) & accepted
        err = self.err_ids() & accepted
        failed = err - sent
        queued_at_end = self.queued()
        lost_out = accepted - sent - err
        dup_out = sum(n - 1 for n in self.sent.values() if n > 1)
        received = set(self.received) & self.injected
        lost_in = self.injected - received
        dup_in = sum(n - 1 for n in self.received.values() if n > 1)
        garbled = len(self.garbled_out) + len(self.garbled_in)
        dups = dup_out + dup_in
        print(f"soak: {len(self.ports)} ports + routing, {produced_for:.0f} s of traffic, "
              f"{total:.0f} s in all, {self.kills} engine kills (SIGKILL), "
              f"{self.replugs} modems replugged after a hang-up, {self.restarts} engines "
              "started again after they ended")
        print(f"  out: {len(accepted)} accepted ({self.accepted_quibo} by QuiboSMS through "
              f"routing, {len(accepted) - self.accepted_quibo} by the message API), "
              f"{len(sent)} sent, {len(failed)} in Err unsent, {len(err & sent)} in Err and "
              f"sent, {len(lost_out)} lost, {dup_out} duplicated, {len(self.garbled_out)} "
              f"garbled, {queued_at_end} still queued")
        print(f"  in:  {len(self.injected)} injected, {len(received)} received, "
              f"{len(lost_in)} lost, {dup_in} duplicated, {len(self.garbled_in)} garbled")
        rate = (len(sent) + len(received)) / produced_for if produced_for else 0
        print(f"  messages (sent + received): {len(sent) + len(received)} in "
              f"{produced_for:.0f} s: {rate:.1f}/s")
        print(f"  duplicates per kill: {dups / self.kills if self.kills else 0:.3f} "
              f"({dups} duplicates, {self.kills} kills)")
        print("  engine     pid start  RSS kB  fds  CPU s |   pid end   RSS kB  fds  CPU s")
        rss_start = rss_end = fd_start = fd_end = 0
        for p in sorted(end_figures):
            s, e = start_figures.get(p, (0, 0, 0, 0.0)), end_figures[p]
            name = f"COM{p}" if p else "routing"
            print(f"  {name:8s} {s[0]:9d} {s[1]:8d} {s[2]:4d} {s[3]:6.1f} | {e[0]:9d} "
                  f"{e[1]:8d} {e[2]:4d} {e[3]:6.1f}")
            rss_start, rss_end = rss_start + s[1], rss_end + e[1]
            fd_start, fd_end = fd_start + s[2], fd_end + e[2]
        print(f"  all engines: RSS {rss_start} -> {rss_end} kB, descriptors {fd_start} -> "
              f"{fd_end} (a killed engine's figures are its successor's)")
        for text in (self.garbled_out + self.garbled_in)[:5]:
            print(f"  garbled: {text[:80]!r}")
        for i in sorted(lost_out)[:5]:
            print(f"  lost out: {out_text(i)}")
        for i in sorted(lost_in)[:5]:
            print(f"  lost in: {in_text(i)}")
        bad = lost_out or lost_in or garbled
        print("soak: " + ("FAILED" if bad else "passed"))
        return 1 if bad else 0


def end_on_signal(number, frame):
    raise KeyboardInterrupt


def main():
    signal.signal(signal.SIGTERM, end_on_signal)
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", default="build/bin")
    parser.add_argument("--ports", type=int, default=24)
    parser.add_argument("--messages", type=int, default=0,
                        help="stop producing after this many messages, out and in (0: none)")
    parser.add_argument("--seconds", type=float, default=0,
                        help="stop producing after this many seconds (0: none)")
    parser.add_argument("--rate", type=float, default=40, help="messages queued per second")
    parser.add_argument("--in-rate", type=float, default=20, help="messages arriving per second")
    parser.add_argument("--kill-every", type=float, default=20,
                        help="seconds between kills, on average (0: none)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", action="store_true", help="keep the folder for a look")
    args = parser.parse_args()
    if not args.messages and not args.seconds:
        args.messages = 3000
    if not 1 <= args.ports <= 24:
        parser.error("--ports: 1 to 24")
    root = tempfile.mkdtemp(prefix="tolvo-soak.")
    print(f"soak folder {root}", flush=True)
    try:
        return Soak(args, root).run()
    finally:
        if not args.keep:
            subprocess.run(["rm", "-rf", root])


if __name__ == "__main__":
    sys.exit(main())
