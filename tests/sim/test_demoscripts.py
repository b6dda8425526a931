"""The scripts the demo gives KVX (sim/demo/kvxscript.ini) do on the simulated box what their
names say, line by line as KVX sends them."""

import os
import re
import time
import unittest

from simhelper import SOURCE, Sim, TelnetClient

SCRIPTS = os.path.join(SOURCE, "sim", "demo", "kvxscript.ini")
STANDARD = ["MOUNT USB DISC", "MOUNT USB PART1", "MOUNT CF", "MOUNT HDD", "MOUNT CD",
            "UNMOUNT USB", "UNMOUNT CF", "UNMOUNT HDD", "UNMOUNT CD", "FORMAT USB DISC",
            "FORMAT USB PART1", "FORMAT CF", "FORMAT HDD"]
MARKER = b">>> DONE <<<"


def read_ini(path):
    """Sections and keys as KVX reads them: names without regard to case, ';' comments."""
    sections, current = {}, None
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.strip()
            if line.startswith("[") and "]" in line:
                current = sections.setdefault(line[1:line.index("]")].strip().upper(), {})
            elif current is not None and "=" in line and not line.startswith(";"):
                key, value = line.split("=", 1)
                current[key.strip().upper()] = value.strip()
    return sections


def lines_of(sections, name, count):
    return [sections[name.upper()].get(f"LINE{i}", "") for i in range(1, count + 1)]


class DemoScriptsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ini = read_ini(SCRIPTS)
        cls.sim = Sim().start()
        cls.telnet = TelnetClient(cls.sim.address)
        cls.telnet.login()

    @classmethod
    def tearDownClass(cls):
        cls.telnet.close()
        cls.sim.cleanup()

    def standard(self, name):
        section = self.ini[name]
        return lines_of(self.ini, name, int(section.get("LINES", "0")))

    def run_line(self, line):
        """As KVX's runner: the line, the end marker's echo, and "y" to every (y,n) question."""
        t = self.telnet
        start = len(t.data)
        t.send(line.encode("latin-1") + b'; echo ">>> DONE <<<";\n')
        echo_end = t.expect(b'">>> DONE <<<";\r\n', 10, start)
        answered = echo_end
        deadline = time.monotonic() + 20
        while MARKER + b"\r\n" not in t.data[echo_end:]:
            question = t.data.find(b"(y,n)", answered)
            if question >= 0:
                answered = question + len(b"(y,n)")
                t.send(b"y\n")
            elif time.monotonic() > deadline or not t.read_some(0.1):
                self.fail(f"no end marker after {line!r}: {bytes(t.data[echo_end:])!r}")
        output = bytes(t.data[echo_end:]).split(MARKER)[0]
        t.wait_prompt(echo_end)
        return output

    def run_script(self, name, events):
        before = self.sim.read_log("box.log")
        for line in self.standard(name):
            output = self.run_line(line)
            self.assertNotRegex(output, rb"not found|failed|can't|refused|No such|Usage",
                                f"{name}: {line}")
        log = self.sim.read_log("box.log")[len(before):].decode("utf-8", "replace")
        self.assertEqual(re.findall(r"^(?:mount|umount|format) .*$", log, re.M), events, name)

    def test_every_standard_script_is_there(self):
        for name in STANDARD:
            with self.subTest(name):
                self.assertIn(name, self.ini)
                lines = self.standard(name)
                self.assertEqual(len(lines), len([k for k in self.ini[name] if k.startswith("LINE")
                                                  and k != "LINES"]))
                self.assertTrue(all(lines), "no empty line in a script")
                if "CD" not in name:
                    self.assertTrue(lines, "the box has this drive: the script does something")

    def test_scripts_do_what_their_names_say(self):
        # The box starts with every drive mounted; each step leaves it as the next one needs.
        steps = [
            ("UNMOUNT USB", ["umount /mnt/usb"]),
            ("MOUNT USB DISC", ["mount /dev/sda /mnt/usb type vfat (rw)"]),
            ("UNMOUNT USB", ["umount /mnt/usb"]),
            ("MOUNT USB PART1", ["mount /dev/sda1 /mnt/usb type vfat (rw)"]),
            ("UNMOUNT CF", ["umount /mnt/cf"]),
            ("MOUNT CF", ["mount /dev/hdc1 /mnt/cf type vfat (rw)"]),
            ("UNMOUNT HDD", ["umount /hdd"]),
            ("MOUNT HDD", ["mount /dev/hda1 /hdd type ext2 (rw)"]),
            ("FORMAT USB DISC", ["umount /mnt/usb", "format /dev/sda vfat",
                                 "mount /dev/sda /mnt/usb type vfat (rw)"]),
            ("FORMAT USB PART1", ["umount /mnt/usb", "format /dev/sda1 vfat",
                                  "mount /dev/sda1 /mnt/usb type vfat (rw)"]),
            ("FORMAT CF", ["umount /mnt/cf", "format /dev/hdc1 vfat",
                           "mount /dev/hdc1 /mnt/cf type vfat (rw)"]),
            ("FORMAT HDD", ["umount /hdd", "format /dev/hda1 ext2",
                            "mount /dev/hda1 /hdd type ext2 (rw)"]),
        ]
        for name, events in steps:
            with self.subTest(name):
                self.run_script(name, events)
        self.assertEqual(os.listdir(self.sim.host("/hdd")), ["lost+found"])

    def test_user_script_runs(self):
        users = self.ini["USERSCRIPTS"]
        self.assertTrue(users, "one user script at least")
        for name, count in users.items():
            lines = lines_of(self.ini, name, int(count))
            self.assertTrue(lines and all(lines), name)
            for line in lines:
                output = self.run_line(line)
                self.assertNotRegex(output, rb"not found|failed|can't|No such|Usage", line)
                self.assertTrue(output.strip(), f"{line} shows something")


if __name__ == "__main__":
    unittest.main()
