"""The demo box tree, written fresh for every start (deterministic: same bytes each time).

Texts are stored as the box stores them: letters above 0x7F in the two-byte form
0xC3 xx, which is what encode("utf-8") gives for the Latin-1 letters used here.
Binary content (movies, flash partitions, libraries) is filler with the right
magic numbers in front, small enough that a test downloads it in a blink.
"""

import calendar
import os
import random
import struct

# Fixed dates keep listings the same from run to run.
SYSTEM_DATE = calendar.timegm((2005, 11, 4, 18, 12, 0))
SETTINGS_DATE = calendar.timegm((2006, 2, 26, 21, 40, 0))


def box(text):
    """Local text -> bytes in the box's encoding."""
    return text.encode("utf-8")


class TreeWriter:
    def __init__(self, root, seed=2006):
        self.root = root
        self.rng = random.Random(seed)

    def path(self, boxpath):
        return os.path.join(self.root, boxpath.lstrip("/"))

    def dir(self, boxpath, when=SYSTEM_DATE):
        p = self.path(boxpath)
        os.makedirs(p, exist_ok=True)
        return p

    def file(self, boxpath, data, when=SYSTEM_DATE, mode=0o644):
        p = self.path(boxpath)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        if isinstance(data, str):
            data = box(data)
        with open(p, "wb") as f:
            f.write(data)
        os.chmod(p, mode)
        os.utime(p, (when, when))
        return p

    def link(self, boxpath, target):
        p = self.path(boxpath)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        os.symlink(target, p)

    def filler(self, size):
        return self.rng.randbytes(size)

    def stamp_dirs(self, when=SYSTEM_DATE):
        for dirpath, dirnames, _ in os.walk(self.root, topdown=False):
            for d in dirnames:
                p = os.path.join(dirpath, d)
                if not os.path.islink(p):
                    os.utime(p, (when, when))


# --- channels ---------------------------------------------------------------

SATELLITES = {"0C0": "c00000", "082": "820000"}  # satellite field -> namespace

TV_NAMES = [
    "Erstes Programm", "Zweites Programm", "Bayern Süd", "Fernsehen Köln", "Hessen Drei",
    "Nord Drei Hamburg", "Südwest Baden", "Mitteldeutsch Sachsen", "Ostsee TV",
    "Alpen TV Österreich", "Schweiz Eins", "Kultur Drei", "Kinderkanal Sonne",
    "Nachrichten 24", "Sport Kanal", "Film Total", "Serien Plus", "Dokukanal", "Musik Hits",
    "Schlager TV", "Reise & Länder", "Küche & Genuß", "Wetter Kanal", "Börse Aktuell",
    "Glaube & Leben", "Kaufhaus TV", "Quiz Live", "Heimatkanal", "Tiere & Natur",
    "Geschichte TV", "Motor Welt", "Gesundheit Plus", "Klassik TV", "Jugend Kanal",
    "Komödie TV", "Krimi Kanal", "Spielfilm Eins", "Spielfilm Zwei", "Parlament TV",
    "Bildung Drei",
]
TV_REGIONS = ["Nord", "Süd", "West", "Ost", "Mitte", "Franken", "Schwaben", "Tirol",
              "Kärnten", "Steiermark", "Allgäu", "Rhön", "Münsterland", "Saarbrücken"]
TV_FAMILIES = ["Regional", "Stadtfernsehen", "Lokal TV", "Ballungsraum", "Offener Kanal",
               "Heimat TV", "Tourismus TV", "Studio", "Kanal"]
