"""The box's side of the Tools pages: busybox tftp against a small TFTP server here, and the
NFS server that refuses."""

import hashlib
import os
import socket
import subprocess
import struct
import threading
import unittest

from simhelper import SIM, Sim, TelnetClient, curl


class OneFileServer:
    """Serves one file over TFTP on a free port of `address`, in 512-byte blocks or the
    block size asked for; block numbers wrap after 65535."""

    def __init__(self, address, data):
        self.data = data
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((address, 0))
        self.sock.settimeout(5)
        self.port = self.sock.getsockname()[1]
        self.requests = []
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        try:
            packet, peer = self.sock.recvfrom(2048)
        except socket.timeout:
            return
        fields = packet[2:].split(b"\0")
        self.requests.append(fields)
        options = dict(zip(fields[2::2], fields[3::2]))
        size = int(options.get(b"blksize", 512))
        t = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        t.bind((self.sock.getsockname()[0], 0))
        t.settimeout(3)
        if b"blksize" in options:
            t.sendto(struct.pack("!H", 6) + b"blksize\0" + str(size).encode() + b"\0", peer)
            t.recvfrom(100)
        block = 1
        offset = 0
        while True:
            chunk = self.data[offset:offset + size]
            t.sendto(struct.pack("!HH", 3, block & 0xFFFF) + chunk, peer)
            try:
                ack, _ = t.recvfrom(100)
            except socket.timeout:
                return
            if struct.unpack("!HH", ack[:4])[1] != block & 0xFFFF:
                continue
            offset += size
            block += 1
            if len(chunk) < size:
                return


class ToolsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Sim().start()

    @classmethod
    def tearDownClass(cls):
        cls.sim.cleanup()

    def client(self):
        t = TelnetClient(self.sim.address)
        self.addCleanup(t.close)
        t.login()
        return t

    def test_tftp_fetches_with_name_size_and_checksum(self):
        data = bytes(range(256)) * 400 + b"end"
        for blksize in (None, 1024):
            server = OneFileServer(self.sim.address, data)
            option = f" -b {blksize}" if blksize else ""
            self.client().run(f"tftp -g -r kvimage.bin -l /tmp/img{option} "
                              f"{self.sim.address} {server.port}", timeout=20)
            server.thread.join(10)
            with open(self.sim.host("/tmp/img"), "rb") as f:
                self.assertEqual(f.read(), data)
            line = f"tftp kvimage.bin {len(data)} {hashlib.md5(data).hexdigest()}".encode()
            self.assertIn(line, self.sim.read_log("box.log"))

    def test_tftp_stop_fault_fails_the_command(self):
        server = OneFileServer(self.sim.address, b"x" * 5000)
        self.sim.set_faults("tftp-stop=3")
        try:
            out = self.client().run(f"tftp -g -r kvimage.bin -l /tmp/cut {self.sim.address} "
                                    f"{server.port}; echo rc=$?", timeout=20)
        finally:
            self.sim.set_faults()
        self.assertIn(b"tftp: timeout", out)
        self.assertIn(b"rc=1", out)
        self.assertIn(b"tftp kvimage.bin failed", self.sim.read_log("box.log"))

    def test_tftp_only_to_loopback(self):
        out = self.client().run("tftp -g -r x 192.168.0.10; echo rc=$?")
        self.assertIn(b"bad address", out)
        self.assertIn(b"rc=1", out)

    def test_nfs_refuse(self):
        t = self.client()
        self.sim.set_faults("nfs-refuse")
        try:
            out = t.run("mount -t nfs -o rw,nolock 10.0.0.1:/share /var/mnt/nfs; echo rc=$?")
        finally:
            self.sim.set_faults()
        self.assertIn(b"Connection refused", out)
        self.assertIn(b"rc=1", out)
        self.assertNotIn(b"/var/mnt/nfs nfs", t.run("cat /proc/mounts"))
        t.run("mount -t nfs -o rw,nolock 10.0.0.1:/share /var/mnt/nfs")
        self.assertIn(b"/var/mnt/nfs nfs", t.run("cat /proc/mounts"))


class MtdCountTest(unittest.TestCase):
    def test_proc_mtd_lists_the_count_asked_for(self):
        for count in (3, 7):
            with self.subTest(count=count), Sim("--mtd-count", str(count)) as sim:
                with open(sim.host("/proc/mtd")) as f:
                    lines = f.read().splitlines()
                self.assertEqual(len(lines), 1 + count)
                self.assertTrue(lines[1].startswith('mtd0: 00060000 00020000 "Korvex cramfs"'))
                self.assertTrue(lines[-1].startswith(f"mtd{count - 1}: "))
                size = int(lines[-1].split()[1], 16)
                self.assertEqual(os.path.getsize(sim.host(f"/dev/mtd/{count - 1}")), size)
                self.assertFalse(os.path.exists(sim.host(f"/dev/mtd/{count}")))

    def test_count_out_of_range_is_refused(self):
        for bad in ("0", "17", "x"):
            p = subprocess.run([SIM, "--mtd-count", bad], capture_output=True,
                               timeout=20)
            self.assertEqual(p.returncode, 2, bad)


class AddonFixturesTest(unittest.TestCase):
    def test_tree_and_start(self):
        with Sim("--addon-fixtures") as sim:
            folder = sim.host("/var/tuxbox/plugins")
            names = set(os.listdir(folder))
            for name in ("tet.cfg", "tet.so", "mytet.cfg", "mytet.so", "mein spiel.cfg",
                         "mein spiel.so", "ohneso.cfg", "lang.cfg", "lang.so", "verweis.cfg"):
                self.assertIn(name, names)
            self.assertNotIn("ohneso.so", names)
            self.assertEqual(os.readlink(os.path.join(folder, "verweis.cfg")), "tetris.cfg")
            with open(os.path.join(folder, "lang.cfg"), "rb") as f:
                longest = max(len(line) for line in f)
            self.assertGreater(longest, 4000)
            for name, answer in (("mein%20spiel.cfg", b"+ok"), ("ohneso.cfg", None)):
                code, out, _ = curl("-w", "%{http_code}",
                                    sim.url("http", f"/cgi-bin/startPlugin?name={name}"))
                self.assertEqual(code, 0)
                if answer:
                    self.assertIn(answer, out)
                else:
                    self.assertTrue(out.endswith(b"404"), out)
            # The demo tree stays as it was beside them.
            self.assertIn("tetris.so", names)


if __name__ == "__main__":
    unittest.main()
