"""Free space on the box: /var is a 1 MiB flash file system, /tmp as large as MemFree;
writes beyond it fail with "No space left on device" and leave a short file, in the
shell and over FTP; the disk-full fault leaves no room at all."""

import ftplib
import io
import os
import unittest

from simhelper import Sim, TelnetClient

LOGIN = ("root", "plover")
ENOSPC = b"No space left on device"


def tree_bytes(top):
    return sum(os.lstat(os.path.join(d, n)).st_size
               for d, _, names in os.walk(top) for n in names)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class SpaceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Sim().start()

    @classmethod
    def tearDownClass(cls):
        cls.sim.cleanup()

    def setUp(self):
        self.t = TelnetClient(self.sim.address)
        self.addCleanup(self.t.close)
        self.t.login()
        self.addCleanup(self.t.run, "rm -f /tmp/d* /var/tmp/* /hdd/full*")
        self.addCleanup(self.sim.set_faults)

    def ftp_store(self, folder, name, data):
        """None when stored, else the server's error text."""
        with ftplib.FTP(self.sim.address, timeout=20) as ftp:
            ftp.login(*LOGIN)
            ftp.cwd(folder)
            try:
                ftp.storbinary("STOR " + name, io.BytesIO(data))
            except ftplib.Error as e:
                return str(e)
        return None

    def df(self, point):
        for line in self.t.run("df").splitlines():
            fields = line.split()
            if fields and fields[-1] == point.encode():
                return [int(x) for x in fields[1:4]]
        self.fail(point)

    def test_tmp_is_as_large_as_memfree(self):
        meminfo = self.sim.host("/proc/meminfo")
        with open(meminfo, "rb") as f:
            saved = f.read()
        self.addCleanup(write, meminfo, saved)
        write(meminfo, b"MemTotal:        62244 kB\nMemFree:           200 kB\n")
        before = tree_bytes(self.sim.host("/tmp"))
        out = self.t.run("cat /dev/mtd/0 > /tmp/dump0; echo rc=$?")
        self.assertIn(ENOSPC, out)
        self.assertIn(b"rc=1", out)
        self.assertEqual(os.path.getsize(self.sim.host("/tmp/dump0")), 200 * 1024 - before)
        total, used, free = self.df("/tmp")
        self.assertEqual((total, used, free), (200, 200, 0))
        # Removing the short file gives the room back.
        self.assertIn(b"rc=0", self.t.run("rm /tmp/dump0; echo abc > /tmp/d1; echo rc=$?"))

    def test_var_is_one_mebibyte_of_flash(self):
        var = self.sim.host("/var")
        self.assertIn(b"rc=0", self.t.run("cat /dev/mtd/4 > /var/tmp/whole; echo rc=$?"))
        total, used, free = self.df("/var")
        self.assertEqual(total, 1024)
        self.assertEqual(used, -(-tree_bytes(var) // 1024))
        cases = [
            ("cp", "cp /dev/mtd/0 /var/tmp/more; echo rc=$?"),
            ("redirect", "cat /dev/mtd/1 >> /var/tmp/more; echo rc=$?"),
            ("tar", "tar cvzf /var/tmp/more /dev/mtd; echo rc=$?"),
        ]
        for what, command in cases:
            with self.subTest(what):
                out = self.t.run(command)
                self.assertIn(ENOSPC, out)
                self.assertNotIn(b"rc=0", out)
                self.assertEqual(tree_bytes(var), 1024 * 1024)  # full to the byte
                self.t.run("rm /var/tmp/more")
        # FTP: the upload fails and leaves what fitted.
        room = 1024 * 1024 - tree_bytes(var)
        error = self.ftp_store("/var/tmp", "upload.bin", b"u" * (room + 5000))
        self.assertIsNotNone(error)
        self.assertIn("No space left on device", error)
        self.assertEqual(os.path.getsize(self.sim.host("/var/tmp/upload.bin")), room)
        # /hdd has room whatever /var holds.
        self.assertIsNone(self.ftp_store("/hdd", "full.bin", b"h" * 200000))

    def test_disk_full_fault(self):
        self.sim.set_faults("disk-full")
        for command in ("echo x > /hdd/full1", "cat /etc/hostname > /tmp/d2",
                        "cp /etc/hostname /var/tmp/copy"):
            with self.subTest(command):
                out = self.t.run(command + "; echo rc=$?")
                self.assertIn(ENOSPC, out)
                self.assertIn(b"rc=1", out)
        self.assertIn("No space left", self.ftp_store("/hdd", "full2.bin", b"data"))
        self.assertEqual(os.path.getsize(self.sim.host("/hdd/full2.bin")), 0)
        # Of one mount only.
        self.sim.set_faults("disk-full=/tmp")
        self.assertIn(b"rc=0", self.t.run("echo x > /hdd/full3; echo rc=$?"))
        self.assertIn(ENOSPC, self.t.run("echo x > /tmp/d3"))
        self.sim.set_faults()
        self.assertIn(b"rc=0", self.t.run("echo x > /tmp/d3; echo rc=$?"))


if __name__ == "__main__":
    unittest.main()
