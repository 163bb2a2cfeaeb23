# The client library through ctypes: against the real server program on loopback (every
# export, a wrong password, an "Error" reply, no server) and against fake servers that answer
# badly (the call returns its error value, never crashes and keeps no descriptor open).
import ctypes
import os
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "server"))
import ovclient as oc  # noqa: E402
from remote_client_test import PASSWORD, ServerInstance  # noqa: E402

LIB = ctypes.CDLL(os.environ["OF_OVLIB"])
S, I, B = ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p
for name, args in (("GetList", [S, I, S, B]), ("GetVariables", [S, I, S, S, B]),
                   ("GetLogs", [S, I, S, S, B]), ("GetLog", [S, I, S, I, B]),
                   ("Run", [S, I, S, S, S]), ("GetListEx", [S, I, S, B, I]),
                   ("GetVariablesEx", [S, I, S, S, B, I]), ("GetLogsEx", [S, I, S, S, B, I]),
                   ("GetLogEx", [S, I, S, I, B, I])):
    getattr(LIB, name).argtypes = args
    getattr(LIB, name).restype = I

HOST = b"127.0.0.1"


def open_fds():
    return len(os.listdir("/proc/self/fd"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read(function, *args, size=1 << 16):
    """Calls a reading function with a buffer; answers (result, text or None when untouched)."""
    buffer = ctypes.create_string_buffer(b"\x7f" * size, size)
    result = function(*args, buffer)
    untouched = buffer.raw == b"\x7f" * size
    return result, None if untouched else buffer.value.decode("utf-8")


class LibraryAgainstServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ServerInstance()
        cls.port = cls.server.port
        cls.pw = PASSWORD.encode()

    @classmethod
    def tearDownClass(cls):
        assert cls.server.stop() == 0, cls.server.output

    def test_list_measured_then_read_into_a_buffer_of_its_length(self):
        length = LIB.GetList(HOST, self.port, self.pw, None)
        self.assertGreater(length, 1)
        buffer = ctypes.create_string_buffer(length + 1)
        self.assertEqual(LIB.GetList(HOST, self.port, self.pw, buffer), length)
        text = buffer.value.decode()
        self.assertEqual(len(buffer.value), length)
        # The document's text with CR LF line ends, the triggers that allow remote runs.
        self.assertTrue(text.startswith('<?xml version="1.0"?>\r\n<Response>'), text)
        self.assertTrue(text.endswith("\r\n"))
        self.assertNotIn("\n", text.replace("\r\n", ""))
        self.assertEqual(text.count("<Trigger "), 4)
        self.assertNotIn("LocalOnly", text)

    def test_sized_forms_copy_only_what_fits_with_its_zero(self):
        length = LIB.GetListEx(HOST, self.port, self.pw, None, 0)
        self.assertGreater(length, 1)
        for size, fits in ((1, False), (length, False), (length + 1, True), (1 << 16, True)):
            with self.subTest(size=size):
                result, text = read(lambda b: LIB.GetListEx(HOST, self.port, self.pw, b, size))
                self.assertEqual(result, length)
                self.assertEqual(text is not None, fits)
                if fits:
                    self.assertEqual(len(text), length)
        result, text = read(lambda b: LIB.GetVariablesEx(HOST, self.port, self.pw, b"Nightly",
                                                         b, 1 << 16))
        self.assertIn("<Who/>", text)
        self.assertEqual(result, len(text))

    def test_variables_of_a_trigger(self):
        result, text = read(LIB.GetVariables, HOST, self.port, self.pw, b"nightly")
        self.assertEqual(result, len(text.encode()))
        self.assertIn("<Variables>", text)
        self.assertIn("<Kept>kept value</Kept>", text)

    def test_run_with_variables_is_recorded_and_its_log_read_back(self):
        variables = "<Variables><Who>ctypes ü</Who></Variables>".encode()
        self.assertEqual(LIB.Run(HOST, self.port, self.pw, b"Nightly", variables), 0)
        result, history = read(LIB.GetLogs, HOST, self.port, self.pw, b"Nightly")
        self.assertGreater(result, 1)
        last_id = int(history.rsplit('Id="', 1)[1].split('"', 1)[0])
        result, log = read(LIB.GetLog, HOST, self.port, self.pw, last_id)
        self.assertEqual(result, len(log.encode()))
        self.assertIn("ctypes ü/REMOTE", log)
        result, log = read(lambda b: LIB.GetLogEx(HOST, self.port, self.pw, last_id, b, 1 << 16))
        self.assertIn("ctypes ü/REMOTE", log)
        result, text = read(lambda b: LIB.GetLogsEx(HOST, self.port, self.pw, b"Nightly", b,
                                                    1 << 16))
        self.assertEqual(text, history)

    def test_variables_text_decides_what_is_sent(self):
        before = len(self.server_history())
        cases = [
            (None, 0, 1),
            (b"", 0, 1),
            (b"<Other><Who>x</Who></Other>", 0, 1),  # another root carries no variables
            (b"<Variables><Who>y</Who></Variables>", 0, 1),
            (b"<Variables><Who>unclosed", 1, 0),  # no XML: nothing is sent
            (b"<Variables><Nope>1</Nope></Variables>", 1, 0),  # the server refuses it
        ]
        for text, expected, runs in cases:
            with self.subTest(text=text):
                self.assertEqual(LIB.Run(HOST, self.port, self.pw, b"Nightly", text), expected)
                after = len(self.server_history())
                self.assertEqual(after - before, runs)
                before = after

    def server_history(self):
        import sqlite3
        with sqlite3.connect(self.server.history_db()) as db:
            return db.execute("SELECT Id FROM History").fetchall()

    def test_error_replies(self):
        # Run answers a refusal with 1; the reading functions give the "Error" text.
        for trigger in (b"NoSuchTrigger", b"LocalOnly"):
            with self.subTest(trigger=trigger):
                self.assertEqual(LIB.Run(HOST, self.port, self.pw, trigger, None), 1)
                result, text = read(LIB.GetLogs, HOST, self.port, self.pw, trigger)
                self.assertGreater(result, 1)
                self.assertIn("<Error>", text)
        # An unknown id is an empty answer, not a failure.
        result, text = read(LIB.GetLog, HOST, self.port, self.pw, 99999999)
        self.assertGreater(result, 1)
        self.assertIn("<Response/>", text)

    def test_wrong_password_fails_every_call_and_leaves_the_buffer(self):
        wrong = b"not the password"
        calls = [
            lambda b: LIB.GetList(HOST, self.port, wrong, b),
            lambda b: LIB.GetVariables(HOST, self.port, wrong, b"Nightly", b),
            lambda b: LIB.GetLogs(HOST, self.port, wrong, b"Nightly", b),
            lambda b: LIB.GetLog(HOST, self.port, wrong, 1, b),
            lambda b: LIB.GetListEx(HOST, self.port, wrong, b, 1 << 16),
        ]
        for call in calls:
            self.assertEqual(read(call), (1, None))
        self.assertEqual(LIB.Run(HOST, self.port, wrong, b"Nightly", None), 1)

    def test_no_server_fails_at_once(self):
        port = free_port()
        start = time.monotonic()
        self.assertEqual(read(LIB.GetList, HOST, port, self.pw), (1, None))
        self.assertEqual(read(LIB.GetLog, HOST, port, self.pw, 3), (1, None))
        self.assertEqual(LIB.Run(HOST, port, self.pw, b"Nightly", None), 1)
        self.assertLess(time.monotonic() - start, 2)

    def test_sixteen_threads_at_once_get_the_same_list(self):
        expected = read(LIB.GetList, HOST, self.port, self.pw)
        results = []

        def client():
            for _ in range(20):
                results.append(read(LIB.GetList, HOST, self.port, self.pw))

        threads = [threading.Thread(target=client) for _ in range(16)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len(results), 320)
        self.assertTrue(all(r == expected for r in results))

    def test_c_program_against_the_server(self):
        done = subprocess.run([os.environ["OF_OVLIB_C_TEST"], str(self.port), PASSWORD,
                               str(free_port())], capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("all checks passed", done.stdout)

    def test_library_exports_only_its_functions(self):
        out = subprocess.run(["nm", "-D", "--defined-only", os.environ["OF_OVLIB"]],
                             capture_output=True, text=True, check=True).stdout
        names = sorted(line.split()[-1] for line in out.splitlines()
                       if line.split()[-2] in ("T", "t"))
        self.assertEqual(names, sorted(["GetList", "GetVariables", "GetLogs", "GetLog", "Run",
                                        "GetListEx", "GetVariablesEx", "GetLogsEx",
                                        "GetLogEx"]))


class FakeServer:
    """Accepts connections on loopback, reads each request whole, then answers with behave."""

    def __init__(self, behave):
        self.behave = behave
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.stop = threading.Event()
        self.connections = []
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        self.listener.settimeout(0.1)
        while not self.stop.is_set():
            try:
                conn, _ = self.listener.accept()
            except socket.timeout:
                continue
            self.connections.append(conn)
            conn.settimeout(10)
            head = oc.recv_exactly(conn, 9 + 16)
            size = struct.unpack("<i", head[13:17])[0] if len(head) == 25 else 0
            oc.recv_exactly(conn, max(size, 0))
            self.behave(conn, self.stop)

    def close(self):
        self.stop.set()
        self.thread.join()
        self.listener.close()
        for conn in self.connections:
            conn.close()


def body(text):
    return oc.encrypt(PASSWORD, text.encode())


GOOD = '<?xml version="1.0"?>\n<Response/>'


def answer(data, close=True):
    def behave(conn, stop):
        conn.sendall(data)
        if close:
            conn.close()
    return behave


def never_answer(conn, stop):
    stop.wait(30)


BAD_SERVERS = [
    ("closes_after_the_connection", answer(b"")),
    ("closes_inside_the_header", answer(oc.header(0, 40)[:7])),
    ("closes_mid_reply", answer(oc.header(0, 100) + body(GOOD)[:10])),
    ("announces_two_gigabytes", answer(oc.header(0, 0x7FFFFFFF) + b"x" * 100)),
    ("malformed_document", answer(oc.header(0, 30) + body("<Response><a></Response>xxxxxx"))),
    ("plain_text_body", answer(oc.header(0, 8) + b"<Error/>")),
    ("never_answers", never_answer),
]


class LibraryAgainstBadServersTest(unittest.TestCase):
    def setUp(self):
        os.environ["OVLIB_TIMEOUT"] = "1"
        self.pw = PASSWORD.encode()

    def tearDown(self):
        del os.environ["OVLIB_TIMEOUT"]

    def calls(self, port):
        return [
            ("GetList", lambda b: LIB.GetList(HOST, port, self.pw, b)),
            ("GetVariables", lambda b: LIB.GetVariables(HOST, port, self.pw, b"T", b)),
            ("GetLogs", lambda b: LIB.GetLogs(HOST, port, self.pw, b"T", b)),
            ("GetLog", lambda b: LIB.GetLog(HOST, port, self.pw, 5, b)),
            ("GetLogEx", lambda b: LIB.GetLogEx(HOST, port, self.pw, 5, b, 1 << 16)),
            ("Run", lambda b: LIB.Run(HOST, port, self.pw, b"T", None)),
        ]

    def test_a_good_fake_reply_reads(self):
        # The fake servers themselves answer as the protocol wants when they answer well.
        server = FakeServer(answer(oc.header(0, len(GOOD)) + body(GOOD)))
        try:
            result, text = read(LIB.GetList, HOST, server.port, self.pw)
            self.assertEqual(text, '<?xml version="1.0"?>\r\n<Response/>\r\n')
            self.assertEqual(result, len(text))
            self.assertEqual(LIB.Run(HOST, server.port, self.pw, b"T", None), 0)
        finally:
            server.close()

    def test_bad_replies_give_the_error_value_and_leak_nothing(self):
        read(LIB.GetList, HOST, free_port(), self.pw)  # whatever a first call opens for good
        baseline = open_fds()
        for name, behave in BAD_SERVERS:
            server = FakeServer(behave)
            try:
                for call_name, call in self.calls(server.port):
                    with self.subTest(server=name, call=call_name):
                        start = time.monotonic()
                        self.assertEqual(read(call), (1, None))
                        self.assertLess(time.monotonic() - start, 5)
            finally:
                server.close()
            self.assertEqual(open_fds(), baseline, name)


def in_child(call):
    """Runs call in a forked child; answers its result, or the signal that ended it (as a
    negative number)."""
    pid = os.fork()
    if pid == 0:
        code = 200
        try:
            code = call() & 0x7F
        finally:
            os._exit(code)
    _, status = os.waitpid(pid, 0)
    return -os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status)


class LibraryEdgeTest(unittest.TestCase):
    def setUp(self):
        os.environ["OVLIB_TIMEOUT"] = "5"
        self.pw = PASSWORD.encode()

    def tearDown(self):
        del os.environ["OVLIB_TIMEOUT"]

    def test_negative_and_zero_sizes_write_nothing(self):
        server = FakeServer(answer(oc.header(0, len(GOOD)) + body(GOOD)))
        try:
            for size in (-1, -16, -(1 << 31), 0):
                for name, call in (
                        ("GetListEx", lambda b, n: LIB.GetListEx(HOST, server.port, self.pw, b, n)),
                        ("GetVariablesEx", lambda b, n: LIB.GetVariablesEx(
                            HOST, server.port, self.pw, b"T", b, n)),
                        ("GetLogsEx", lambda b, n: LIB.GetLogsEx(HOST, server.port, self.pw,
                                                                 b"T", b, n)),
                        ("GetLogEx", lambda b, n: LIB.GetLogEx(HOST, server.port, self.pw, 5,
                                                               b, n))):
                    with self.subTest(call=name, size=size):
                        # A 16-byte buffer inside a larger guarded one: nothing may change.
                        guarded = ctypes.create_string_buffer(b"\x7f" * 4096, 4096)
                        inner = ctypes.cast(ctypes.addressof(guarded) + 1024, ctypes.c_char_p)
                        result = call(inner, size)
                        self.assertEqual(result, len('<?xml version="1.0"?>\r\n<Response/>\r\n'))
                        self.assertEqual(guarded.raw, b"\x7f" * 4096)
        finally:
            server.close()

    def test_deep_reply_gives_the_error_value_not_a_crash(self):
        for depth in (5000, 100000):
            text = '<?xml version="1.0"?>\n' + "<a>" * depth + "</a>" * depth
            server = FakeServer(answer(oc.header(0, len(text)) + body(text)))
            try:
                with self.subTest(depth=depth):
                    result = in_child(lambda: LIB.GetList(HOST, server.port, self.pw, None))
                    self.assertEqual(result, 1)
            finally:
                server.close()

    def test_reply_is_given_at_once_while_the_server_keeps_the_connection(self):
        # The connection stays open until the fake server closes at the end of the test.
        server = FakeServer(answer(oc.header(0, len(GOOD)) + body(GOOD), close=False))
        try:
            start = time.monotonic()
            result, text = read(LIB.GetList, HOST, server.port, self.pw)
            self.assertEqual(text, '<?xml version="1.0"?>\r\n<Response/>\r\n')
            self.assertEqual(result, len(text))
            self.assertEqual(LIB.Run(HOST, server.port, self.pw, b"T", None), 0)
            self.assertLess(time.monotonic() - start, 3)
        finally:
            server.close()
        # What follows the announced size is not read: the reply is the announced one.
        server = FakeServer(answer(oc.header(0, len(GOOD)) + body(GOOD) + b"more bytes"))
        try:
            result, text = read(LIB.GetList, HOST, server.port, self.pw)
            self.assertEqual((result, text), (36, '<?xml version="1.0"?>\r\n<Response/>\r\n'))
        finally:
            server.close()


if __name__ == "__main__":
    unittest.main()
