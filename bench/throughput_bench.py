#!/usr/bin/env python3
"""Throughput of one port engine at the modem's own pace: the modem simulator answers each
command L ms late (0, 100 and 500 ms), and the figures are measured from its own logs (the
command lines it received, the PDUs it accepted), so they show what the modem sees.

For each latency L:
  - 200 single-part sends in one send phase: messages per second, and the ratio to the limit
    1/(2L) (the prompt and the result of AT+CMGS); target at least 0.95
  - 100 three-part sends: parts per second, the same ratio; target at least 0.95
  - 300 received messages (one listing, one AT+CMGD each): messages per second, and the ratio
    to 1/L; target at least 0.9
  - the time from the engine's start to its first message on the air (the PDU reaching the
    modem), with the answers the engine waited for before it; target: one L per answer plus
    100 ms (the first cycle runs as soon as start-up ends)
  - arrival to IN record: a message landing in the modem's memory (its inject file taken)
    until its record is in Msgs/PortCOM1/IN, with the engine idle and the modem announcing it;
    target within 3 answers plus 50 ms
At zero latency also: a full memory (the simulator's default 30 slots) stored and deleted
within one cycle; 300 received messages through that 30-slot memory (the simulator lands
them as slots free; target at least 60 per second); and the idle engine's CPU with the
shipped settings.

A phase's time runs from the first command of the engine's first poll cycle (after its
start-up dialogue) to the answer of its last command. CPU is the engine's own.
  bench/throughput_bench.sh [LATENCIES_MS [SENDS [LONG_SENDS [RECEIVED [IDLE_SECONDS]]]]]
  bench/throughput_bench.sh 0,100 50 20 60 20     a quicker run"""
import os, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_gateway import cpu_seconds, installation, queue, read_log, start, stop, wait_for, write  # noqa: E402

BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin")
LATENCIES = [int(x) for x in (sys.argv[2] if len(sys.argv) > 2 else "0,100,500").split(",")]
SENDS = int(sys.argv[3]) if len(sys.argv) > 3 else 200
LONG_SENDS = int(sys.argv[4]) if len(sys.argv) > 4 else 100
RECEIVED = int(sys.argv[5]) if len(sys.argv) > 5 else 300
IDLE_SECONDS = int(sys.argv[6]) if len(sys.argv) > 6 else 60
FIRST_TICK = 2.0  # the port tick: a full memory is done within one
SLOTS = 30  # the simulator's default SIM memory
LONG_TEXT = "Throughput " * 40  # 440 characters: three GSM 7-bit parts








def inject(folder, count):
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        write(f"{folder}/.COM1.{i:04d}.txt", f"+4915{i:08d}\nBenchmark message {i}")
        os.rename(f"{folder}/.COM1.{i:04d}.txt", f"{folder}/COM1.{i:04d}.txt")











class Run:
    """A simulator at latency L and one engine on it, in a folder of their own."""

    def __init__(self, root, latency, func, out_msg_cnt, *sim_options):
        self.root, self.latency = root, latency / 1000
        with open(f"{BIN}/ReadWriteTime.xml") as shipped:
            waits = shipped.read()
        self.inst, self.data = installation(root, func, out_msg_cnt, waits)
        self.commands, self.sent = f"{root}/commands.jsonl", f"{root}/sent.jsonl"
        self.inbox = f"{root}/inject"
        os.makedirs(self.inbox, exist_ok=True)
        self.sim_options = ["--latency", str(latency), *sim_options]
        self.sim = self.engine = None

    def start_simulator(self):
        self.sim = start([f"{BIN}/modem_sim", "--link", f"{self.root}/COM1", "--log", self.sent,
                          "--commands", self.commands, "--inject", self.inbox,
                          *self.sim_options], self.inst)
        wait_for(lambda: os.path.exists(f"{self.root}/COM1"), 10)

    def start_engine(self):
        self.began = time.time()
        self.engine = start([f"{BIN}/tolvoGSM", "portCOM1"], self.inst)

    def stop(self):
        stop(*(p for p in (self.engine, self.sim) if p))

    def cycle_commands(self):
        """The commands after the start-up dialogue (which ends with AT+COPS?)."""
        commands = read_log(self.commands)
        dialogue_end = next(i for i, c in enumerate(commands) if c["command"] == "AT+COPS?")
        return commands[dialogue_end + 1:]