RADIO_NAMES = [
    "Radio Grünwald", "Welle Nürnberg", "Klassik Radio Wien", "Deutschlandwelle",
    "Jugendwelle", "Schlagerwelle", "Ö-Radio Eins", "Bergfunk", "Kulturradio", "Info Radio",
    "Radio Lüneburg", "Welle Würzburg", "Jazzwelle", "Volksmusik Radio", "Radio Bückeburg",
    "Hörspiel Kanal", "Nachtexpress", "Funkhaus Zürich", "Radio Österreich 1",
    "Welle Kärnten",
]
RADIO_PROGRAMMES = ["Eins", "Zwei", "Drei", "Vier", "Aktuell", "Klassik", "Pop", "Kultur"]
OTHER_NAMES = ["EPG Daten", "Software Update", "Videotext Dienst", "Datendienst Süd",
               "Systeminfo", "Kanalübersicht", "Ereignis Daten", "Service Kanal"]
PROVIDERS = ["Bundesfunk", "Länderfunk", "Media Gruppe Süd", "Senderverbund Nord",
             "Alpenfunk", "Privatsender AG", "Radio Union", "Datendienst", "Österreichfunk"]


def transponders():
    """(satellite, key, frequency kHz, symbol rate, polarisation) of each transponder."""
    rows = []
    freqs = [11836, 11953, 12109, 12148, 12266, 12422, 12480, 12551, 11494, 11719, 12188,
             12604]
    for i, f in enumerate(freqs):
        rows.append(("0C0", "%04x" % (0x0401 + i), f * 1000, 27500000, "hv"[i % 2]))
    for i, f in enumerate([10971, 11034, 11132, 11623, 12015, 12380]):
        rows.append(("082", "%04x" % (0x2a01 + i), f * 1000, 27500000, "vh"[i % 2]))
    return rows


def service_names():
    """(type, name) of every service: about 170 TV, 110 radio and a few others."""
    names = [(1, n) for n in TV_NAMES]
    for fam in TV_FAMILIES:
        for region in TV_REGIONS:
            names.append((1, f"{fam} {region}"))
    names = names[:170]
    radio = [(2, n) for n in RADIO_NAMES]
    for base in ["Bayernwelle", "Hessenwelle", "Nordwelle", "Rheinwelle", "Saarwelle",
                 "Sachsenwelle", "Thüringenwelle", "Ö-Welle", "Schweizer Welle",
                 "Kölner Welle", "Münchner Welle", "Grazer Welle"]:
        for prog in RADIO_PROGRAMMES:
            radio.append((2, f"{base} {prog}"))
    names += radio[:110]
    names += [(0x0C, n) for n in OTHER_NAMES]
    return names


def build_services():
    """Returns (T lines, S lines, list of service dicts)."""
    tps = transponders()
    t_lines = []
    for sat, key, freq, sr, pol in tps:
        # T, satellite, key, then 18 characters of tuning data, polarisation at position 27.
        line = "T%s%s%08d%08d%d%d%s:%d:0" % (sat, key, freq, sr, 3, 0, pol, 0)
        assert len(line) >= 27 and line[26] == pol
        t_lines.append(line)
    services = []
    rng = random.Random(1904)
    for number, (stype, name) in enumerate(service_names(), start=1):
        sat, key, _, _, _ = tps[(number * 7) % len(tps)]
        tsid = int(key, 16)
        onid = 0x0001 if sat == "0C0" else 0x013e
        sid = 0x2000 + number * 3
        ns = SATELLITES[sat]
        provider = PROVIDERS[(number * 5) % len(PROVIDERS)]
        pname, nname = box(provider), box(name)
        words = (sid, tsid, onid, int(ns[:4], 16))
        skey = "%04X%04X%04X%04X" % words
        pids = "%04X%04X%04X" % (rng.randrange(0x100, 0x1fff), rng.randrange(0x100, 0x1fff),
                                 rng.randrange(0x100, 0x1fff))
        head = "S%s%s%02X00%05X%s%02X%02X" % (key, skey, stype, number, pids, len(pname),
                                               len(nname))
        assert len(head) == 46
        line = box(head) + pname + nname
        services.append(dict(number=number, type=stype, name=name, provider=provider,
                             sat=sat, satvalue=int(sat, 16) & 0xF7, key=key, words=words,
                             sid=sid, tsid=tsid, onid=onid, ns=ns, line=line))
    return t_lines, services


