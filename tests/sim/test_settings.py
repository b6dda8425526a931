"""The box's settings folder: the quirks tree, the faults the settings tests use, and what
the box says it read after a reboot."""

import ftplib
import io
import os
import unittest

from simhelper import Sim, TelnetClient

FOLDER = "/var/share/dvb2001"


class SettingsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Sim("--settings-quirks", "--reboot-delay", "0.5").start()

    @classmethod
    def tearDownClass(cls):
        cls.sim.cleanup()

    def setUp(self):
        self.sim.set_faults()
        self.ftp = ftplib.FTP(self.sim.address, "root", "plover", timeout=10)
        self.ftp.cwd(FOLDER)

    def tearDown(self):
        try:
            self.ftp.quit()
        except (OSError, EOFError, ftplib.Error):
            self.ftp.close()
        self.sim.set_faults()

    def listing(self):
        lines = []
        self.ftp.retrlines("LIST", lines.append)
        return lines

    def test_quirks_tree(self):
        with open(self.sim.host(FOLDER + "/services.dat"), "rb") as f:
            services = f.read()
        self.assertIn(b"\r\n# a line of another kind\r\n", services)
        self.assertIn(b"\xc2\x86HD", services)
        self.assertTrue(services.index(b"S0002") < services.index(b"T0C8"))
        names = [line.split()[-1] for line in self.listing()]
        self.assertIn("sub", names)
        self.assertIn("services.dat", names)
        self.assertEqual(os.path.getsize(self.sim.host(FOLDER + "/views.txt")), 0)
        self.assertTrue(os.path.islink(self.sim.host(FOLDER + "/services.lnk")))

    def test_extra_listing_line(self):
        self.sim.set_faults("ftp-extra-line=garbage after the list")
        self.assertEqual(self.listing()[-1], "garbage after the list")

    def test_disk_full_and_refused_rename(self):
        self.sim.set_faults("ftp-disk-full=favourites.txt.new", "ftp-refuse-rename")
        with self.assertRaises(ftplib.error_temp) as full:
            self.ftp.storbinary("STOR favourites.txt.new", io.BytesIO(b"i B\n"))
        self.assertTrue(str(full.exception).startswith("452"))
        self.ftp.storbinary("STOR other.new", io.BytesIO(b"x\n"))
        with self.assertRaises(ftplib.error_perm):
            self.ftp.rename("other.new", "other.txt")
        self.assertTrue(os.path.exists(self.sim.host(FOLDER + "/other.new")))
        self.ftp.delete("other.new")

    def test_drop_limited_to_one_file(self):
        self.sim.set_faults("ftp-drop=100", "ftp-fault-file=big.new")
        self.ftp.storbinary("STOR small.new", io.BytesIO(b"y" * 1000))
        self.assertEqual(os.path.getsize(self.sim.host(FOLDER + "/small.new")), 1000)
        with self.assertRaises(ftplib.Error):
            self.ftp.storbinary("STOR big.new", io.BytesIO(b"z" * 100000))
        self.assertEqual(os.path.getsize(self.sim.host(FOLDER + "/big.new")), 100)
        for name in ("small.new", "big.new"):
            os.remove(self.sim.host(FOLDER + "/" + name))

    def test_reboot_logs_what_was_read(self):
        telnet = TelnetClient(self.sim.address)
        try:
            telnet.login()
            telnet.run("reboot", prompt=False)
        finally:
            telnet.close()
        self.assertTrue(self.sim.wait_log("box.log",
                                          "settings read: services 4, bouquets 2, timers 2",
                                          timeout=10))


if __name__ == "__main__":
    unittest.main()
