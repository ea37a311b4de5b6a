#!/usr/bin/env python3
"""Figures of the port engine against the zero-latency modem simulator:
  - messages per second and engine CPU per message, 10,000 queued records (OutMsgCnt 1000)
  - CPU use of one idle engine over 60 s
  - peak resident memory of one engine
  - records routed per second from a COM0 queue of 10,000
  - CPU use of the routing engine over 10 s while 10,000 records wait without a route
  - messages received per second and engine CPU per message, 300 in the modem memory (each
    stored and deleted)
  - seconds from the engine's start to its first message on the air, with the shipped
    ReadWriteTime.xml (the first 2 s tick included)
  - resident memory (VmRSS) of one engine after 1,000 and after GROWTH messages sent, and after
    1,000 and GROWTH received (GROWTH from ENGINE_BENCH_GROWTH, default 100,000), Log 0, each
    to or from its own number
Targets: under 1 ms CPU per message, under 0.1% of a core idle, under 8 MB, 10,000 routed in 2 s,
first message under 2.5 s, under 1% of a core for records that wait, no growth of resident
memory beyond noise between 1,000 and GROWTH messages.
ENGINE_BENCH=receive, ENGINE_BENCH=first or ENGINE_BENCH=growth prints that figure alone."""
import os, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_gateway import cpu_seconds, installation, queue, start, stop, wait_for, write  # noqa: E402

BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin")
RECORDS = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
IDLE_SECONDS = int(sys.argv[3]) if len(sys.argv) > 3 else 60
GROWTH = int(os.environ.get("ENGINE_BENCH_GROWTH", "100000"))
# The simulator answers at once; these waits keep each dialogue step short.
DIALOGUE_WAITS = "<W><RD1>50</RD1><RD2>300</RD2></W>"










def peak_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def lines(path):
    try:
        with open(path) as f:
            return sum(1 for _ in f)
    except FileNotFoundError:
        return 0








def start_port(root, inst, *sim_options):
    """The simulator on COM1 and one engine for it."""
    sim = start([f"{BIN}/modem_sim", "--link", f"{root}/COM1", *sim_options], inst)
    wait_for(lambda: os.path.exists(f"{root}/COM1"), 10)
    return sim, start([f"{BIN}/tolvoGSM", "portCOM1"], inst)


def bench_sending():
    with tempfile.TemporaryDirectory() as root:
        inst, data = installation(root, 1, 1000, DIALOGUE_WAITS, True)
        queue(data + "Msgs/PortCOM1/OUT", RECORDS, "Benchmark message")
        log = f"{root}/sent.jsonl"
        sim, engine = start_port(root, inst, "--log", log)
        try:
            wait_for(lambda: lines(log) > 0, 60)
            cpu_start, wall_start, sent_start = cpu_seconds(engine.pid), time.time(), lines(log)
            wait_for(lambda: lines(log) >= RECORDS, 3600)
            cpu, wall, sent = cpu_seconds(engine.pid) - cpu_start, time.time() - wall_start, lines(log) - sent_start
            print(f"sending: {sent / wall:8.0f} messages per second, "
                  f"{cpu * 1000 / max(sent, 1):6.3f} ms engine CPU per message "
                  f"({RECORDS} queued, OutMsgCnt 1000)")
            return peak_kb(engine.pid)
        finally:
            stop(engine, sim)


def bench_idle():
    with tempfile.TemporaryDirectory() as root:
        inst, data = installation(root, 3, 5, DIALOGUE_WAITS, True)
        sim, engine = start_port(root, inst)
        try:
            wait_for(lambda: os.path.exists(f"{inst}/ModemInfo/MCOM1.xml"), 60)
            cpu_start = cpu_seconds(engine.pid)
            time.sleep(IDLE_SECONDS)
            cpu = cpu_seconds(engine.pid) - cpu_start
            print(f"idle:    {cpu * 100 / IDLE_SECONDS:8.3f} % of one core over {IDLE_SECONDS} s "
                  f"(send and receive, empty queue and memory)")
            return peak_kb(engine.pid)
        finally:
            stop(engine, sim)