def figure(count, what, seconds, limit, cpu):
    rate = count / seconds
    ratio = f"{rate / limit:6.3f} of the limit {limit:6.2f}/s" if limit else "(no limit at L=0)"
    return (f"{count:5d} {what} in {seconds:8.2f} s: {rate:9.2f}/s {ratio}; "
            f"{cpu * 1000:6.3f} ms engine CPU each")


def bench_sending(latency, count, text, parts):
    with tempfile.TemporaryDirectory() as root:
        run = Run(root, latency, 1, count)
        queue(run.data + "Msgs/PortCOM1/OUT", count, text)
        run.start_simulator()
        run.start_engine()
        try:
            wait_for(lambda: len(read_log(run.sent)) > 0, 120)
            cpu_start = cpu_seconds(run.engine.pid)
            budget = 60 + count * parts * (2 * run.latency + 0.05)
            wait_for(lambda: len(read_log(run.sent)) >= count * parts, budget)
            cpu = cpu_seconds(run.engine.pid) - cpu_start
            sent = read_log(run.sent)
            began = run.cycle_commands()[0]["at"]
            seconds = sent[-1]["at"] + run.latency - began
            limit = 1 / (2 * run.latency) if latency else 0
            what = "messages" if parts == 1 else f"parts ({len(sent) // parts} messages)"
            return figure(len(sent), what, seconds, limit, cpu / max(len(sent) - 1, 1))
        finally:
            run.stop()


def bench_receiving(latency, count):
    with tempfile.TemporaryDirectory() as root:
        run = Run(root, latency, 2, 5, "--sm-size", str(count))
        run.start_simulator()
        inject(run.inbox, count)
        wait_for(lambda: not os.listdir(run.inbox), 60)
        run.start_engine()
        try:
            deletes = lambda: [c for c in read_log(run.commands)
                               if c["command"].startswith("AT+CMGD=")]
            wait_for(lambda: len(deletes()) > 0, 120)
            cpu_start = cpu_seconds(run.engine.pid)
            wait_for(lambda: len(deletes()) >= count, 60 + count * (run.latency + 0.05))
            cpu = cpu_seconds(run.engine.pid) - cpu_start
            commands = run.cycle_commands()
            seconds = deletes()[-1]["at"] + run.latency - commands[0]["at"]
            listings = sum(1 for c in commands if c["command"].startswith("AT+CMGL"))
            limit = 1 / run.latency if latency else 0
            return figure(len(deletes()), "received", seconds, limit,
                          cpu / max(count - 1, 1)) + f", {listings} listing(s)"
        finally:
            run.stop()


def bench_first_message(latency):
    with tempfile.TemporaryDirectory() as root:
        run = Run(root, latency, 1, 5)
        queue(run.data + "Msgs/PortCOM1/OUT", 1, "First")
        run.start_simulator()
        run.start_engine()
        try:
            wait_for(lambda: len(read_log(run.sent)) > 0, 120)
            first = read_log(run.sent)[0]["at"]
            # Every command line before the PDU was answered, and the PDU waited for its prompt.
            answers = sum(1 for c in read_log(run.commands) if c["at"] <= first)
            target = answers * run.latency + 0.1
            seconds = first - run.began
            verdict = "within" if seconds <= target else "OVER"
            return (f"first message on the air {seconds:6.3f} s after the engine's start; "
                    f"{answers} answers waited for before it; target {answers} x L + 0.1 s"
                    f" = {target:5.2f} s: {verdict}")
        finally:
            run.stop()


def bench_full_memory():
    with tempfile.TemporaryDirectory() as root:
        run = Run(root, 0, 2, 5)
        run.start_simulator()
        inject(run.inbox, SLOTS)
        wait_for(lambda: not os.listdir(run.inbox), 60)
        run.start_engine()
        try:
            deletes = lambda: [c for c in read_log(run.commands)
                               if c["command"].startswith("AT+CMGD=")]
            wait_for(lambda: len(deletes()) >= SLOTS, 60)
            wait_for(lambda: len(os.listdir(run.data + "Msgs/PortCOM1/IN")) >= SLOTS, 10)
            commands = run.cycle_commands()
            listing = next(c for c in commands if c["command"].startswith("AT+CMGL"))
            last = deletes()[-1]
            listings = sum(1 for c in commands
                           if c["command"].startswith("AT+CMGL") and c["at"] <= last["at"])
            seconds = last["at"] - listing["at"]
            stored = len(os.listdir(run.data + "Msgs/PortCOM1/IN"))
            verdict = "yes" if listings == 1 and seconds < FIRST_TICK else "NO"
            return (f"full memory: {stored} of {SLOTS} stored and {len(deletes())} deleted "
                    f"{seconds:5.2f} s after their listing, {listings} listing(s): "
                    f"within one cycle: {verdict}")
        finally:
            run.stop()


