"""The demo tree, read back with the rules KVX reads the box's files by."""

import os
import re
import shutil
import sys
import tempfile
import unittest

from simhelper import sys_path_sim

sys.path.insert(0, sys_path_sim)
from korvexbox import demotree  # noqa: E402


def lines_of(path):
    with open(path, "rb") as f:
        return re.split(rb"\r\n|\r|\n", f.read().rstrip(b"\r\n"))


class DemoTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="demotree-")
        cls.root = os.path.join(cls.tmp, "root")
        demotree.write_demo_tree(cls.root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def path(self, boxpath):
        return os.path.join(self.root, boxpath.lstrip("/"))

    def services(self):
        lines = lines_of(self.path("/var/share/dvb2001/services.dat"))
        transponders = {}
        for line in lines:
            if line.startswith(b"T"):
                sat = int(line[1:4], 16) & 0xF7
                transponders[line[4:8]] = (sat, line[26:27].upper())
        services = []
        for line in lines:
            if not line.startswith(b"S"):
                continue
            plen, nlen = int(line[42:44], 16), int(line[44:46], 16)
            self.assertEqual(len(line), 46 + plen + nlen, line)
            services.append(dict(tp=line[1:5], key=line[5:21], type=int(line[21:23], 16),
                                 number=int(line[25:30], 16),
                                 name=line[46 + plen:].decode("utf-8"), line=line))
        return transponders, services

    def test_services_refer_to_transponders_and_carry_umlauts(self):
        transponders, services = self.services()
        self.assertGreaterEqual(len(services), 200)
        self.assertEqual({s["type"] for s in services}, {1, 2, 0x0C})
        self.assertEqual(len({s["number"] for s in services}), len(services))
        self.assertTrue(all(s["tp"] in transponders for s in services))
        self.assertGreaterEqual(len({s["tp"] for s in services}), 6)
        self.assertTrue({pol for _, pol in transponders.values()} == {b"H", b"V"})
        self.assertTrue(all(s["key"] == s["key"].upper() for s in services))
        umlauts = [s for s in services if re.search("[äöüÄÖÜß]", s["name"])]
        self.assertGreater(len(umlauts), 10)
        self.assertIn(b"\xc3\xbc", umlauts[0]["line"])  # the box's two-byte form

    def test_favourites_point_at_existing_services(self):
        transponders, services = self.services()
        by_number = {s["number"]: s for s in services}
        bouquets = {}
        current = None
        for line in lines_of(self.path("/var/share/dvb2001/favourites.txt")):
            if line.startswith(b"i "):
                current = line[2:].strip().decode("utf-8")
                bouquets[current] = []
            elif line.startswith(b"s"):
                self.assertIsNotNone(current)
            elif line.startswith(b"F"):
                number, *words, sat = line.split()[1:]
                s = by_number[int(number)]
                key = b"".join(words).upper()
                self.assertEqual(s["key"], key)
                self.assertEqual(int(sat), transponders[s["tp"]][0])
                bouquets[current].append(int(number))
        self.assertEqual(len(bouquets), 3)
        for name, members in bouquets.items():  # each shares services with another
            others = set().union(*(set(v) for k, v in bouquets.items() if k != name))
            self.assertTrue(set(members) & others, name)

    def test_timer_lines_hold_the_service_number_at_position_45(self):
        _, services = self.services()
        numbers = {s["number"] for s in services}
        lines = lines_of(self.path("/var/share/dvb2001/timer-events.dat"))
        self.assertGreaterEqual(len(lines), 3)
        for line in lines:
            self.assertIn(int(line[44:49].split()[0]), numbers)

    def test_recording_index(self):
        folder = self.path("/hdd/movie")
        with open(os.path.join(folder, "recordings.epl"), "rb") as f:
            data = f.read()
        self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))
        lines = data.split(b"\r\n")[:-1]
        self.assertTrue(lines[0].startswith(b"#NAME "))
        paths, without_description = [], 0
        for i, line in enumerate(lines):
            if line.startswith(b"#SERVICE: "):
                self.assertEqual(len(line[10:].split(b":")), 11)
                if not lines[i + 1].startswith(b"#DESCRIPTION: "):
                    without_description += 1
            elif line.startswith(b"/hdd/movie/"):
                paths.append(line)
        self.assertEqual(len(paths), 12)
        self.assertEqual(without_description, 1)
        names = os.listdir(folder)
        indexed = {p[len(b"/hdd/movie/"):].decode("utf-8") for p in paths}
        self.assertTrue(indexed <= set(names))
        self.assertEqual([n for n in names if n.endswith(".ts") and n not in indexed],
                         ["Aufnahme abgebrochen.ts"])
        for name in indexed:  # parts run from .001 without gaps
            parts = sorted(n for n in names if n.startswith(name + "."))
            self.assertEqual(parts, ["%s.%03d" % (name, k) for k in range(1, len(parts) + 1)])
        self.assertEqual(max(len([n for n in names if n.startswith(x + ".")]) for x in indexed), 3)
        self.assertTrue(any(re.search("[äöüß]", n) for n in indexed))

    def test_flash_partitions_match_proc_mtd(self):
        with open(self.path("/proc/mtd")) as f:
            text = f.read()
        found = {}
        for m in re.finditer(r'mtd(\d+): ([0-9a-f]{8}) [0-9a-f]{8} "Korvex (.*)"', text):
            n, size, name = int(m.group(1)), int(m.group(2), 16), m.group(3)
            self.assertEqual(os.path.getsize(self.path(f"/dev/mtd/{n}")), size)
            found[name] = n
        self.assertEqual(found, {"cramfs": 0, "squashfs": 1, "jffs2": 2, "bootloader": 3,
                                 "(w/o bootloader)": 4})
        parts = []
        for n in range(5):
            with open(self.path(f"/dev/mtd/{n}"), "rb") as f:
                parts.append(f.read())
        self.assertEqual(parts[4], parts[0] + parts[1] + parts[2])

    def test_plugins_come_in_pairs_but_one(self):
        lone = []
        for folder in ("/var/tuxbox/plugins", "/lib/tuxbox/plugins"):
            names = os.listdir(self.path(folder))
            cfgs = [n[:-4] for n in names if n.endswith(".cfg")]
            self.assertTrue(cfgs)
            lone += [c for c in cfgs if c + ".so" not in names]
            for c in cfgs:
                self.assertTrue(any(line.startswith(b"name=")
                                    for line in lines_of(self.path(f"{folder}/{c}.cfg"))))
        self.assertEqual(lone, ["uhr"])

    def test_same_bytes_every_time(self):
        again = os.path.join(self.tmp, "again")
        demotree.write_demo_tree(again)
        for rel in ("hdd/movie/Kinderstunde.ts", "var/share/dvb2001/services.dat", "dev/mtd/0"):
            with open(os.path.join(self.root, rel), "rb") as a, \
                    open(os.path.join(again, rel), "rb") as b:
                self.assertEqual(a.read(), b.read(), rel)


if __name__ == "__main__":
    unittest.main()
