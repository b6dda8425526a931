"""The box's web server, driven by curl."""

import re
import time
import unittest

from simhelper import Sim, curl


class HttpTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Sim().start()

    @classmethod
    def tearDownClass(cls):
        cls.sim.cleanup()

    def get(self, path, *args, timeout=10):
        return curl("-i", "--http1.0", *args, self.sim.url("http", path), timeout=timeout)

    def status(self, path, *args):
        code, out, err = self.get(path, *args)
        self.assertEqual(code, 0, err)
        return int(out.split(b" ", 2)[1]), out

    def test_request_line_and_headers_are_logged(self):
        status, _ = self.status("/cgi-bin/message?Gr%c3%bc%c3%9fe%21", "-H", "X-Probe: eins")
        self.assertEqual(status, 200)
        log = self.sim.read_log("http.log")
        block = log[log.index(b"GET /cgi-bin/message?Gr%c3%bc%c3%9fe%21 HTTP/1.0\n"):]
        head = block[:block.index(b"\n\n") + 2].split(b"\n")
        self.assertIn(b"Host: " + self.sim.address.encode(), head)
        self.assertIn(b"X-Probe: eins", head)
        self.assertEqual(head[-2:], [b"", b""])  # an empty line ends each request
        self.assertIn("http message Grüße!".encode(), self.sim.read_log("box.log"))

    def test_box_commands(self):
        cases = [
            ("/cgi-bin/admin?command=standby", 200, "http admin standby"),
            ("/cgi-bin/admin?command=wakeup", 200, "http admin wakeup"),
            ("/cgi-bin/admin?command=explode", 400, None),
            ("/cgi-bin/reloadRecordings", 200, "http reloadRecordings 12 movies"),
            ("/cgi-bin/startPlugin?name=tetris.cfg", 200, "http startPlugin tetris.cfg"),
            ("/cgi-bin/startPlugin?name=sudoku.cfg", 200, "http startPlugin sudoku.cfg"),
            ("/cgi-bin/startPlugin?name=uhr.cfg", 404, "startPlugin uhr.cfg not found"),
            ("/nowhere", 404, None),
        ]
        for path, expected, event in cases:
            with self.subTest(path=path):
                self.assertEqual(self.status(path)[0], expected)
                if event:
                    self.assertIn(event.encode(), self.sim.read_log("box.log"))

    def test_web_interface_pages_and_their_links(self):
        status, page = self.status("/")
        self.assertEqual(status, 200)
        links = set(re.findall(rb'href="([^"]+)"', page))
        self.assertIn(b"/showRemoteControl", links)
        self.assertGreaterEqual(len(links), 5)
        for link in sorted(links):
            with self.subTest(link=link):
                self.assertEqual(self.status(link.decode())[0], 200)
        _, channels = self.status("/channels")
        self.assertIn("Bayern Süd".encode(), channels)
        _, remote = self.status("/showRemoteControl")
        key = re.search(rb'href="(/cgi-bin/rc\?key=[^"]+)"', remote).group(1).decode()
        self.assertEqual(self.status(key)[0], 204)

    def test_server_faults(self):
        self.addCleanup(self.sim.set_faults)
        self.sim.set_faults("http-500")
        self.assertEqual(self.status("/cgi-bin/admin?command=standby")[0], 500)
        self.sim.set_faults("http-silent")
        started = time.monotonic()
        code, out, _ = self.get("/cgi-bin/reloadRecordings", timeout=1)
        self.assertEqual((code, out), (28, b""))  # timed out without a byte
        self.assertGreaterEqual(time.monotonic() - started, 0.9)
        self.assertIn(b"GET /cgi-bin/reloadRecordings", self.sim.read_log("http.log"))

    def test_delayed_answers_come_late_but_whole(self):
        self.addCleanup(self.sim.set_faults)
        self.sim.set_faults("http-delay=700")
        started = time.monotonic()
        status, out = self.status("/cgi-bin/admin?command=wakeup")
        self.assertGreaterEqual(time.monotonic() - started, 0.65)
        self.assertEqual((status, out.endswith(b"+ok\n")), (200, True))
        self.assertIn(b"delayed 700 ms", self.sim.read_log("box.log"))


class HttpAuthTest(unittest.TestCase):
    def test_basic_authorization_when_configured(self):
        with Sim("--http-auth") as sim:
            url = sim.url("http", "/cgi-bin/admin?command=wakeup")
            for args, expected in (([], 401), (["--user", "root:falsch"], 401),
                                   (["--user", "root:plover"], 200)):
                with self.subTest(args=args):
                    code, out, err = curl("-i", "--http1.0", *args, url)
                    self.assertEqual(code, 0, err)
                    self.assertEqual(int(out.split(b" ", 2)[1]), expected)
            self.assertIn(b"Authorization: Basic cm9vdDpwbG92ZXI=", sim.read_log("http.log"))


if __name__ == "__main__":
    unittest.main()
