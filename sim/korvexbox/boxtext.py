"""Reading the box's own files for its web pages: recording index, services, plug-ins.

The box reads them leniently, as its firmware would: any line end, and a missing
description taken from the file name.
"""

import re


def to_text(data):
    """Box bytes -> text; the two-byte letters are UTF-8, stray bytes pass as Latin-1."""
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("latin-1")


def read_bytes(fs, boxpath):
    try:
        with fs.open(fs.resolve(boxpath), "rb") as f:
            return f.read()
    except OSError:
        return b""


def read_lines(fs, boxpath):
    data = read_bytes(fs, boxpath).rstrip(b"\r\n")
    return re.split(rb"\r\n|\r|\n", data) if data else []


def parse_recordings(data):
    """[{description, path, type}] from recordings.epl."""
    lines = re.split(rb"\r\n|\r|\n", data)
    movies = []
    i = 1
    while i < len(lines):
        if not lines[i].startswith(b"#SERVICE:"):
            i += 1
            continue
        desc = rtype = b""
        i += 1
        if i < len(lines) and lines[i].startswith(b"#DESCRIPTION:"):
            desc = lines[i][13:].strip()
            i += 1
        if i < len(lines) and lines[i].startswith(b"#TYPE"):
            rtype = lines[i][5:].strip()
            i += 1
        if i >= len(lines):
            break
        path = lines[i].strip()
        if not desc:
            desc = re.split(rb"[/:]", path)[-1]
            cut = desc.find(b".ts", 1)
            if cut > 0:
                desc = desc[:cut]
        movies.append(dict(description=to_text(desc), path=to_text(path), type=to_text(rtype)))
        i += 1
    return movies


def read_services(fs):
    services = []
    for line in read_lines(fs, "/var/share/dvb2001/services.dat"):
        if not line.startswith(b"S") or len(line) < 46:
            continue
        try:
            stype = int(line[21:23], 16)
            number = int(line[25:30], 16)
            plen, nlen = int(line[42:44], 16), int(line[44:46], 16)
        except ValueError:
            continue
        provider = line[46:46 + plen]
        name = line[46 + plen:46 + plen + nlen]
        services.append(dict(type=stype, number=number, provider=to_text(provider),
                             name=to_text(name)))
    return services


def read_plugins(fs, folder):
    plugins = []
    try:
        names = fs.listdir(fs.resolve(folder))
    except OSError:
        return plugins
    for name in names:
        if not name.endswith(".cfg"):
            continue
        base = name.split(".", 1)[0]
        if base + ".so" not in names:
            continue
        title = base
        for line in read_lines(fs, f"{folder}/{name}"):
            if line.lower().startswith(b"name="):
                title = to_text(line[5:])
                break
        plugins.append(dict(base=base, name=title))
    return plugins