def favourites(services):
    by_name = {s["name"]: s for s in services}

    def pick(names):
        return [by_name[n] for n in names]

    bouquets = [
        ("Favoriten", pick(["Erstes Programm", "Zweites Programm", "Bayern Süd",
                            "Fernsehen Köln", "Kultur Drei", "Nachrichten 24",
                            "Alpen TV Österreich", "Spielfilm Eins", "Küche & Genuß",
                            "Radio Grünwald", "Deutschlandwelle"])),
        ("Nachrichten & Wetter", pick(["Nachrichten 24", "Börse Aktuell", "Wetter Kanal",
                                       "Erstes Programm", "Parlament TV", "Info Radio"])),
        ("Radio Süd", pick(["Radio Grünwald", "Welle Nürnberg", "Bergfunk",
                            "Bayernwelle Eins", "Bayernwelle Klassik", "Ö-Welle Pop",
                            "Welle Würzburg", "Deutschlandwelle"])),
    ]
    lines = []
    for title, members in bouquets:
        lines.append(b"i " + box(title))
        lines.append(b"s 0")
        for s in members:
            lines.append(box("F %05i %04x %04x %04x %04x %i" % ((s["number"],) + s["words"]
                                                                + (s["satvalue"],))))
    return b"\n".join(lines) + b"\n"


def timer_events(services):
    by_name = {s["name"]: s for s in services}
    plan = [
        (calendar.timegm((2006, 3, 3, 20, 15, 0)), 5400, "Spielfilm Eins",
         "Das Geheimnis der Mühle"),
        (calendar.timegm((2006, 3, 4, 19, 0, 0)), 900, "Nachrichten 24", "Abendnachrichten"),
        (calendar.timegm((2006, 3, 5, 15, 30, 0)), 6300, "Sport Kanal", "Fußball: Pokalfinale"),
        (calendar.timegm((2006, 3, 6, 22, 45, 0)), 3600, "Kultur Drei", "Jazz aus Köln"),
    ]
    lines = []
    for begin, duration, channel, title in plan:
        s = by_name[channel]
        head = "%010d %05d %04x:%04x:%04x:%s 1 00 " % (begin, duration, s["sid"], s["tsid"],
                                                      s["onid"], s["ns"])
        assert len(head) == 44  # the service number starts at position 45
        lines.append(box(head + "%d %s" % (s["number"], title)))
    return b"\n".join(lines) + b"\n"


# --- recordings -------------------------------------------------------------

# (description or None, file name, channel, part count, size in kB of the main file)
MOVIES = [
    ("Schöne Grüße aus Köln", "Schöne Grüße aus Köln.ts", "Fernsehen Köln", 3, 900),
    ("Der Bär vom Königssee", "Der Bär vom Königssee.ts", "Bayern Süd", 2, 800),
    (None, "Abendnachrichten.ts", "Nachrichten 24", 0, 220),
    ("Überfall in Zürich", "Überfall in Zürich.ts", "Krimi Kanal", 0, 640),
    ("Das Märchen vom Glück", "Das Märchen vom Glück.ts", "Kinderkanal Sonne", 1, 700),
    ("Fußball: Pokalfinale", "Fußball - Pokalfinale.ts", "Sport Kanal", 3, 1000),
    ("Wetter für Österreich", "Wetter für Österreich.ts", "Alpen TV Österreich", 0, 150),
    ("Krimi: Mörderische Stille", "Mörderische Stille.ts", "Krimi Kanal", 1, 760),
    ("Wälder Europas", "Wälder Europas.ts", "Tiere & Natur", 2, 880),
    ("Kinderstunde", "Kinderstunde.ts", "Kinderkanal Sonne", 0, 300),
    ("Spätfilm: Träume in Weiß", "Träume in Weiß.ts", "Spielfilm Zwei", 1, 820),
    ("Küchenklassiker: Knödel & Co.", "Knödel & Co.ts", "Küche & Genuß", 0, 410),
]
ORPHAN_MOVIE = ("Aufnahme abgebrochen.ts", 260)
PART_KB = 512


