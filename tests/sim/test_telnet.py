"""The box's Telnet side, driven by a socket client that negotiates like a real one."""

import io
import os
import socket
import subprocess
import tarfile
import tempfile
import time
import unittest

from simhelper import DO, ECHO, IAC, NAWS, SGA, SIM, TTYPE, WILL, Sim, TelnetClient, curl

MARKER = b">>> DONE <<<"


class TelnetTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Sim().start()

    @classmethod
    def tearDownClass(cls):
        cls.sim.cleanup()

    def client(self):
        t = TelnetClient(self.sim.address)
        self.addCleanup(t.close)
        return t

    def test_negotiation_and_login(self):
        t = self.client()
        end = t.login()
        self.assertEqual(t.received_options[:4],
                         [(WILL, ECHO), (WILL, SGA), (DO, TTYPE), (DO, NAWS)])
        self.assertIn(bytes([TTYPE, 1]), t.subnegotiations)  # SB TTYPE SEND
        options_log = self.sim.read_log("telnet-options.log")
        self.assertIn(b"recv SB TTYPE IS VT100", options_log)
        self.assertIn(b"recv SB NAWS 80x25", options_log)
        # The prompt that ends KVX's login script: user, "@", blank.
        self.assertTrue(bytes(t.data[:end]).endswith(b"root@ "))
        # Typed input comes back as a pty echoes it, with CR LF.
        self.assertIn(b"korvex login: root\r\nPassword: \r\n", bytes(t.data))

    def test_wrong_password_gets_login_incorrect_and_a_new_prompt(self):
        t = self.client()
        t.expect("korvex login: ")
        t.send("root\r\n")
        t.expect("Password: ")
        t.send("falsch\r\n")
        pos = t.expect("Login incorrect\r\n")
        t.expect("korvex login: ", start=pos)
        t.send("root\r\n")
        t.expect("Password: ", start=pos)
        t.send("plover\r\n")
        t.expect("root@ ", start=pos)
        self.assertNotIn(b"falsch", bytes(t.data))  # no echo of passwords
        log = self.sim.read_log("telnet.log")
        self.assertNotIn(b"falsch", log)
        self.assertNotIn(b"plover", log)
        self.assertIn(b"login failed root", self.sim.read_log("box.log"))

    def test_marker_line_follows_the_echo_and_the_output(self):
        t = self.client()
        t.login()
        start = len(t.data)
        t.send('ls /var/share/dvb2001; echo ">>> DONE <<<";\n')
        end = t.expect(MARKER + b"\r\n", start=start)
        answer = bytes(t.data[start:end])
        echo, _, rest = answer.partition(b"\r\n")
        self.assertEqual(echo, b'ls /var/share/dvb2001; echo ">>> DONE <<<";')
        self.assertTrue(rest.startswith(b"config"))
        self.assertIn(b"services.dat", rest)
        # The marker shows twice: followed by '"' in the echo, by CR LF once, at the end.
        self.assertEqual(answer.count(MARKER), 2)
        self.assertEqual(answer.count(MARKER + b"\r\n"), 1)
        self.assertNotIn(b"\n", answer.replace(b"\r\n", b""))  # no bare LF
        t.expect("root@ korvex:/> ", start=end)
        self.assertIn(b'ls /var/share/dvb2001; echo ">>> DONE <<<";',
                      self.sim.read_log("telnet.log"))

    def test_format_asks_and_waits_for_the_answer(self):
        t = self.client()
        t.login()
        t.run("umount /mnt/cf")
        start = len(t.data)
        t.send('mke2fs /dev/hdc1; echo ">>> DONE <<<";\n')
        asked = t.expect("Proceed anyway? (y,n) ", start=start)
        deadline = time.monotonic() + 0.5
        while time.monotonic() < deadline:
            t.read_some(0.1)
        self.assertNotIn(MARKER + b"\r\n", bytes(t.data[asked:]))  # still waiting
        t.send("y\n")
        t.wait_prompt(t.expect(MARKER + b"\r\n", start=asked))
        self.assertIn(b"format /dev/hdc1 ext2", self.sim.read_log("box.log"))
        self.assertEqual(t.run("mount /dev/hdc1 /mnt/cf; ls /mnt/cf"), b"lost+found\r\n")

    def test_storage_moves_with_its_mounts(self):
        t = self.client()
        t.login()
        self.assertIn(b"movie", t.run("ls /hdd"))
        self.assertEqual(t.run("umount /hdd; ls /hdd"), b"")
        self.assertFalse(os.path.exists(self.sim.host("/hdd/movie")))
        # The bare mount point belongs to the read-only root.
        self.assertIn(b"Read-only file system", t.run("touch /hdd/x"))
        self.assertIn(b"movie", t.run("mount /dev/hda1 /hdd; ls /hdd"))
        self.assertIn(b"mount /dev/hda1 /hdd type ext2 (rw)", self.sim.read_log("box.log"))
        self.assertIn(b"failed: Device or resource busy", t.run("mount /dev/hda1 /mnt/usb"))

    def test_writes_outside_the_tree_land_inside_it(self):
        t = self.client()
        t.login()
        tag = "escape-%d" % os.getpid()
        evil = io.BytesIO()
        with tarfile.open(fileobj=evil, mode="w") as tar:
            for name in (f"/tmp/{tag}-abs", f"../../../../../../tmp/{tag}-up"):
                info = tarfile.TarInfo(name)
                info.size = 3
                tar.addfile(info, io.BytesIO(b"bad"))
        with open(self.sim.host("/hdd/evil.tar"), "wb") as f:
            f.write(evil.getvalue())
        cases = [
            (f"echo x > /../../../../../../tmp/{tag}-a", f"/tmp/{tag}-a"),
            (f"cd /var/tmp; cat /dev/mtd/3 > ../../../../../../../tmp/{tag}-b", f"/tmp/{tag}-b"),
            (f"ln -s /../../.. /var/tmp/{tag}-link; echo y > /var/tmp/{tag}-link/tmp/{tag}-c",
             f"/tmp/{tag}-c"),
            (f"cd /; cp /etc/hostname /tmp/../../../tmp/{tag}-d", f"/tmp/{tag}-d"),
            ("cd /; tar xvf /hdd/evil.tar", f"/tmp/{tag}-abs"),
        ]
        for command, inside in cases:
            with self.subTest(command=command):
                t.run(command)
                self.assertTrue(os.path.exists(self.sim.host(inside)), inside)
        for suffix in ("a", "b", "c", "d", "abs", "up"):
            self.assertFalse(os.path.exists(f"/tmp/{tag}-{suffix}"))
        self.assertEqual(t.run("pwd; cd ../../..; pwd"), b"/\r\n/\r\n")

    def test_iac_bytes_pass_both_ways(self):
        t = self.client()
        t.login()
        t.run(b"echo -n A\xff\xffB > /var/tmp/iac")  # IAC IAC: one 0xFF typed
        with open(self.sim.host("/var/tmp/iac"), "rb") as f:
            self.assertEqual(f.read(), b"A\xffB")
        self.assertEqual(t.run("cat /var/tmp/iac"), b"A\xffB")

    def test_unknown_command(self):
        t = self.client()
        t.login()
        self.assertEqual(t.run("frobnicate --now"), b"sh: frobnicate: not found\r\n")

    def test_hanging_command_ends_on_interrupt(self):
        t = self.client()
        t.login()
        self.sim.set_faults("telnet-hang=sync")
        self.addCleanup(self.sim.set_faults)
        start = len(t.data)
        t.send('sync; echo ">>> DONE <<<";\n')
        deadline = time.monotonic() + 0.6
        while time.monotonic() < deadline:
            t.read_some(0.1)
        self.assertNotIn(MARKER + b"\r\n", bytes(t.data[start:]))
        t.send(bytes([IAC, 244]))  # IAC IP, as Ctrl-C
        t.expect("root@ korvex:/> ", start=start)
        self.assertEqual(t.run("echo still here"), b"still here\r\n")


