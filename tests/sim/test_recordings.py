"""The box's side of the recordings: reloadRecordings and the FTP faults the editor's
tests use (a refused command, a failed listing) and late HTTP answers."""

import ftplib
import io
import time
import unittest

from simhelper import Sim, curl


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class RecordingsBoxTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Sim().start()

    @classmethod
    def tearDownClass(cls):
        cls.sim.cleanup()

    def setUp(self):
        self.sim.set_faults()

    def ftp(self):
        session = ftplib.FTP()
        session.connect(self.sim.address, 21, timeout=10)
        session.login("root", "plover")
        self.addCleanup(session.close)
        return session

    def reload(self):
        code, out, err = curl("-s", "--http1.0", self.sim.url("http", "/cgi-bin/reloadRecordings"))
        self.assertEqual(code, 0, err)
        self.assertEqual(out, b"+ok\n")

    def test_reload_reads_the_configured_folder_and_counts_missing_files(self):
        self.reload()
        self.assertTrue(self.sim.wait_log(
            "box.log", "http reloadRecordings 12 movies, 0 missing in /hdd/movie"))
        config = self.sim.host("/var/tuxbox/config/enigma/config")
        with open(config, "rb") as f:
            original = f.read()
        self.addCleanup(write, config, original)
        session = self.ftp()
        session.mkd("/mnt/usb/rec")
        index = (b"#NAME X\r\n#SERVICE: 1:0:1:0:0:0:c00000:0:0:0:/mnt/usb/rec/a.ts\r\n"
                 b"#DESCRIPTION: a\r\n#TYPE 1\r\n/mnt/usb/rec/a.ts\r\n")
        session.storbinary("STOR /mnt/usb/rec/recordings.epl", io.BytesIO(index))
        write(config, original.replace(b"recording_path=/hdd/movie", b"recording_path=/mnt/usb/rec/"))
        self.reload()
        self.assertTrue(self.sim.wait_log(
            "box.log", "http reloadRecordings 1 movies, 1 missing in /mnt/usb/rec"))

    def test_named_commands_are_refused(self):
        session = self.ftp()
        session.cwd("/hdd/movie")
        session.storbinary("STOR probe.txt", io.BytesIO(b"x"))
        self.sim.set_faults("ftp-refuse=RNTO,dele")
        with self.assertRaises(ftplib.error_perm):
            session.rename("probe.txt", "moved.txt")
        with self.assertRaises(ftplib.error_perm):
            session.delete("probe.txt")
        self.assertEqual(session.size("probe.txt"), 1)  # SIZE is not named: answered
        self.sim.set_faults("ftp-refuse=STOR,SIZE")
        with self.assertRaises(ftplib.error_perm):
            session.size("probe.txt")
        with self.assertRaises(ftplib.error_perm):
            session.storbinary("STOR other.txt", io.BytesIO(b"y"))
        self.sim.set_faults()
        session.rename("probe.txt", "moved.txt")
        session.delete("moved.txt")

    def test_failed_listing(self):
        session = self.ftp()
        session.cwd("/hdd/movie")
        self.sim.set_faults("ftp-list-fail")
        with self.assertRaises(ftplib.error_temp):
            session.retrlines("LIST", lambda line: None)
        self.sim.set_faults()
        lines = []
        session.retrlines("LIST", lines.append)
        self.assertTrue(any(line.endswith("recordings.epl") for line in lines))

    def test_late_http_answer(self):
        self.sim.set_faults("http-delay=1000")
        start = time.monotonic()
        self.reload()
        self.assertGreaterEqual(time.monotonic() - start, 0.9)


if __name__ == "__main__":
    unittest.main()