def ts_payload(rng, size):
    """MPEG transport stream filler: 188-byte packets with the 0x47 sync byte."""
    packets = size // 188 + 1
    body = bytearray(rng.randbytes(packets * 188))
    for i in range(packets):
        pid = 0x100 + (i % 3)
        body[i * 188] = 0x47
        body[i * 188 + 1] = (pid >> 8) & 0x1F
        body[i * 188 + 2] = pid & 0xFF
        body[i * 188 + 3] = 0x10 | (i & 0x0F)
    return bytes(body[:size])


def recordings_epl(entries, list_name="Aufnahmen"):
    lines = [b"#NAME " + box(list_name)]
    for e in entries:
        path = b"/hdd/movie/" + box(e["file"])
        lines.append(b"#SERVICE: " + box(e["ref"]) + b":" + path)
        if e["description"] is not None:
            lines.append(b"#DESCRIPTION: " + box(e["description"]))
        lines.append(b"#TYPE " + box(e.get("type", "16385")))
        lines.append(path)
    return b"\r\n".join(lines) + b"\r\n"


def service_ref(s):
    return "1:0:1:%x:%x:%x:%s:0:0:0" % (s["sid"], s["tsid"], s["onid"], s["ns"])


def write_recordings(w, services):
    by_name = {s["name"]: s for s in services}
    entries = []
    start = calendar.timegm((2005, 12, 1, 20, 15, 0))
    for i, (desc, fname, channel, parts, kb) in enumerate(MOVIES):
        when = start + i * 3 * 86400 + (i % 4) * 3600
        w.file("/hdd/movie/" + fname, ts_payload(w.rng, kb * 1024 + 188 * i), when)
        for n in range(1, parts + 1):
            size = PART_KB * 1024 if n < parts else (PART_KB // 2 + 40 * n) * 1024
            w.file("/hdd/movie/%s.%03d" % (fname, n), ts_payload(w.rng, size), when + 1800 * n)
        entries.append(dict(description=desc, file=fname, ref=service_ref(by_name[channel])))
    fname, kb = ORPHAN_MOVIE
    w.file("/hdd/movie/" + fname, ts_payload(w.rng, kb * 1024), start + 40 * 86400)
    w.file("/hdd/movie/recordings.epl", recordings_epl(entries), start + 40 * 86400)
    return entries


# --- flash ------------------------------------------------------------------

MTD_PARTITIONS = [
    # (size, name)
    (0x60000, "Korvex cramfs"),
    (0x40000, "Korvex squashfs"),
    (0x20000, "Korvex jffs2"),
    (0x20000, "Korvex bootloader"),
    (0xC0000, "Korvex (w/o bootloader)"),
]
MTD_ERASESIZE = 0x20000


def proc_mtd():
    lines = ["dev:    size   erasesize  name"]
    for i, (size, name) in enumerate(MTD_PARTITIONS):
        lines.append('mtd%d: %08x %08x "%s"' % (i, size, MTD_ERASESIZE, name))
    return "\n".join(lines) + "\n"


def mtd_images(rng):
    cram = bytearray(rng.randbytes(MTD_PARTITIONS[0][0]))
    cram[0:16] = struct.pack("<IIII", 0x28CD3D45, len(cram), 3, 0)
    cram[16:32] = b"Compressed ROMFS"
    cram[48:64] = b"Korvex rootfs\0\0\0"
    squash = bytearray(rng.randbytes(MTD_PARTITIONS[1][0]))
    squash[0:8] = b"hsqs" + struct.pack("<I", 412)
    jffs = bytearray(b"\xff" * MTD_PARTITIONS[2][0])
    for off in range(0, 0x8000, 0x400):
        node = struct.pack("<HHI", 0x1985, 0xE001, 0x44) + rng.randbytes(0x44 - 8)
        jffs[off:off + len(node)] = node
    boot = bytearray(b"\xff" * MTD_PARTITIONS[3][0])
    boot[0:64] = rng.randbytes(64)
    boot[0x100:0x100 + 24] = b"Korvex bootloader 1.07\0\0"
    whole = bytes(cram) + bytes(squash) + bytes(jffs)
    assert len(whole) == MTD_PARTITIONS[4][0]
    return [bytes(cram), bytes(squash), bytes(jffs), bytes(boot), whole]


def elf(rng, size, kind=3):
    """A 32-bit big-endian PowerPC ELF header in front of filler."""
    head = b"\x7fELF\x01\x02\x01" + b"\0" * 9 + struct.pack(">HHI", kind, 20, 1)
    return head + rng.randbytes(size - len(head))


# --- plug-ins ---------------------------------------------------------------

PLUGINS = [
    # folder, base, name, description, .so present
    ("/var/tuxbox/plugins", "videotext", "Videotext", "Videotext-Decoder mit Suche", True),
    ("/var/tuxbox/plugins", "tetris", "Tetris", "Das Spiel mit den fallenden Steinen", True),
    ("/var/tuxbox/plugins", "wetter", "Wetter für morgen", "Wettervorhersage aus dem Videotext",
     True),
    ("/var/tuxbox/plugins", "uhr", "Uhr", "Bildschirmuhr", False),
    ("/lib/tuxbox/plugins", "dateimanager", "Dateimanager", "Zwei-Fenster-Dateimanager", True),
    ("/lib/tuxbox/plugins", "sudoku", "Sudoku", "Zahlenrätsel", True),
    ("/lib/tuxbox/plugins", "mailcheck", "Mail-Prüfer", "Zeigt neue E-Mails an", True),
]


def plugin_cfg(name, desc, needs_offsets=True):
    return ("pluginversion=1\nname=%s\ndesc=%s\ndepend=\ntype=2\nneedfb=1\nneedrc=1\n"
            "needlcd=0\nneedvtxtpid=0\nneedoffsets=%d\n" % (name, desc, int(needs_offsets)))


# --- system files -----------------------------------------------------------

FSTAB = """# <device> <mount point> <type> <options>
/dev/ide/host0/bus0/target0/lun0/part1 /hdd ext2 defaults 0 0
/dev/scsi/host0/bus0/target0/lun0/part1 /mnt/usb vfat defaults 0 0
/dev/ide/host1/bus0/target0/lun0/part1 /mnt/cf vfat defaults 0 0
proc /proc proc defaults 0 0
"""

RCS = """#!/bin/sh
# Start-up of the Korvex receiver.
mount -t proc proc /proc
mount -t jffs2 /dev/mtdblock/2 /var
mount -t ramfs none /tmp
mount /hdd
mount /mnt/usb
mount /mnt/cf
/bin/telnetd
/bin/ftpd
/bin/httpd
/bin/enigma &
"""

PROFILE = """export PATH=/bin:/sbin:/usr/bin:/var/bin
export PS1='\\u@ \\h:\\w> '
export HOME=/
"""

CONFIG_ENIGMA = """audio_language=deu
epg_cache=/hdd/epg
language=de_DE
lastservice=1:0:1:2003:401:1:c00000:0:0:0
osd_transparency=20
recording_path=/hdd/movie
timezone=CET
video_format=4:3 letterbox
"""

LIBDVB_CONFIG = """# tuning
diseqc=1
lnb0_lof_low=9750000
lnb0_lof_high=10600000
lnb0_lof_threshold=11700000
lnb0_satellite=0C0
lnb1_lof_low=9750000
lnb1_lof_high=10600000
lnb1_lof_threshold=11700000
lnb1_satellite=082
"""

VIEWS = """view 0 Alle Sender
view 1 Favoriten
view 2 Radio
view 3 Nach Anbieter
view 4 Nach Transponder
"""

SETTINGS_CONFIG = """# receiver settings
boot_service=1
parental_lock=0
parental_pin=0000
scart_mode=rgb
standby_on_boot=0
timeshift=0
volume=43
"""

PROC_FILES = {
    "/proc/version": "Linux version 2.4.31-korvex (build@korvex) (gcc version 3.4.4) "
                     "#1 Fri Nov 4 18:12:00 CET 2005\n",
    "/proc/cpuinfo": "processor\t: 0\ncpu\t\t: STB04500\nclock\t\t: 252MHz\n"
                     "revision\t: 9.81 (pvr 5151 0951)\nbogomips\t: 251.49\n"
                     "machine\t\t: Korvex\n",
    "/proc/meminfo": "MemTotal:        62244 kB\nMemFree:          9864 kB\n"
                     "Buffers:          2044 kB\nCached:          21316 kB\n",
    "/proc/uptime": "5321.42 4410.17\n",
}

BUSYBOX_APPLETS = ["sh", "ls", "cat", "echo", "mount", "umount", "mkdir", "rm", "cp", "mv",
                   "tar", "sync", "df", "ps", "sleep", "chmod", "ln", "grep", "head", "tail"]


def write_demo_tree(root, seed=2006):
    """Writes the demo tree into `root` (which must be empty or absent)."""
    os.makedirs(root, exist_ok=True)
    if os.listdir(root):
        raise ValueError(f"{root} is not empty")
    w = TreeWriter(root, seed)

    # System: read-only root file system.
    w.file("/bin/busybox", elf(w.rng, 96 * 1024, 2), mode=0o755)
    for applet in BUSYBOX_APPLETS:
        w.link("/bin/" + applet, "busybox")
    for prog in ["enigma", "telnetd", "ftpd", "httpd"]:
        w.file("/bin/" + prog, elf(w.rng, 24 * 1024 + len(prog) * 512, 2), mode=0o755)
    w.link("/sbin/init", "../bin/busybox")
    w.link("/sbin/reboot", "../bin/busybox")
    w.file("/sbin/mke2fs", elf(w.rng, 40 * 1024, 2), mode=0o755)
    w.file("/lib/libc-2.3.6.so", elf(w.rng, 64 * 1024), mode=0o755)
    w.link("/lib/libc.so.6", "libc-2.3.6.so")
    w.file("/lib/ld-2.3.6.so", elf(w.rng, 12 * 1024), mode=0o755)
    w.link("/lib/ld.so.1", "ld-2.3.6.so")
    w.file("/lib/modules/2.4.31-korvex/dvb.o", elf(w.rng, 16 * 1024, 1))
    w.file("/usr/bin/tuxmail", elf(w.rng, 8 * 1024, 2), mode=0o755)
    w.file("/etc/hostname", "korvex\n")
    w.file("/etc/passwd", "root:x:0:0:root:/:/bin/sh\n")
    w.file("/etc/group", "root:x:0:\n")
    w.file("/etc/fstab", FSTAB)
    w.file("/etc/profile", PROFILE)
    w.file("/etc/init.d/rcS", RCS, mode=0o755)
    w.file("/etc/issue", "Korvex Linux 1.3\n")
    w.file("/etc/image-version", "version=1.3.2\ncreator=Korvex\ndate=2005-11-04\n")
    w.file("/etc/inetd.conf", "telnet stream tcp nowait root /bin/telnetd telnetd\n"
                              "ftp stream tcp nowait root /bin/ftpd ftpd\n")
    w.dir("/share/fonts")
    w.file("/share/fonts/korvex.ttf", w.filler(20 * 1024))

    # Devices and kernel files (the box's /dev and /proc, as plain files).
    images = mtd_images(w.rng)
    for i, image in enumerate(images):
        w.file("/dev/mtd/%d" % i, image, mode=0o600)
        w.file("/dev/mtdblock/%d" % i, b"", mode=0o600)
    for dev in ["/dev/null", "/dev/console",
                "/dev/ide/host0/bus0/target0/lun0/disc", "/dev/ide/host0/bus0/target0/lun0/part1",
                "/dev/ide/host1/bus0/target0/lun0/disc", "/dev/ide/host1/bus0/target0/lun0/part1",
                "/dev/scsi/host0/bus0/target0/lun0/disc",
                "/dev/scsi/host0/bus0/target0/lun0/part1"]:
        w.file(dev, b"", mode=0o666 if dev.endswith(("null", "console")) else 0o600)
    w.link("/dev/hda", "ide/host0/bus0/target0/lun0/disc")
    w.link("/dev/hda1", "ide/host0/bus0/target0/lun0/part1")
    w.link("/dev/hdc", "ide/host1/bus0/target0/lun0/disc")
    w.link("/dev/hdc1", "ide/host1/bus0/target0/lun0/part1")
    w.link("/dev/sda", "scsi/host0/bus0/target0/lun0/disc")
    w.link("/dev/sda1", "scsi/host0/bus0/target0/lun0/part1")
    w.file("/proc/mtd", proc_mtd(), mode=0o444)
    for path, text in PROC_FILES.items():
        w.file(path, text, mode=0o444)

    # /var: the writable jffs2 partition with the settings and plug-ins.
    t_lines, services = build_services()
    w.file("/var/share/dvb2001/services.dat",
           b"\n".join([box(t) for t in t_lines] + [s["line"] for s in services]) + b"\n",
           SETTINGS_DATE)
    w.file("/var/share/dvb2001/favourites.txt", favourites(services), SETTINGS_DATE)
    w.file("/var/share/dvb2001/timer-events.dat", timer_events(services), SETTINGS_DATE)
    w.file("/var/share/dvb2001/libDVB.config", LIBDVB_CONFIG, SETTINGS_DATE)
    w.file("/var/share/dvb2001/views.txt", VIEWS, SETTINGS_DATE)
    w.file("/var/share/dvb2001/config", SETTINGS_CONFIG, SETTINGS_DATE)
    w.file("/var/tuxbox/config/enigma/config", CONFIG_ENIGMA, SETTINGS_DATE)
    for folder, base, name, desc, has_so in PLUGINS:
        w.file(f"{folder}/{base}.cfg", plugin_cfg(name, desc))
        if has_so:
            w.file(f"{folder}/{base}.so", elf(w.rng, 12 * 1024 + len(base) * 1000), mode=0o755)
    w.dir("/var/tmp")
    w.dir("/var/mnt/nfs")
    w.dir("/var/bin")
    w.file("/var/log/messages", "Nov  4 18:12:07 korvex syslog.info syslogd started\n"
                                "Nov  4 18:12:09 korvex user.info enigma: tuner ready\n")
    w.file("/var/etc/.profile", "alias ll='ls -l'\n")
    w.dir("/tmp")
    w.file("/tmp/enigma.pid", "117\n")

    # Storage: hard disk, USB stick, compact flash.
    entries = write_recordings(w, services)
    w.dir("/hdd/lost+found")
    w.file("/hdd/epg/epg.dat", w.filler(48 * 1024))
    w.file("/hdd/mp3/Blasmusik aus Tirol.mp3", b"ID3\x03\0\0\0\0\0\x00" + w.filler(90 * 1024))
    w.file("/hdd/mp3/Walzer für Anfänger.mp3", b"ID3\x03\0\0\0\0\0\x00" + w.filler(70 * 1024))
    w.file("/mnt/usb/Bilder/Urlaub am Wörthersee.jpg", b"\xff\xd8\xff\xe0" + w.filler(40 * 1024))
    w.file("/mnt/usb/Bilder/Geburtstag Oma.jpg", b"\xff\xd8\xff\xe0" + w.filler(30 * 1024))
    w.file("/mnt/usb/liesmich.txt", "Dieser Stick gehört ins Wohnzimmer.\n")
    w.file("/mnt/cf/autorun.sh", "#!/bin/sh\necho Karte bereit\n", mode=0o755)
    w.file("/mnt/cf/settings/favourites.txt", favourites(services))

    w.stamp_dirs()
    return dict(services=services, recordings=entries)
