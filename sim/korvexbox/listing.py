"""The long listing line the box's ls and ftpd print.

    drwxr-xr-x   2 root     root         4096 Nov  4  2005 movie
    0         1         2         3         4         5
    0123456789012345678901234567890123456789012345678901234567890

Owner and group are always root, so the size column starts right of position 32
(that is where KVX begins to look for the digits); names follow the 12-character
date after one blank, links as "name -> target".
"""

import stat
import time

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
SIX_MONTHS = 182 * 24 * 3600


def mode_text(mode):
    kind = "-"
    if stat.S_ISDIR(mode):
        kind = "d"
    elif stat.S_ISLNK(mode):
        kind = "l"
    elif stat.S_ISCHR(mode):
        kind = "c"
    elif stat.S_ISBLK(mode):
        kind = "b"
    elif stat.S_ISFIFO(mode):
        kind = "p"
    chars = [kind]
    for who in range(3):
        bits = (mode >> (6 - 3 * who)) & 7
        chars.append("r" if bits & 4 else "-")
        chars.append("w" if bits & 2 else "-")
        special = (stat.S_ISUID, stat.S_ISGID, stat.S_ISVTX)[who] & mode
        if special:
            chars.append(("s", "s", "t")[who] if bits & 1 else ("S", "S", "T")[who])
        else:
            chars.append("x" if bits & 1 else "-")
    return "".join(chars)


def date_text(mtime, now=None):
    now = time.time() if now is None else now
    t = time.localtime(mtime)
    if abs(now - mtime) > SIX_MONTHS:
        tail = " %d" % t.tm_year
    else:
        tail = "%02d:%02d" % (t.tm_hour, t.tm_min)
    return "%s %2d %5s" % (MONTHS[t.tm_mon - 1], t.tm_mday, tail)


def long_line(name, st, link_target=None, now=None):
    """One line without line end; `st` from lstat."""
    if link_target is not None:
        name = f"{name} -> {link_target}"
    return "%s %3d %-8s %-8s %8d %s %s" % (mode_text(st.st_mode), st.st_nlink, "root", "root",
                                          st.st_size, date_text(st.st_mtime, now), name)