def start_routing(root, default_port, destination_prefix):
    """A routing engine for COM1 (rule +49, and `default_port`) with RECORDS queued for COM0."""
    inst, data = installation(root, 1, 5, DIALOGUE_WAITS, True)
    write(f"{inst}/RoutingRules.xml",
          f"<R><NR1>+49</NR1><PR1>COM1</PR1><DCOM>{default_port}</DCOM></R>")
    write(f"{inst}/StartportCOM1.sch", "")
    source = data + "Msgs/PortCOM0/OUT"
    queue(source, RECORDS, "Benchmark message", destination_prefix)
    return source, start([f"{BIN}/tolvoGSM", "PORTCOM0"], inst)


def bench_routing():
    with tempfile.TemporaryDirectory() as root:
        source, engine = start_routing(root, "COM1", "+4915")
        try:
            wait_for(lambda: len(os.listdir(source)) < RECORDS, 60)
            began = time.time()
            wait_for(lambda: not os.listdir(source), 600)
            print(f"routing: {RECORDS / (time.time() - began):8.0f} records per second "
                  f"({RECORDS} records in {time.time() - began:.2f} s)")
        finally:
            stop(engine)


def bench_routing_waiting():
    with tempfile.TemporaryDirectory() as root:
        _, engine = start_routing(root, "", "+33")  # no rule and no default port matches
        try:
            time.sleep(15)  # the 10 s before the first tick, and the first pass
            cpu_start = cpu_seconds(engine.pid)
            time.sleep(10)
            cpu = cpu_seconds(engine.pid) - cpu_start
            print(f"routing: {cpu * 10:8.3f} % of one core while {RECORDS} records wait "
                  f"without a route")
        finally:
            stop(engine)


def busy_until_idle(pid, quiet=0.5):
    """When the process last used CPU before a pause of `quiet` seconds: the end of a phase
    whose last steps (deletes from the modem) leave no file to watch."""
    last_cpu, last_change = cpu_seconds(pid), time.time()
    while time.time() - last_change < quiet:
        time.sleep(0.005)
        cpu = cpu_seconds(pid)
        if cpu != last_cpu:
            last_cpu, last_change = cpu, time.time()
    return last_change, last_cpu


def bench_receiving(count=300):
    with tempfile.TemporaryDirectory() as root:
        inst, data = installation(root, 2, 5, DIALOGUE_WAITS, True)
        inject, received = f"{root}/inject", data + "Msgs/PortCOM1/IN"
        os.makedirs(inject)
        for i in range(count):
            write(f"{inject}/.COM1.{i:04d}.txt", f"+4915{i:08d}\nBenchmark message {i}")
            os.rename(f"{inject}/.COM1.{i:04d}.txt", f"{inject}/COM1.{i:04d}.txt")
        sim, engine = start_port(root, inst, "--inject", inject, "--sm-size", str(count))
        try:
            wait_for(lambda: not os.listdir(inject), 60)
            wait_for(lambda: len(os.listdir(received)) > 0, 60)
            cpu_start, wall_start = cpu_seconds(engine.pid), time.time()
            wait_for(lambda: len(os.listdir(received)) >= count, 600)
            wall_end, cpu_end = busy_until_idle(engine.pid)
            cpu, wall = cpu_end - cpu_start, wall_end - wall_start
            print(f"receive: {count / wall:8.0f} messages per second, "
                  f"{cpu * 1000 / count:6.3f} ms engine CPU per message "
                  f"({count} in the modem memory, each stored and deleted)")
        finally:
            stop(engine, sim)