class StartTest(unittest.TestCase):
    def test_a_second_box_on_the_same_address_says_it_is_taken(self):
        with Sim() as first, tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "log")
            p = subprocess.run([SIM, "--address", first.address, "--log", log],
                               capture_output=True, timeout=20)
            self.assertEqual(p.returncode, 3)
            self.assertIn(b"in use", p.stderr)
            self.assertFalse(os.path.exists(os.path.join(log, "ready")))
            with open(os.path.join(log, "error"), "rb") as f:
                self.assertIn(first.address.encode(), f.read())
            self.assertTrue(os.path.exists(os.path.join(first.log, "ready")))


class RebootTest(unittest.TestCase):
    def test_reboot_closes_sessions_refuses_connections_and_comes_back(self):
        with Sim("--reboot-delay", "3") as sim:
            t = TelnetClient(sim.address)
            t.login()
            t.run("echo gone > /tmp/ramdisk; echo kept > /var/tmp/flash")
            self.assertEqual(t.run("reboot", prompt=False), b"")  # the marker still arrives
            self.assertFalse(t.alive_until_closed(3))
            t.close()
            ready = os.path.join(sim.log, "ready")
            self.assertFalse(os.path.exists(ready))
            with self.assertRaises(OSError):
                socket.create_connection((sim.address, 23), timeout=1).close()
            code, _, _ = curl(sim.url("http"), timeout=2)
            self.assertEqual(code, 7)  # could not connect
            deadline = time.monotonic() + 8
            while not os.path.exists(ready) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertTrue(os.path.exists(ready))
            t = TelnetClient(sim.address)
            t.login()
            self.assertEqual(t.run("ls /tmp; cat /var/tmp/flash"), b"kept\r\n")
            t.close()
            log = sim.read_log("box.log")
            self.assertLess(log.index(b"reboot"), log.rindex(b"up"))

    def test_reboot_without_return_until_the_power_button(self):
        with Sim("--fault", "reboot-no-return", "--reboot-delay", "0.2") as sim:
            t = TelnetClient(sim.address)
            t.login()
            t.run("reboot", prompt=False)
            t.close()
            self.assertTrue(sim.wait_log("box.log", "off\n"))
            time.sleep(0.5)
            self.assertFalse(os.path.exists(os.path.join(sim.log, "ready")))
            sim.set_faults()
            sim.proc.send_signal(10)  # SIGUSR1
            self.assertTrue(sim.wait_log("box.log", "off\nup\n"))
            TelnetClient(sim.address).close()


if __name__ == "__main__":
    unittest.main()
