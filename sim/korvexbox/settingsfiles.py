"""The box's channel settings in /var/share/dvb2001: a summary of what the box reads at
boot (logged after every reboot), and a tree with the quirks that real settings folders
show, for the settings tests."""

import os

SETTINGS = "var/share/dvb2001"


def _lines(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    return data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n")


def summary(root):
    """'settings read: services N, bouquets N, timers N' as the box's channel list sees the
    folder; a file that is missing or cut short shows as such."""
    folder = os.path.join(root, SETTINGS)
    parts = []
    services = _lines(os.path.join(folder, "services.dat"))
    if services is None:
        parts.append("services missing")
    else:
        good = sum(1 for l in services if l.startswith(b"S") and _service_complete(l))
        bad = sum(1 for l in services if l.startswith(b"S") and not _service_complete(l))
        parts.append(f"services {good}" + (f" ({bad} broken)" if bad else ""))
    favourites = _lines(os.path.join(folder, "favourites.txt"))
    parts.append("bouquets missing" if favourites is None
                 else f"bouquets {sum(1 for l in favourites if l.startswith(b'i '))}")
    timers = _lines(os.path.join(folder, "timer-events.dat"))
    parts.append("timers missing" if timers is None
                 else f"timers {sum(1 for l in timers if l.strip())}")
    return "settings read: " + ", ".join(parts)


def _service_complete(line):
    try:
        p, n = int(line[42:44], 16), int(line[44:46], 16)
    except ValueError:
        return False
    return len(line) >= 46 + p + n


def _hex(value, width):
    return b"%0*X" % (width, value)


def _service(tp, key, kind, number, provider, name):
    return (b"S" + tp + key + _hex(kind, 2) + b"00" + _hex(number, 5) + b"0" * 12
            + _hex(len(provider), 2) + _hex(len(name), 2) + provider + name)


def write_quirks(root):
    """Replaces the demo's settings files with ones that have every quirk at once."""
    folder = os.path.join(root, SETTINGS)
    os.makedirs(folder, exist_ok=True)
    t1 = b"T0C80001" + b"0" * 18 + b"h0000"   # 20.0 degrees: 0xF7 would say 19.2
    t2 = b"T11A0002" + b"0" * 18 + b"v0000"   # 28.2 degrees: 0xF7 would say 1.8
    lines = [
        _service(b"0002", b"0003000400050006", 1, 3, b"ZDF", b"ZDFneo"),
        t1,
        b"# a line of another kind",
        _service(b"0001", b"0001000200030004", 1, 1, b"ARD", b"Das Erste \xc2\x86HD\xc2\x87"),
        _service(b"0001", b"0002000300040005", 2, 2, b"ARD", b"Bayern 3"),
        t2,
        _service(b"0002", b"0004000500060007", 1, 4, b"ARD", b"M\xc3\xbcnchen TV"),
        b"",
    ]
    with open(os.path.join(folder, "services.dat"), "wb") as f:
        f.write(b"\r\n".join(lines) + b"\r\n")
    fav = [b"i Same", b"s 0", b"F 00001 0001 0002 0003 0004 192",
           b"F 00003 0003 0004 0005 0006 18", b"", b"i Same", b"s 0",
           b"F 00004 0004 0005 0006 0007 18", b"F 00009 0009 0009 0009 0009 192"]
    with open(os.path.join(folder, "favourites.txt"), "wb") as f:
        f.write(b"\n".join(fav) + b"\n")
    with open(os.path.join(folder, "timer-events.dat"), "wb") as f:
        f.write(b"1 0000000000 0000000000 0000000000 00000 ab 3 \xc2\x86Krimi\n"
                b"1 0000000000 0000000000 0000000000 00000 ab 1 Film\n")
    open(os.path.join(folder, "views.txt"), "wb").close()  # an empty file
    os.makedirs(os.path.join(folder, "sub"), exist_ok=True)
    with open(os.path.join(folder, "sub", "inner.txt"), "wb") as f:
        f.write(b"not part of a backup\n")
    link = os.path.join(folder, "services.lnk")
    if not os.path.lexists(link):
        os.symlink("services.dat", link)