def bench_arrival(latency, samples=10):
    """Arrival to IN record, one message at a time into an idle engine."""
    with tempfile.TemporaryDirectory() as root:
        run = Run(root, latency, 2, 5)
        received = run.data + "Msgs/PortCOM1/IN"
        run.start_simulator()
        run.start_engine()
        try:
            listed = lambda: any(c["command"].startswith("AT+CMGL") for c in read_log(run.commands))
            wait_for(listed, 120)
            wait_for(lambda: False, 1.0)  # the engine idle
            times = []
            for i in range(samples):
                before = len(os.listdir(received))
                name = f"{run.inbox}/COM1.{i:04d}.txt"
                write(f"{run.inbox}/.COM1.{i:04d}.txt", f"+4916{i:08d}\nArrival {i}")
                os.rename(f"{run.inbox}/.COM1.{i:04d}.txt", name)
                wait_for(lambda: not os.path.exists(name), 10, 0.0005)
                landed = time.time()
                wait_for(lambda: len(os.listdir(received)) > before, 30, 0.0005)
                times.append(time.time() - landed)
                wait_for(lambda: False, 0.3)
            times.sort()
            target = 3 * run.latency + 0.05
            worst = times[-1]
            verdict = "within" if worst <= target else "OVER"
            return (f"arrival to IN record: median {times[len(times) // 2] * 1000:7.1f} ms, "
                    f"worst {worst * 1000:7.1f} ms of {samples}; target 3 x L + 50 ms = "
                    f"{target * 1000:5.0f} ms: {verdict}")
        finally:
            run.stop()


def bench_small_memory(count):
    """`count` messages through the 30-slot memory, landing as fast as slots free."""
    with tempfile.TemporaryDirectory() as root:
        run = Run(root, 0, 2, 5)
        received = run.data + "Msgs/PortCOM1/IN"
        run.start_simulator()
        run.start_engine()
        try:
            wait_for(lambda: any(c["command"].startswith("AT+CMGL")
                                 for c in read_log(run.commands)), 120)
            cpu_start = cpu_seconds(run.engine.pid)
            began = time.time()
            inject(run.inbox, count)
            wait_for(lambda: len(os.listdir(received)) >= count, 60 + count * 0.1, 0.002)
            seconds = time.time() - began
            cpu = cpu_seconds(run.engine.pid) - cpu_start
            stored = len(os.listdir(received))
            verdict = "at least 60/s: yes" if stored / seconds >= 60 else "at least 60/s: NO"
            return (figure(stored, f"received via {SLOTS} slots", seconds, 0, cpu / max(stored, 1))
                    + f"; {verdict}")
        finally:
            run.stop()


def bench_idle_cpu(seconds=60):
    """An idle engine (send and receive) with the shipped settings: its share of one core."""
    with tempfile.TemporaryDirectory() as root:
        run = Run(root, 0, 3, 5)
        run.start_simulator()
        run.start_engine()
        try:
            wait_for(lambda: any(c["command"].startswith("AT+CMGL")
                                 for c in read_log(run.commands)), 120)
            wait_for(lambda: False, 2)
            cpu_start, commands_start = cpu_seconds(run.engine.pid), len(read_log(run.commands))
            wait_for(lambda: False, seconds, 0.5)
            cpu = cpu_seconds(run.engine.pid) - cpu_start
            commands = len(read_log(run.commands)) - commands_start
            return (f"idle: {cpu / seconds * 100:6.3f}% of a core, {commands} commands in "
                    f"{seconds} s ({commands * 60 / seconds:.0f} a minute)")
        finally:
            run.stop()


def main():
    for latency in LATENCIES:
        print(f"latency {latency} ms")
        print("  send, 1 part:  " + bench_sending(latency, SENDS, "Benchmark message", 1))
        print("  send, 3 parts: " + bench_sending(latency, LONG_SENDS, LONG_TEXT, 3))
        print("  receive:       " + bench_receiving(latency, RECEIVED))
        print("  " + bench_first_message(latency))
        print("  " + bench_arrival(latency))
        if latency == 0:
            print("  " + bench_full_memory())
            print("  receive, 30 slots: " + bench_small_memory(RECEIVED))
            print("  " + bench_idle_cpu(IDLE_SECONDS))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
