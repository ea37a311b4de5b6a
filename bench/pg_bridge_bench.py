#!/usr/bin/env python3
"""Three machines of two simulated modems each, one PostgreSQL server of our own: how much of
the modems' own pace the shared queue keeps, and what it costs the database.

For each simulator latency L:
  - the modems' own rate: every port's local queue filled before its engine starts, the six
    engines sending at once; messages per second from the first message on the air to the last
  - through the database: the same engines and a bridge per machine, idle, then the rows
    inserted at once; messages per second over the same window, and its ratio to the modems'
    own rate (target at least 0.9); also the time from the insert to the last message
  - database round trips per message: the bridges' statements (their status files count them)
    over the rows, claims, results and all
  bench/pg_bridge_bench.sh [LATENCIES_MS [ROWS_AT_0 [ROWS_AT_100]]]"""
import datetime, json, os, sys, tempfile, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pg_bridge"))
from pg_cluster import Machine, Server, producers, wait_for, write  # noqa: E402

BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin")
LATENCIES = [int(x) for x in (sys.argv[2] if len(sys.argv) > 2 else "0,100").split(",")]
ROWS = {0: int(sys.argv[3]) if len(sys.argv) > 3 else 6000,
        100: int(sys.argv[4]) if len(sys.argv) > 4 else 600}
OUT_MSG_CNT = 100
BOUND = 2 * OUT_MSG_CNT


def window(machines):
    """First and last time a PDU reached a simulator, in seconds since 1970, and the count."""
    times = []
    for m in machines:
        try:
            with open(m.sent_log) as f:
                for line in f:
                    if line.endswith("\n"):
                        times.append(datetime.datetime.fromisoformat(json.loads(line)["time"]).timestamp())
        except FileNotFoundError:
            pass
    return (min(times), max(times), len(times)) if times else (0, 0, 0)


def round_trips(machines):
    total = 0
    for m in machines:
        try:
            with open(f"{m.inst}/PGBridgeStatus.xml") as f:
                text = f.read()
            total += int(text.split("<RoundTrips>")[1].split("<")[0])
        except (FileNotFoundError, IndexError, ValueError):
            pass
    return total


def own_rate(root, latency, rows):
    machines = [Machine(f"{root}/own", name, BIN, "dbname=none", latency, BOUND, OUT_MSG_CNT)
                for name in "ABC"]
    share = rows // 6
    for m in machines:
        for p in m.ports:
            for i in range(share):
                write(f"{m.data}Msgs/PortCOM{p}/OUT/{i:06d}.xml",
                      f"<Msg><Dest>+4916{p}{i:07d}</Dest><MsgTxt>Own {i}</MsgTxt>"
                      "<MsgTime>2026-12-24 12:00:00</MsgTime></Msg>")
    try:
        for m in machines:
            m.start_sim()
            for p in m.ports:
                m.start_engine(p)
        wait_for(lambda: window(machines)[2] >= share * 6, 60 + rows * latency / 1000, 0.2)
        first, last, count = window(machines)
    finally:
        for m in machines:
            m.stop()
    return count / (last - first) if last > first else 0, count


def through_database(root, latency, rows):
    server = Server(f"{root}/db")
    machines = [Machine(f"{root}/db", name, BIN, server.conninfo, latency, BOUND, OUT_MSG_CNT)
                for name in "ABC"]
    try:
        machines[0].command("--schema")
        for m in machines:
            m.start()
        wait_for(lambda: all("connected" in m.status() for m in machines), 60, 0.2)
        time.sleep(3)  # the engines' start-up dialogues are over
        before = round_trips(machines)
        began = time.time()
        for p in producers(server, 0, rows, batch=500):
            p.wait()
        done = wait_for(lambda: server.states().get("sent", 0) == rows,
                        120 + rows * latency / 1000, 0.2)
        ended = time.time()
        time.sleep(1)
        trips = round_trips(machines) - before
        first, last, count = window(machines)
    finally:
        for m in machines:
            m.stop()
        server.stop()
    rate = count / (last - first) if last > first else 0
    return rate, count, trips, ended - began, done


def main():
    for latency in LATENCIES:
        rows = ROWS.get(latency, 600)
        with tempfile.TemporaryDirectory() as root:
            own, own_count = own_rate(root, latency, rows)
            rate, count, trips, elapsed, done = through_database(root, latency, rows)
        print(f"latency {latency:3d} ms: modems' own rate {own:8.1f}/s ({own_count} messages); "
              f"through the database {rate:8.1f}/s ({count} messages{'' if done else ', NOT ALL'}), "
              f"ratio {rate / own if own else 0:5.3f} (target 0.9); insert to last sent "
              f"{elapsed:6.1f} s; {trips / max(count, 1):5.3f} database round trips per message",
              flush=True)


if __name__ == "__main__":
    main()
