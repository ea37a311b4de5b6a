#!/usr/bin/env python3
"""Three machines (two simulated modems, two engines and a bridge each) share one PostgreSQL
server that this test starts on a free loopback port and stops at the end.

1. 20,000 rows from four producers at once are each sent exactly once, by all six modems; when
   one machine's modems stop half-way, that machine claims no more and the other two send the
   rest; its modems back, it sends what it held.
2. Faults: 24 kill -9 of bridges and engines at random moments, the server restarted mid-run, a
   machine removed for good and its rows released by the command: no row lost, no more
   duplicates than engine kills (plus the released rows the removed machine had sent), every
   result written back; received messages in the inbox table once each.
  pg_bridge_process_test.py BIN_FOLDER [ROWS]"""
import collections, os, random, signal, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pg_cluster import Machine, Server, producers, wait_for, write  # noqa: E402

BIN = os.path.abspath(sys.argv[1])
BOUND = 300
ROWS = int(sys.argv[2]) if len(sys.argv) > 2 else 20000  # fewer for a quick look
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return condition


def sends_by_number(machines, first, last):
    counts, links = collections.Counter(), collections.Counter()
    for m in machines:
        for link, number, _ in m.sent():
            n = int(number[-8:]) if number.startswith("+4915") else -1
            if first <= n <= last:
                counts[n] += 1
                links[f"{m.name}/{link}"] += 1
    return counts, links


def wait_states(server, want, limit, what):
    ok = wait_for(lambda: want(server.states()), limit, 0.5)
    check(ok, f"{what}: states {server.states()}")
    return ok


def record(dest, text):
    return (f"<Msg><Dest>{dest}</Dest><MsgTxt>{text}</MsgTxt><MsgTime>2026-12-24 12:00:00</MsgTime>"
            "</Msg>")


def crash_windows(server, root):
    """What a bridge ended at each step of a claim finds when it starts again (machine D, whose
    engines do not run, so it claims nothing new)."""
    d = Machine(root, "D", BIN, server.conninfo)
    ids = [int(r[0]) for r in server.rows(
        "INSERT INTO tolvo_outbox (dest, text) SELECT '+4918' || n, 'Window ' || n"
        " FROM generate_series(1, 6) AS n RETURNING id")]
    uncommitted, committed, moved, vanished, sent, failed = ids
    name = lambda i: f"DB{i:012d}.xml"  # noqa: E731
    server.psql("UPDATE tolvo_outbox SET state = 'claimed', machine = 'D', claimed_port = 'COM1',"
                f" claimed_at = now() WHERE id IN ({committed}, {moved}, {vanished}, {sent}, {failed})")
    stage = f"{d.data}Msgs/PortCOM1/.bridge/1-1"
    queue = f"{d.data}Msgs/PortCOM1/OUT"
    # Ended after writing the stage, before the commit: the row is free again.
    write(f"{stage}/{name(uncommitted)}", record("+48181", "Window 1"))
    # Ended after the commit, before the move into the queue.
    write(f"{stage}/{name(committed)}", record("+48182", "Window 2"))
    # Ended after the move, before the stage folder went: the record is queued already.
    write(f"{stage}/{name(moved)}", record("+48183", "Window 3"))
    write(f"{queue}/{name(moved)}", record("+48183", "Window 3"))
    # The engine sent and ended before its log: no record anywhere (`vanished`). Sent and
    # logged, failed and copied to Err:
    write(f"{d.data}gLogs/PortCOM1/OUT/{name(sent)}",
          "<Msg><Dest>+48185</Dest><LogTime>2026-12-24 12:00:05</LogTime><MsgTxt>Window 5</MsgTxt>"
          "</Msg>")
    write(f"{d.data}gLogs/PortCOM1/Err/{name(failed)}", record("+48186", "Window 6"))
    d.start_bridge()
    try:
        settled = lambda: server.rows(  # noqa: E731
            f"SELECT id, state, machine FROM tolvo_outbox WHERE id IN ({','.join(map(str, ids))})"
            " ORDER BY id")
        want = [[str(uncommitted), "queued", ""], [str(committed), "claimed", "D"],
                [str(moved), "claimed", "D"], [str(vanished), "claimed", "D"],
                [str(sent), "sent", "D"], [str(failed), "failed", "D"]]
        check(wait_for(lambda: settled() == want, 60, 0.2), f"crash windows: {settled()}")
        queued = wait_for(lambda: sorted(os.listdir(queue)) if len(os.listdir(queue)) == 3 else None,
                          60, 0.2)
        check(queued == sorted(name(i) for i in (committed, moved, vanished)),
              f"crash windows: queued {queued}")
        check(not os.path.exists(stage), "the stage folder stays")
        at = server.rows(f"SELECT sent_at IS NOT NULL, reason LIKE '%Err%' FROM tolvo_outbox"
                         f" WHERE id IN ({sent}, {failed}) ORDER BY id")
        check(at == [["t", ""], ["f", "t"]],
              f"crash windows: sent time and failure reason {at}")
        # Its delivery report: "Pending" is no result yet, "Delivered" is written back.
        report = f"{d.data}gLogs/PortCOM1/Rpt/{name(sent)}"
        delivery = lambda: server.rows(f"SELECT coalesce(delivery, 'none') FROM tolvo_outbox WHERE id = {sent}")  # noqa: E731
        for state in ("Pending", "Delivered"):
            write(report + ".tmp", "<Msg><Dest>+48185</Dest><LogTime>2026-12-24 12:00:05</LogTime>"
                  f"<MsgTxt>Window 5</MsgTxt><DlvState>{state}</DlvState></Msg>")
            os.rename(report + ".tmp", report)
            if state == "Pending":
                time.sleep(6)  # longer than the bridge's look at delivery records
                check(delivery() == [["none"]], f"a pending report written back: {delivery()}")
        check(wait_for(lambda: delivery() == [["Delivered"]], 60, 0.2),
              f"delivery not written back: {delivery()}")
    finally:
        d.stop()
    # The rows stay D's; D never comes back.
    check(wait_for(lambda: d.command("--release", "D").returncode == 0, 30, 0.5), "release of D")
    server.psql(f"DELETE FROM tolvo_outbox WHERE id IN ({','.join(map(str, ids))})")


