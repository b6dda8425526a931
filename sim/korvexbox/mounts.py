"""The box's mount table.

Nothing is mounted on this machine. A device's files live either at its mount
point inside the box tree (mounted) or in a store folder of the simulator
(unmounted), so `umount /hdd` leaves /hdd empty as on the box and `mount` brings
the files back; whatever lay in a bare mount point is kept aside meanwhile.
The root file system is a read-only cramfs, /var the writable jffs2 partition.
"""

import errno
import os
import re
import shutil
import threading

from . import demotree


class Group:
    def __init__(self, key, devices, point, fstype, size, readonly=False):
        self.key = key
        self.devices = devices  # canonical box paths of the disc and its partition
        self.point = point  # default mount point
        self.fstype = fstype
        self.size = size
        self.readonly = readonly


STORAGE = [
    Group("hdd", ["/dev/ide/host0/bus0/target0/lun0/disc",
                  "/dev/ide/host0/bus0/target0/lun0/part1"], "/hdd", "ext2", 80 * 10**9),
    Group("usb", ["/dev/scsi/host0/bus0/target0/lun0/disc",
                  "/dev/scsi/host0/bus0/target0/lun0/part1"], "/mnt/usb", "vfat", 1 * 10**9),
    Group("cf", ["/dev/ide/host1/bus0/target0/lun0/disc",
                 "/dev/ide/host1/bus0/target0/lun0/part1"], "/mnt/cf", "vfat", 256 * 10**6),
]
FLASH_FSTYPES = {0: "cramfs", 1: "squashfs", 2: "jffs2"}
VAR_FLASH_BYTES = 1024 * 1024  # the jffs2 partition mounted on /var
VIRTUAL_FSTYPES = {"proc", "tmpfs", "ramfs", "devfs", "usbfs", "sysfs", "devpts"}


class MountError(Exception):
    pass


class Mount:
    def __init__(self, device, point, fstype, options, group=None, system=False,
                 hidden_ro=False):
        self.device = device
        self.point = point
        self.fstype = fstype
        self.options = options
        self.group = group  # store key, None for system and virtual mounts
        self.system = system
        self.hidden_ro = hidden_ro  # /dev and /proc: shown rw, but not writable here

    @property
    def readonly(self):
        return self.hidden_ro or "ro" in self.options.split(",")


def _unique(path):
    n = 1
    while os.path.lexists(f"{path}.{n}"):
        n += 1
    return f"{path}.{n}"


def _move_all(src, dst):
    os.makedirs(dst, exist_ok=True)
    if not os.path.isdir(src):
        return
    for name in os.listdir(src):
        target = os.path.join(dst, name)
        if os.path.lexists(target):
            target = _unique(target)
        shutil.move(os.path.join(src, name), target)


