#!/usr/bin/env python3
"""The cost of delivery reports on the send rate of one port engine: the same queue sent with
reports off and on, against the modem simulator at latency L (0 and 100 ms by default).

With reports on, every part goes out with TP-SRR, its +CMGS reference is kept, each message
gets a delivery record and its parts a line in the index; the simulator's status reports
land in its memory and the engine's receive phase lists, matches, records and deletes them.

For each latency and setting:
  - sends: messages per second over the send phase (first command of the first poll cycle
    to the answer of the last PDU), and the engine's CPU per message
  - reports on: seconds until every delivery record says "Delivered" (the reports' way
    back through the memory included)
  bench/delivery_bench.sh [LATENCIES_MS [MESSAGES]]
  bench/delivery_bench.sh 0 50     a quicker run"""
import glob, os, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_gateway import cpu_seconds, installation, queue, read_log, start, stop, wait_for  # noqa: E402

BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin")
LATENCIES = [int(x) for x in (sys.argv[2] if len(sys.argv) > 2 else "0,100").split(",")]
MESSAGES = int(sys.argv[3]) if len(sys.argv) > 3 else 150



def delivered(folder):
    count = 0
    for path in glob.glob(folder + "/*.xml"):
        try:
            with open(path) as f:
                count += "<DlvState>Delivered</DlvState>" in f.read()
        except FileNotFoundError:
            pass
    return count


def bench(latency, reports, count):
    with tempfile.TemporaryDirectory() as root:
        with open(f"{BIN}/ReadWriteTime.xml") as shipped:
            waits = shipped.read()
        inst, data = installation(root, 3, count, waits)
        if reports:
            settings = f"{inst}/Settings/PortCOM1.xml"
            with open(settings) as f:
                text = f.read()
            with open(settings, "w") as f:
                f.write(text.replace("</Settings>", "<DlvRpt>1</DlvRpt></Settings>"))
        queue(data + "Msgs/PortCOM1/OUT", count, "Benchmark message")
        commands, sent = f"{root}/commands.jsonl", f"{root}/sent.jsonl"
        sim = start([f"{BIN}/modem_sim", "--link", f"{root}/COM1", "--log", sent, "--commands",
                     commands, "--latency", str(latency), "--sm-size", str(count + 10)], inst)
        wait_for(lambda: os.path.exists(f"{root}/COM1"), 10)
        began = time.time()
        engine = start([f"{BIN}/tolvoGSM", "portCOM1"], inst)
        try:
            wait_for(lambda: len(read_log(sent)) > 0, 120)
            cpu_start = cpu_seconds(engine.pid)
            wait_for(lambda: len(read_log(sent)) >= count, 60 + count * (2 * latency / 1000 + 0.05))
            cpu = cpu_seconds(engine.pid) - cpu_start
            log = read_log(sent)
            cycle = read_log(commands)
            end = next(i for i, c in enumerate(cycle) if c["command"] == "AT+COPS?")
            first = cycle[end + 1]["at"]
            seconds = log[-1]["at"] + latency / 1000 - first
            line = (f"{len(log):5d} messages in {seconds:7.2f} s: {len(log) / seconds:8.2f}/s; "
                    f"{cpu * 1000 / max(len(log) - 1, 1):6.3f} ms engine CPU each")
            if reports:
                rpt = data + "gLogs/PortCOM1/Rpt"
                ok = wait_for(lambda: delivered(rpt) >= count, 120 + count * latency / 100)
                line += (f"; all {delivered(rpt)} delivered {time.time() - began:6.2f} s after "
                         f"the start" if ok else f"; only {delivered(rpt)} delivered")
            return len(log) / seconds, line
        finally:
            stop(engine, sim)


def main():
    for latency in LATENCIES:
        print(f"latency {latency} ms, {MESSAGES} single-part messages")
        off_rate, off = bench(latency, False, MESSAGES)
        print("  reports off: " + off)
        on_rate, on = bench(latency, True, MESSAGES)
        print("  reports on:  " + on)
        print(f"  send rate with reports on: {on_rate / off_rate:6.3f} of the rate without")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
