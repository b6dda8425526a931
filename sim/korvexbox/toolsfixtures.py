"""Demo-tree variants for the Tools pages: the number of flash partitions the box lists,
and a plug-in folder with every awkward case of real ones."""

import os

from . import demotree

EXTRA_PARTITION_BYTES = 0x20000
PLUGIN_FOLDER = "/var/tuxbox/plugins"
LONG_LINE_BYTES = 4096


def set_mtd_count(root, count):
    """/proc/mtd lists `count` partitions: the first ones of the demo box, then extra
    partitions of 128 KiB (with their /dev/mtd files); devices beyond the list go away."""
    w = demotree.TreeWriter(root, seed=count)
    lines = ["dev:    size   erasesize  name"]
    for i in range(count):
        if i < len(demotree.MTD_PARTITIONS):
            size, name = demotree.MTD_PARTITIONS[i]
        else:
            size, name = EXTRA_PARTITION_BYTES, f"Korvex extra {i}"
            w.file("/dev/mtd/%d" % i, w.rng.randbytes(size), mode=0o600)
            w.file("/dev/mtdblock/%d" % i, b"", mode=0o600)
        lines.append('mtd%d: %08x %08x "%s"' % (i, size, demotree.MTD_ERASESIZE, name))
    for i in range(count, len(demotree.MTD_PARTITIONS)):
        for folder in ("/dev/mtd/", "/dev/mtdblock/"):
            os.remove(w.path(folder + str(i)))
    path = w.path("/proc/mtd")
    os.chmod(path, 0o644)
    w.file("/proc/mtd", "\n".join(lines) + "\n", mode=0o444)


def write_addon_fixtures(root):
    """Beside the demo plug-ins: `tet` and `mytet` (a delete of one must spare the other),
    `mein spiel` (a blank), `verweis.cfg` (a link to tetris.cfg, with its own .so),
    `ohneso.cfg` (no .so) and `lang` (a .cfg with a 4 KiB line)."""
    w = demotree.TreeWriter(root, seed=15)

    def addon(base, cfg, with_so=True):
        w.file(f"{PLUGIN_FOLDER}/{base}.cfg", cfg)
        if with_so:
            w.file(f"{PLUGIN_FOLDER}/{base}.so", demotree.elf(w.rng, 4 * 1024), mode=0o755)

    addon("tet", demotree.plugin_cfg("Tet", "Kurzes Spiel"))
    addon("mytet", demotree.plugin_cfg("Mein Tet", "Das andere Spiel"))
    addon("mein spiel", demotree.plugin_cfg("Mein Spiel", "Name mit Leerzeichen"))
    addon("ohneso", demotree.plugin_cfg("Ohne So", "Nur die Beschreibung"), with_so=False)
    addon("lang", "pluginversion=1\ndesc=" + "x" * LONG_LINE_BYTES + "\nname=Lang\n")
    w.link(f"{PLUGIN_FOLDER}/verweis.cfg", "tetris.cfg")
    w.file(f"{PLUGIN_FOLDER}/verweis.so", demotree.elf(w.rng, 4 * 1024), mode=0o755)