class MountTable:
    def __init__(self, fs, state_dir, log, writable_root=False):
        self.fs = fs
        self.state_dir = state_dir
        self.log = log
        self.writable_root = writable_root
        self.lock = threading.RLock()
        self.mounts = []
        self.groups = {g.key: Group(g.key, g.devices, g.point, g.fstype, g.size) for g in STORAGE}
        fs.is_readonly = self.readonly

    # --- folders of the simulator

    def _store(self, key):
        path = os.path.join(self.state_dir, "devices", key)
        os.makedirs(path, exist_ok=True)
        return path

    def _shadow(self, point):
        return os.path.join(self.state_dir, "shadow", point.strip("/").replace("/", "%") or "%")

    # --- boot, reboot, exit

    def boot(self):
        """The table right after start-up: every storage device at its place."""
        with self.lock:
            self.mounts = [
                Mount("/dev/root", "/", "cramfs", "ro", system=True),
                Mount("devfs", "/dev", "devfs", "rw", system=True, hidden_ro=True),
                Mount("proc", "/proc", "proc", "rw", system=True, hidden_ro=True),
                Mount("/dev/mtdblock/2", "/var", "jffs2", "rw", system=True),
                Mount("none", "/tmp", "ramfs", "rw", system=True),
            ]
            for g in self.groups.values():
                if self.fs.isdir(g.point):
                    self.mounts.append(Mount(g.devices[1], g.point, g.fstype, "rw", group=g.key))
            self.write_proc_mounts()

    def reset(self):
        """At reboot: drop the mounts made since, bring every storage device back."""
        with self.lock:
            for m in reversed(list(self.mounts)):
                if m.system:
                    continue
                g = self.groups.get(m.group)
                if g is None or m.point != g.point:
                    self._unmount(m)
            mounted = {m.group for m in self.mounts}
            for g in self.groups.values():
                if g.key not in mounted and self.fs.isdir(g.point):
                    self._mount(Mount(g.devices[1], g.point, g.fstype, "rw", group=g.key))
            self.write_proc_mounts()

    def restore_tree(self):
        """At exit: every storage device's files back at its usual place in the tree."""
        with self.lock:
            for m in reversed(list(self.mounts)):
                if not m.system:
                    self._unmount(m)
            for g in self.groups.values():
                if self.fs.isdir(g.point):
                    _move_all(self._store(g.key), self.fs.host(g.point))

    # --- queries

    def readonly(self, boxpath):
        m = self.mount_of(boxpath)
        if m is None:
            return False
        if m.point == "/" and self.writable_root:
            return False
        return m.readonly

    def mount_of(self, boxpath):
        with self.lock:
            best = None
            for m in self.mounts:
                p = m.point
                if boxpath == p or boxpath.startswith(p.rstrip("/") + "/"):
                    if best is None or len(p) >= len(best.point):
                        best = m
            return best

    def group_of_device(self, device):
        for g in self.groups.values():
            if device in g.devices:
                return g
        return None

    def listing(self):
        with self.lock:
            return list(self.mounts)

    def write_proc_mounts(self):
        lines = [f"{m.device} {m.point} {m.fstype} {m.options} 0 0" for m in self.mounts]
        path = self.fs.host("/proc/mounts")
        if os.path.isdir(os.path.dirname(path)):
            with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
                f.write("\n".join(lines) + "\n")

    # --- mount and umount (device and point are canonical box paths or specs)

    def mount(self, device, point, fstype=None, options="rw", canonical=None):
        """`device` as typed (shown in the table), `canonical` its resolved box path."""
        canonical = canonical or device
        with self.lock:
            if not self.fs.isdir(point):
                raise MountError(errno.ENOENT)
            if any(m.point == point for m in self.mounts):
                raise MountError(errno.EBUSY)
            options = options or "rw"
            flash = re.fullmatch(r"/dev/mtdblock/(\d+)", canonical)
            group = self.group_of_device(canonical)
            if group is not None:
                if fstype not in (None, "auto", group.fstype, "ext3" if group.fstype == "ext2"
                                  else group.fstype):
                    raise MountError(errno.EINVAL)
                if any(m.group == group.key for m in self.mounts):
                    raise MountError(errno.EBUSY)
                m = Mount(device, point, group.fstype, options, group=group.key)
            elif flash:
                n = int(flash.group(1))
                real = FLASH_FSTYPES.get(n)
                if real is None or (fstype not in (None, "auto", real)):
                    raise MountError(errno.EINVAL)
                if any(m.group == f"mtdblock{n}" for m in self.mounts) or n == 2:
                    raise MountError(errno.EBUSY)
                if real in ("cramfs", "squashfs"):
                    options = "ro"
                key = f"mtdblock{n}"
                self._fill_flash(key, real)
                m = Mount(device, point, real, options, group=key)
            elif fstype == "nfs":
                if ":" not in device:
                    raise MountError(errno.EINVAL)
                key = "nfs-" + re.sub(r"[^A-Za-z0-9.]+", "_", device)
                m = Mount(device, point, "nfs", options + ",vers=2,proto=udp", group=key)
            elif fstype in VIRTUAL_FSTYPES:
                m = Mount(device, point, fstype, options, group=f"virtual-{len(self.mounts)}")
            else:
                raise MountError(errno.ENXIO)
            self._mount(m)
            self.write_proc_mounts()
            return m

    def umount(self, *targets):
        """A mount point or a device, in any of the spellings given."""
        with self.lock:
            for m in reversed(self.mounts):
                if m.point in targets or m.device in targets:
                    if m.system:
                        raise MountError(errno.EBUSY)
                    self._unmount(m)
                    self.write_proc_mounts()
                    return m
            raise MountError(errno.EINVAL)

    def _mount(self, m):
        point = self.fs.host(m.point)
        _move_all(point, self._shadow(m.point))
        _move_all(self._store(m.group), point)
        self.mounts.append(m)

    def _unmount(self, m):
        point = self.fs.host(m.point)
        if m.group.startswith("virtual-"):
            # A ramfs forgets its files.
            for name in os.listdir(point):
                p = os.path.join(point, name)
                if os.path.isdir(p) and not os.path.islink(p):
                    shutil.rmtree(p)
                else:
                    os.remove(p)
        else:
            _move_all(point, self._store(m.group))
        _move_all(self._shadow(m.point), point)
        self.mounts.remove(m)

    def _fill_flash(self, key, fstype):
        store = self._store(key)
        if os.listdir(store):
            return
        w = demotree.TreeWriter(store, seed=len(key) + len(fstype))
        if fstype == "cramfs":
            w.file("/bin/busybox", demotree.elf(w.rng, 32 * 1024, 2), mode=0o755)
            w.link("/bin/sh", "busybox")
            w.file("/etc/image-version", "version=1.3.2\n")
            w.file("/lib/libc.so.6", demotree.elf(w.rng, 16 * 1024))
            w.dir("/var")
            w.dir("/hdd")
        else:
            w.file("/share/tuxbox/enigma/pictures/boot.mvi", w.filler(24 * 1024))
            w.file("/share/tuxbox/enigma/resources/menu.xml", "<menu/>\n")
            w.file("/share/fonts/md_khmurabi_10.ttf", w.filler(12 * 1024))
        w.stamp_dirs()

    # --- formatting

    def format(self, group, fstype):
        with self.lock:
            if any(m.group == group.key for m in self.mounts):
                raise MountError(errno.EBUSY)
            store = self._store(group.key)
            shutil.rmtree(store)
            os.makedirs(store)
            if fstype.startswith("ext"):
                os.makedirs(os.path.join(store, "lost+found"))
            group.fstype = fstype

    # --- free space of /var (flash) and /tmp (RAM)

    def capacity(self, m):
        """Bytes a mount holds at most; None where the simulator sets no limit."""
        if m is None:
            return None
        if m.point == "/var":
            return VAR_FLASH_BYTES
        if m.point == "/tmp":
            return self.mem_free()
        return None

    def mem_free(self):
        """MemFree of the box's /proc/meminfo in bytes, read at each call (tests change it)."""
        try:
            with open(self.fs.host("/proc/meminfo"), "rb") as f:
                for line in f:
                    if line.startswith(b"MemFree:"):
                        return int(line.split()[1]) * 1024
        except (OSError, ValueError, IndexError):
            pass
        return None

    def content_bytes(self, m):
        """Sizes of the files on the mount itself, not on mounts below it."""
        inner = {self.fs.host(o.point) for o in self.listing() if o is not m
                 and o.point.startswith(m.point.rstrip("/") + "/")}
        total = 0
        for dirpath, dirnames, filenames in os.walk(self.fs.host(m.point)):
            dirnames[:] = [d for d in dirnames if os.path.join(dirpath, d) not in inner]
            for name in filenames:
                try:
                    st = os.lstat(os.path.join(dirpath, name))
                except OSError:
                    continue
                total += st.st_size
        return total

    def room(self, boxpath):
        """Bytes still free on the mount of `boxpath`; None when unlimited."""
        m = self.mount_of(boxpath)
        cap = self.capacity(m)
        if cap is None:
            return None
        return max(0, cap - self.content_bytes(m))

    def used_bytes(self, m):
        total = 0
        for dirpath, dirnames, filenames in os.walk(self.fs.host(m.point)):
            for name in filenames:
                try:
                    total += os.lstat(os.path.join(dirpath, name)).st_blocks * 512
                except OSError:
                    pass
        return total
