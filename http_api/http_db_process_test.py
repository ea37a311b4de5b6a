#!/usr/bin/env python3
"""tolvoHTTP with <Queue>database</Queue>: messages become rows of the shared outbox in a
PostgreSQL server that this test starts itself on a free loopback port (as "nobody" when run as
root) and stops at the end. Rows for a routed message and for one to a port, a row's state as a
bridge writes it, idempotency and refusals as in folder mode, a clear 503 while the database is
down, and the queue working again once it is back.
    http_db_process_test.py BIN_FOLDER
"""
import os, shutil, sys, tempfile, unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "pg_bridge"))
from http_api_test import Gateway, write  # noqa: E402
from pg_cluster import Server  # noqa: E402

# A text a producer might send that would change a statement built by pasting it in.
AWKWARD = "It's 'quoted'; DROP TABLE tolvo_outbox; -- \\ $1 ünïcode"


class DatabaseQueue(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pg_root = tempfile.mkdtemp(prefix="tolvohttp-pg-")
        cls.db = Server(cls.pg_root)
        cls.g = Gateway(settings_extra="<Queue>database</Queue>")
        write(f"{cls.g.inst}/PGBridge.xml",
              f"<PGBridge><Connection>{cls.db.conninfo} connect_timeout=5</Connection>"
              "<Machine>api</Machine></PGBridge>")
        cls.token = cls.g.token()
        cls.com1 = cls.g.token("--ports", "COM1")
        cls.com7 = cls.g.token("--ports", "COM7")
        cls.g.start_server()

    @classmethod
    def tearDownClass(cls):
        cls.g.stop()
        try:
            cls.db.stop()
        except Exception:
            pass  # stopped by the test already
        shutil.rmtree(cls.pg_root, ignore_errors=True)

    def post(self, body, token=None, headers=None):
        return self.g.request("POST", "/v1/messages", body, token=token or self.token,
                              headers=headers)

    def get(self, message_id, token=None):
        return self.g.request("GET", f"/v1/messages/{message_id}", token=token or self.token)

    def row_id(self, message_id):
        self.assertRegex(message_id, r"^db-[1-9][0-9]*$")
        return int(message_id[3:])

    def rows(self, ids):
        listed = ",".join(str(self.row_id(i)) for i in ids)
        return self.db.rows("SELECT id, dest, text, coalesce(port, ''), routed, state"
                            f" FROM tolvo_outbox WHERE id IN ({listed}) ORDER BY id")

    def test_a_messages_become_rows(self):
        status, routed = self.post({"to": "+4915100000001", "text": "Routed one"})
        self.assertEqual(status, 202, routed)
        # COM7 is no port of this machine: a row names a port of whichever machine has it.
        status, to_port = self.post({"to": ["+4915100000002", "+4915100000003"], "text": AWKWARD,
                                     "port": "COM7"})
        self.assertEqual(status, 202, to_port)
        ids = [m["id"] for m in routed["messages"] + to_port["messages"]]
        self.assertEqual([m["to"] for m in to_port["messages"]], ["+4915100000002", "+4915100000003"])
        self.assertEqual(self.rows(ids), [
            [str(self.row_id(ids[0])), "+4915100000001", "Routed one", "", "t", "queued"],
            [str(self.row_id(ids[1])), "+4915100000002", AWKWARD, "COM7", "f", "queued"],
            [str(self.row_id(ids[2])), "+4915100000003", AWKWARD, "COM7", "f", "queued"]])
        self.assertEqual(os.listdir(self.g.data), [], "nothing is written to the folders")

    def test_b_state_follows_the_row(self):
        ids = [m["id"] for m in self.post({"to": ["+4915200000001", "+4915200000002"],
                                           "text": "State", "port": "COM1"})[1]["messages"]]
        sent, failed = [self.row_id(i) for i in ids]
        status, body = self.get(ids[0])
        self.assertEqual((status, body["state"], body["to"], body["port"]),
                         (200, "queued", "+4915200000001", "COM1"))
        # What a bridge writes as it claims the rows and then as its logs tell the results.
        self.db.psql("UPDATE tolvo_outbox SET state = 'claimed', machine = 'm1',"
                     f" claimed_port = 'COM1', claimed_at = now() WHERE id IN ({sent}, {failed})")
        body = self.get(ids[0])[1]
        self.assertEqual((body["state"], body["machine"], body["port"]), ("claimed", "m1", "COM1"))
        self.assertNotIn("sentAt", body)
        self.db.psql("UPDATE tolvo_outbox SET state = 'sent',"
                     f" sent_at = '2026-12-25 10:00:05+00' WHERE id = {sent}")
        body = self.get(ids[0])[1]
        self.assertEqual((body["state"], body["sentAt"]), ("sent", "2026-12-25T10:00:05Z"))
        self.assertNotIn("delivery", body, "absent until a delivery report exists")
        self.db.psql(f"UPDATE tolvo_outbox SET delivery = 'Delivered' WHERE id = {sent}")
        self.assertEqual(self.get(ids[0])[1]["delivery"], "Delivered")
        self.db.psql("UPDATE tolvo_outbox SET state = 'failed', reason = 'the modem refused it'"
                     f" WHERE id = {failed}")
        body = self.get(ids[1])[1]
        self.assertEqual((body["state"], body["reason"]), ("failed", "the modem refused it"))

    def test_c_ids_and_tokens(self):
        routed = self.post({"to": "+4915300000001", "text": "Routed"})[1]["messages"][0]["id"]
        com7 = self.post({"to": "+4915300000002", "text": "Seven", "port": "COM7"},
                         token=self.com7)[1]["messages"][0]["id"]
        cases = [  # id, token, status
            (com7, self.com7, 200),
            (com7, self.com1, 403),     # a row to another port
            (routed, self.com1, 403),   # a routed row: only for tokens of every port
            (routed, self.token, 200),
            ("db-999999999", self.token, 404),
            ("db-0", self.token, 404),
            ("db-01", self.token, 404),
            ("db-1x", self.token, 404),
            ("COM1-H202612252138000000017f3a", self.token, 404),  # a folder id: no such record
        ]
        for message_id, token, want in cases:
            with self.subTest(message_id=message_id):
                status, body = self.get(message_id, token)
                self.assertEqual(status, want, body)

    def test_d_idempotency_and_refusals(self):
        count = lambda: int(self.db.psql("SELECT count(*) FROM tolvo_outbox").strip())  # noqa: E731
        request = {"to": "+4915400000001", "text": "Once"}
        answers = [self.post(request, headers={"Idempotency-Key": "order-17"}) for _ in range(10)]
        self.assertEqual({a[0] for a in answers}, {202})
        self.assertEqual(len({str(a[1]) for a in answers}), 1)
        self.assertEqual(self.db.psql("SELECT count(*) FROM tolvo_outbox WHERE text = 'Once'").strip(),
                         "1")
        before = count()
        for body, want, code in [
                ({"to": "+4915400000001", "text": "Other"}, 422, "idempotency_key_reused"),
                ({"to": "+4915400000001", "text": " "}, 400, "empty_text"),
                ({"to": "12a", "text": "x"}, 400, "bad_destination"),
                ({"to": "+4915400000001", "text": "x", "port": "COM25"}, 400, "bad_port")]:
            with self.subTest(body=body):
                status, answer = self.post(body, headers={"Idempotency-Key": "order-17"})
                self.assertEqual((status, answer["error"]["code"]), (want, code))
        status, answer = self.post({"to": "+4915400000001", "text": "x"}, token=self.com1)
        self.assertEqual((status, answer["error"]["code"]), (403, "port_required"))
        self.assertEqual(count(), before)

    def test_z_database_down_then_back(self):
        kept = self.post({"to": "+4915500000001", "text": "Before"})[1]["messages"][0]["id"]
        self.db.stop()
        try:
            status, body = self.post({"to": "+4915500000002", "text": "While down"})
            self.assertEqual((status, body["error"]["code"]), (503, "database_unavailable"), body)
            self.assertIn("database", body["error"]["message"])
            status, body = self.get(kept)
            self.assertEqual((status, body["error"]["code"]), (503, "database_unavailable"), body)
            self.assertEqual(self.g.request("GET", "/healthz")[0], 200)
        finally:
            self.db.start()
        # The connections the server kept are gone with the old server: new ones are made.
        status, body = self.post({"to": "+4915500000003", "text": "After"})
        self.assertEqual(status, 202, body)
        self.assertEqual(self.get(kept)[1]["state"], "queued")
        self.assertEqual(self.db.psql("SELECT count(*) FROM tolvo_outbox WHERE text = 'While down'")
                         .strip(), "0")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
