"""The box's FTP side, driven by curl."""

import os
import tempfile
import time
import unittest

from simhelper import Sim, curl

LOGIN = "root:plover"


def parse_listing_line(line):
    """KVX's rule: from position 32 skip blanks, take the digits, skip one character,
    twelve characters of date, one more, then the name. None for lines it drops."""
    if len(line) < 52:
        return None
    i = 32
    while i < len(line) and line[i] == " ":
        i += 1
    j = i
    while j < len(line) and line[j].isdigit():
        j += 1
    size = int(line[i:j] or 0)
    return line[0], size, line[j + 1 + 12 + 1:]


class FtpTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Sim().start()
        # A file whose size needs ten digits, left sparse.
        with open(cls.sim.host("/hdd/movie/Großer Film.ts"), "wb") as f:
            f.truncate(1 << 30)
        cls.local = tempfile.mkdtemp(prefix="simftp-")

    @classmethod
    def tearDownClass(cls):
        cls.sim.cleanup()
        for name in os.listdir(cls.local):
            os.remove(os.path.join(cls.local, name))
        os.rmdir(cls.local)

    def ftp(self, *args, path="/", timeout=20):
        return curl("--user", LOGIN, *args, self.sim.url("ftp", path), timeout=timeout)

    def local_file(self, name, data=None):
        path = os.path.join(self.local, name)
        if data is not None:
            with open(path, "wb") as f:
                f.write(data)
        return path

    def test_list_columns_parse_with_kvx_rule(self):
        for folder in ("/hdd/movie/", "/bin/", "/"):
            with self.subTest(folder=folder):
                code, out, err = self.ftp(path=folder)
                self.assertEqual(code, 0, err)
                lines = out.decode("utf-8").splitlines()
                self.assertTrue(lines[0].startswith("total "))
                self.assertLess(len(lines[0]), 52)  # dropped by the parser
                rows = [parse_listing_line(line) for line in lines[1:]]
                names = [name for _, _, name in rows]
                self.assertEqual(names[:2], [".", ".."])
                host = self.sim.host(folder)
                for kind, size, name in rows[2:]:
                    path = os.path.join(host, name.split(" -> ")[0])
                    st = os.lstat(path)
                    self.assertEqual(size, st.st_size, name)
                    self.assertEqual(kind == "l", os.path.islink(path), name)
                    if kind == "l":
                        self.assertEqual(name.split(" -> ")[1], os.readlink(path))
                self.assertEqual(sorted(n.split(" -> ")[0] for n in names[2:]),
                                 sorted(os.listdir(host)))
        _, out, _ = self.ftp(path="/hdd/movie/")
        rows = [parse_listing_line(line) for line in out.decode("utf-8").splitlines()[1:]]
        self.assertIn(("-", 1 << 30, "Großer Film.ts"), rows)
        self.assertIn(("-", 1920, "recordings.epl"), rows)

    def test_downloads_in_every_data_connection_mode(self):
        with open(self.sim.host("/hdd/movie/Kinderstunde.ts"), "rb") as f:
            expected = f.read()
        modes = {"EPSV": [], "PASV": ["--disable-epsv"], "PORT": ["-P", "-", "--disable-eprt"],
                 "EPRT": ["-P", "-"]}
        for mode, args in modes.items():
            with self.subTest(mode=mode):
                target = self.local_file(f"dl-{mode}.ts")
                code, _, err = self.ftp(*args, "-o", target, path="/hdd/movie/Kinderstunde.ts")
                self.assertEqual(code, 0, err)
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), expected)
        self.assertIn(b"PORT 127,0,0,1,", self.sim.read_log("ftp.log"))

    def test_file_operations(self):
        src = self.local_file("up.txt", b"erste Zeile\n")
        self.assertEqual(self.ftp("-T", src, path="/var/tmp/neu.txt")[0], 0)
        self.assertEqual(self.ftp("-T", src, "--append", path="/var/tmp/neu.txt")[0], 0)
        with open(self.sim.host("/var/tmp/neu.txt"), "rb") as f:
            self.assertEqual(f.read(), b"erste Zeile\nerste Zeile\n")
        code, out, err = self.ftp(
            "-Q", "MKD /var/tmp/ordner", "-Q", "RNFR /var/tmp/neu.txt",
            "-Q", "RNTO /var/tmp/ordner/umbenannt.txt",
            "-Q", "SITE CHMOD 755 /var/tmp/ordner/umbenannt.txt", "-I",
            path="/var/tmp/ordner/umbenannt.txt")
        self.assertEqual(code, 0, err)
        self.assertIn(b"Content-Length: 24", out)  # from SIZE
        path = self.sim.host("/var/tmp/ordner/umbenannt.txt")
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o755)
        code, _, err = self.ftp("-Q", "DELE /var/tmp/ordner/umbenannt.txt",
                                "-Q", "RMD /var/tmp/ordner", path="/var/tmp/")
        self.assertEqual(code, 0, err)
        self.assertFalse(os.path.exists(self.sim.host("/var/tmp/ordner")))
        log = self.sim.read_log("ftp.log")
        self.assertIn(b"PASS ****", log)
        self.assertNotIn(b"plover", log)
        for command in (b"APPE neu.txt", b"SIZE umbenannt.txt", b"RNFR", b"RNTO", b"MKD", b"RMD",
                        b"DELE", b"SITE CHMOD 755"):
            self.assertIn(command, log)

    def test_read_only_root_refuses_writes(self):
        src = self.local_file("ro.txt", b"x")
        code, _, err = self.ftp("-T", src, path="/lib/tuxbox/plugins/ro.txt")
        self.assertNotEqual(code, 0)
        self.assertIn("550", err)
        code, _, err = self.ftp("-Q", "DELE /lib/tuxbox/plugins/sudoku.so", path="/")
        self.assertNotEqual(code, 0)
        self.assertTrue(os.path.exists(self.sim.host("/lib/tuxbox/plugins/sudoku.so")))

    def test_transfer_faults(self):
        self.addCleanup(self.sim.set_faults)
        movie = "/hdd/movie/Kinderstunde.ts"
        size = os.path.getsize(self.sim.host(movie))
        target = self.local_file("fault.ts")

        self.sim.set_faults("ftp-refuse-login")
        code, _, err = self.ftp(path="/")
        self.assertEqual(code, 67, err)

        self.sim.set_faults("ftp-drop")
        code, _, err = self.ftp("-o", target, path=movie)
        self.assertEqual(code, 18, err)  # partial file
        self.assertEqual(os.path.getsize(target), size // 2)

        self.sim.set_faults("ftp-stall=100000")
        code, _, err = self.ftp("-o", target, path=movie, timeout=2)
        self.assertEqual(code, 28, err)  # timed out, nothing more came
        self.assertEqual(os.path.getsize(target), 100000)

        self.sim.set_faults("ftp-rate=100000")
        started = time.monotonic()
        code, _, err = self.ftp("-o", target, path=movie)
        self.assertEqual(code, 0, err)
        self.assertEqual(os.path.getsize(target), size)
        self.assertGreater(time.monotonic() - started, 0.8 * size / 100000)

        self.sim.set_faults("ftp-drop=1000")
        code, _, err = self.ftp("-T", target, path="/hdd/cut.ts")
        self.assertNotEqual(code, 0)
        self.assertEqual(os.path.getsize(self.sim.host("/hdd/cut.ts")), 1000)


if __name__ == "__main__":
    unittest.main()