def exactly_once(server, machines, rows):
    for p in producers(server, 0, rows):
        p.wait()
    check(server.rows("SELECT count(*) FROM tolvo_outbox")[0][0] == str(rows), "20,000 rows in")
    a, b, c = machines
    wait_states(server, lambda s: s.get("sent", 0) >= rows // 2, 600, "half sent")
    c.stop_process(c.sim)
    # Everything not held by C goes through A and B; C takes nothing new.
    wait_states(server, lambda s: s.get("queued", 0) == 0 and
                int(server.rows("SELECT count(*) FROM tolvo_outbox WHERE state = 'claimed'"
                                " AND machine <> 'C'")[0][0]) == 0, 600, "the rest by A and B")
    held = int(server.rows("SELECT count(*) FROM tolvo_outbox WHERE state = 'claimed'")[0][0])
    check(held <= 2 * BOUND, f"C holds {held} rows, more than its two queues take")
    time.sleep(3)
    again = int(server.rows("SELECT count(*) FROM tolvo_outbox WHERE state = 'claimed'")[0][0])
    check(again <= held, f"C claimed more without modems: {held} then {again}")
    c.start_sim()
    wait_states(server, lambda s: s.get("sent", 0) == rows, 600, "all sent")
    counts, links = sends_by_number(machines, 0, rows - 1)
    check(len(counts) == rows, f"{rows - len(counts)} rows never reached a modem")
    twice = [n for n, k in counts.items() if k > 1]
    check(not twice, f"sent more than once: {twice[:10]}")
    check(len(links) == 6 and min(links.values()) > 0, f"not spread over six modems: {dict(links)}")
    print("exactly once:", dict(links), flush=True)
    unset = server.rows("SELECT count(*) FROM tolvo_outbox WHERE state = 'sent' AND sent_at IS NULL")
    check(unset[0][0] == "0", "sent rows without their time")
    for m in machines:
        check(f"Bridge {m.name}: connected" in m.status(), f"{m.name}: status {m.status()!r}")


def inject_received(machine, count):
    for i in range(count):
        port = 1 + i % 2
        path = f"{machine.inject}/COM{port}.{i:04d}.txt"
        write(path + ".tmp", f"+4917{i:08d}\nhello {machine.name} {i} \u00e9t\u00e9")
        os.rename(path + ".tmp", path)


def faults(server, machines, first):
    a, b, c = machines
    rows = 6000
    # C's modems go first: it holds what it claimed until it is removed and its rows released.
    # The simulator is stopped, never killed: it removes its links, so that no engine opens a
    # pseudo-terminal number that another program has taken since.
    c.stop_process(c.sim)
    procs = producers(server, first, rows, batch=25, pause=0.1)
    inject_received(a, 30)
    inject_received(b, 30)
    rng = random.Random(23)
    live = [a, b, c]
    engine_kills, released = 0, set()
    for kill in range(24):
        m = rng.choice(live)
        what = rng.choice(["bridge", 1, 2])
        time.sleep(rng.uniform(0.3, 1.2))
        if what == "bridge":
            m.kill(m.bridge)
            time.sleep(rng.uniform(0.0, 0.5))
            m.start_bridge()
        else:
            m.kill(m.engines[what])
            engine_kills += 1
            time.sleep(rng.uniform(0.0, 0.5))
            m.start_engine(what)
        if kill == 8:
            # The producers are done (their psql would end with the server); the bridges not.
            for p in procs:
                p.wait()
            server.stop()
            time.sleep(1.5)
            server.start()
        if kill == 14:
            # C goes for good: killed, and its rows given back by the command.
            for p in [c.bridge, *c.engines.values()]:
                c.kill(p)
            live.remove(c)
            # Its session ends once the server sees the connection gone.
            answer = wait_for(lambda: (lambda r: r if r.returncode == 0 else None)(
                a.command("--release", "C")), 60, 0.5)
            check(answer is not None, "the release of C was refused for a minute")
            if answer:
                for line in answer.stdout.splitlines():
                    if line.startswith("row "):
                        released.add(int(line.split()[1]))
                print(answer.stdout.splitlines()[-1], flush=True)
    for p in procs:
        p.wait()
    wait_states(server, lambda s: s.get("sent", 0) == first + rows and s.get("claimed", 0) == 0,
                600, "every row sent after the faults")
    counts, _ = sends_by_number(machines, first, first + rows - 1)
    if not check(len(counts) == rows, f"{rows - len(counts)} rows lost"):
        lost = sorted(set(range(first, first + rows)) - set(counts))
        print("lost, for example:", server.rows(
            "SELECT id, dest, state, machine, claimed_port, sent_at, released_from FROM tolvo_outbox"
            f" WHERE substr(dest, 6)::int IN ({','.join(map(str, lost[:8]))})"), flush=True)
    duplicates = sum(k - 1 for k in counts.values() if k > 1)
    sent_by_c = {int(n[-8:]) for _, n, _ in c.sent() if n.startswith("+4915")}
    released_numbers = {int(r[0]) for r in server.rows(
        "SELECT substr(dest, 6) FROM tolvo_outbox WHERE released_from = 'C'")}
    allowed = engine_kills + len(sent_by_c & released_numbers)
    check(duplicates <= allowed, f"{duplicates} duplicates, more than {allowed}")
    check(len(released) == len(released_numbers), "the release named every row it released")
    print(f"faults: {engine_kills} engine kills, {len(released)} rows released, "
          f"{duplicates} duplicates (at most {allowed})", flush=True)
    # Received messages: each record in the inbox table once, kept by A, removed by B. An engine
    # killed between storing a message and deleting it from the modem receives it again, as a
    # record of its own: at most one such per engine kill.
    messages = lambda: int(server.rows(  # noqa: E731
        "SELECT count(DISTINCT (sender, text)) FROM tolvo_inbox")[0][0])
    check(wait_for(lambda: messages() >= 60, 300, 0.5), f"inbox has {messages()} of 60 messages")
    rows_of = lambda m: int(server.rows(  # noqa: E731
        f"SELECT count(*) FROM tolvo_inbox WHERE machine = '{m}'")[0][0])
    check(wait_for(lambda: rows_of("A") == sum(len(os.listdir(f"{a.data}Msgs/PortCOM{p}/IN"))
                                               for p in (1, 2)), 60, 0.5),
          "A's kept received records are not those of the inbox table")
    check(messages() == 60 and rows_of("A") + rows_of("B") <= 60 + engine_kills,
          f"inbox: {messages()} messages in {rows_of('A') + rows_of('B')} rows")
    wrong = server.rows("SELECT sender, text, text_upper FROM tolvo_inbox"
                        " WHERE text_upper <> upper(text)"
                        " OR upper(text) NOT LIKE upper('hello % \u00e9t\u00e9')")
    check(not wrong, f"inbox texts or their upper case wrong: {wrong[:3]}")
    gone = [len(os.listdir(f"{b.data}Msgs/PortCOM{p}/IN")) for p in (1, 2)]
    check(wait_for(lambda: sum(len(os.listdir(f"{b.data}Msgs/PortCOM{p}/IN")) for p in (1, 2)) == 0,
                   60, 0.5), f"B's received records not removed: {gone}")


def main():
    # A time-out of the test runner ends the test through its clean-up, so no server stays.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    with tempfile.TemporaryDirectory() as root:
        server = Server(root)
        machines = [Machine(root, name, BIN, server.conninfo, bound=BOUND,
                            keep_received=name != "B") for name in "ABC"]
        try:
            made = machines[0].command("--schema")
            check(made.returncode == 0 and "schema version" in made.stdout, f"schema: {made.stderr}")
            again = machines[0].command("--schema")
            check(again.stdout == made.stdout, "a second --schema changes nothing")
            crash_windows(server, root)
            for m in machines:
                m.start()
            exactly_once(server, machines, ROWS)
            if not failures:
                faults(server, machines, ROWS)
        finally:
            for m in machines:
                m.stop()
            server.stop()
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("pg_bridge process test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