def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class LineCount:
    """Lines of a file that only grows, counted from where the last count stopped."""

    def __init__(self, path):
        self.path, self.offset, self.count = path, 0, 0

    def update(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                chunk = f.read()
        except FileNotFoundError:
            return self.count
        done = chunk.rfind(b"\n") + 1  # a line being written is counted when it is whole
        self.count += chunk.count(b"\n", 0, done)
        self.offset += done
        return self.count


def growth_root():
    # The figure is memory, not the disk: in memory the 100,000 flushes take no time.
    shm = "/dev/shm"
    return tempfile.TemporaryDirectory(dir=shm if os.path.isdir(shm) else None)


def print_growth(what, marks, count):
    first, last = marks.get(1000), marks.get(count)
    if first is None or last is None:
        print(f"growth:  {what}: stopped early after {max(marks) if marks else 0}: {marks}")
        return
    print(f"growth:  {what}: {first / 1024:6.1f} MB resident after 1,000, {last / 1024:6.1f} MB "
          f"after {count:,} ({(last - first) * 1024 / max(count - 1000, 1):+.1f} bytes per message)")


def measure_at(marks, done, pid, count):
    for mark in (1000, count):
        if mark not in marks and done >= mark:
            marks[mark] = rss_kb(pid)


def bench_growth_sending(count=GROWTH, waiting=3000):
    """Records queued as the engine sends them, `waiting` at most, each to its own number."""
    with growth_root() as root:
        inst, data = installation(root, 1, 1000, DIALOGUE_WAITS, True)
        out, log = data + "Msgs/PortCOM1/OUT", f"{root}/sent.jsonl"
        sim, engine = start_port(root, inst, "--log", log)
        sent, queued, marks = LineCount(log), 0, {}
        try:
            last_change, last_sent = time.time(), 0
            while sent.update() < count and time.time() - last_change < 60:
                if queued - sent.count < waiting // 2 and queued < count:
                    more = min(waiting - (queued - sent.count), count - queued)
                    queue(out, more, "Benchmark message", start=queued, hidden_first=True)
                    queued += more
                measure_at(marks, sent.count, engine.pid, count)
                if sent.count != last_sent:
                    last_change, last_sent = time.time(), sent.count
                time.sleep(0.05)
            measure_at(marks, sent.count, engine.pid, count)
            print_growth("sending  ", marks, count)
        finally:
            stop(engine, sim)


def bench_growth_receiving(count=GROWTH, memory=1000):
    """Messages injected as the modem memory has room, each from its own number; the records
    are taken from the IN folder as they come, as a reader of the message API would."""
    with growth_root() as root:
        inst, data = installation(root, 2, 5, DIALOGUE_WAITS, True)
        inject, received = f"{root}/inject", data + "Msgs/PortCOM1/IN"
        os.makedirs(inject)
        sim, engine = start_port(root, inst, "--inject", inject, "--sm-size", str(memory))
        injected, taken, marks = 0, 0, {}
        try:
            last_change, last_taken = time.time(), 0
            while taken < count and time.time() - last_change < 60:
                if len(os.listdir(inject)) < memory and injected < count:
                    for i in range(injected, min(injected + memory, count)):
                        write(f"{inject}/.COM1.{i:06d}.txt", f"+4915{i:08d}\nBenchmark message {i}")
                        os.rename(f"{inject}/.COM1.{i:06d}.txt", f"{inject}/COM1.{i:06d}.txt")
                    injected = min(injected + memory, count)
                for name in os.listdir(received):
                    if name.endswith(".xml"):
                        os.unlink(f"{received}/{name}")
                        taken += 1
                measure_at(marks, taken, engine.pid, count)
                if taken != last_taken:
                    last_change, last_taken = time.time(), taken
                time.sleep(0.05)
            # The last records are stored before their messages leave the memory.
            busy_until_idle(engine.pid)
            measure_at(marks, taken, engine.pid, count)
            print_growth("receiving", marks, count)
        finally:
            stop(engine, sim)


def bench_first_message():
    shipped = open(f"{BIN}/ReadWriteTime.xml").read()
    with tempfile.TemporaryDirectory() as root:
        inst, data = installation(root, 1, 5, shipped, True)
        queue(data + "Msgs/PortCOM1/OUT", 1, "Benchmark message")
        log = f"{root}/sent.jsonl"
        sim = start([f"{BIN}/modem_sim", "--link", f"{root}/COM1", "--log", log], inst)
        wait_for(lambda: os.path.exists(f"{root}/COM1"), 10)
        began = time.time()
        engine = start([f"{BIN}/tolvoGSM", "portCOM1"], inst)
        try:
            deadline = began + 120
            while lines(log) == 0 and time.time() < deadline:
                time.sleep(0.01)
            print(f"first:   {time.time() - began:8.2f} s from the engine's start to its first "
                  f"message on the air (shipped ReadWriteTime.xml: {shipped.strip()})")
        finally:
            stop(engine, sim)


def bench_growth():
    bench_growth_sending()
    bench_growth_receiving()


only = {"receive": bench_receiving, "first": bench_first_message,
        "growth": bench_growth}.get(os.environ.get("ENGINE_BENCH"))
if only:
    only()
    sys.exit(0)
bench_first_message()
peak = max(bench_sending(), bench_idle())
print(f"memory:  {peak / 1024:8.1f} MB peak resident (VmHWM) of one engine")
bench_routing()
bench_routing_waiting()
bench_receiving()
bench_growth()
