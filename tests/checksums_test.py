"""End-to-end tests of the checksums vitrine and describe publish, with GNU md5sum as the judge:
every list a run leaves must verify with `md5sum -c`, a file that cannot be read whole gets no
checksum, and a run that fails or is killed leaves the old list byte for byte."""
import hashlib
import os
import random
import resource
import shutil
import signal
import subprocess
import time
import unittest

import describe_test
from e2e import program, run_on_terminal
from vitrine_test import CRLF, HINT, PINNED, Entry, VitrineTestCase, banner_lines, console, page

LIST_DESCRIPTION = b"MD5 checksums of this folder"


def message(size, seed=1321):
    """Fixed pseudo-random bytes of that size."""
    return random.Random(seed + size).randbytes(size)


def list_line(digest, name):
    """A line of the list as md5sum writes it in its escaped form for names it must escape."""
    escaped = name.replace(b"\\", b"\\\\").replace(b"\n", b"\\n").replace(b"\r", b"\\r")
    return (b"\\" if escaped != name else b"") + digest.encode() + b" " + escaped + CRLF


class ChecksumTestCase(VitrineTestCase):
    def md5sum_check(self, *options):
        """md5sum's exit code and its report, one line per listed file, sorted."""
        check = subprocess.run(["md5sum", "--strict", "-c", *options, "md5sums.md5"], cwd=self.dir,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return check.returncode, sorted(check.stdout.splitlines())

    def names(self, prefix):
        """The entries of the scratch folder whose names start with prefix."""
        return [n for n in os.listdir(self.dir) if n.startswith(prefix)]

    def in_order(self, names):
        order = {name: i for i, name in enumerate(os.listdir(os.fsencode(self.dir)))}
        return sorted(names, key=order.__getitem__)

    def expected_list(self, files):
        """The list for files (name: bytes), in listing order."""
        return CRLF + b"".join(list_line(hashlib.md5(files[n]).hexdigest(), n) for n in self.in_order(files))

    def other_user(self):
        """The words that run a program as a user who cannot read a file of mode 000: root reads
        every file, so root runs it as nobody; anyone else is such a user already."""
        if os.geteuid() != 0:
            return []
        for folder in (self.root, self.home):
            os.chmod(folder, 0o755)
        os.chmod(self.dir, 0o777)
        return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]

    def start(self, *args):
        return subprocess.Popen([program("vitrine")] + list(args), cwd=self.dir, env=self.env(TZ="UTC"),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def open_files(pid):
    """The files a process holds open, on any of its threads (a thread may have a table of open
    files of its own): {descriptor: path}, the descriptor as "thread/number"."""
    held = {}
    try:
        threads = os.listdir("/proc/%d/task" % pid)
    except OSError:  # it has just ended
        return held
    for thread in threads:
        folder = "/proc/%d/task/%s/fd" % (pid, thread)
        try:
            descriptors = os.listdir(folder)
        except OSError:
            continue
        for fd in descriptors:
            try:
                held[thread + "/" + fd] = os.readlink(folder + "/" + fd)
            except OSError:
                pass
    return held


class BlockBoundaryTest(ChecksumTestCase):
    def test_files_of_the_lengths_around_each_block_boundary_verify(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        lengths = [55, 56, 57, 63, 64, 65, 119, 120, 121, 127, 128, 129, 8191, 8192, 8193, 16384, 16385]
        names = ["len%05d.bin" % n for n in lengths]
        for name, n in zip(names, lengths):
            self.write(name, message(n))
        result = self.vitrine("-md5sum", "-NoLastUpdate")
        self.assertEqual(result.rc, 0, result.out)
        self.assertEqual(self.md5sum_check(), (0, [name.encode() + b": OK" for name in names]))


class EveryListVerifiesTest(ChecksumTestCase):
    def test_odd_names_folders_the_configuration_and_a_previous_list(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=index.html")
        files = {name: message(len(name)) for name in
                 [b"with blank.txt", b"line\nfeed", b"carriage\rreturn", b"back\\slash", b"100%.txt",
                  "na\u00efve \u20ac.txt".encode(), b"plain.bin"]}
        for name, data in files.items():
            with open(os.path.join(os.fsencode(self.dir), name), "wb") as f:
                f.write(data)
        os.mkdir(self.path("sub"))
        self.write("sub/inner.txt", b"not listed")
        for run_number, note in ((1, b""), (2, b" [old erased]")):
            with self.subTest(run=run_number):
                result = self.vitrine("-md5sum", "-Dir", "-NoLastUpdate")
                self.assertEqual(result.rc, 0, result.out)
                self.assertEqual(result.out.split(b"\n")[4], b"md5sums.md5: " + note + b" [desc added] [done]")
                # Neither the folder nor the configuration nor the list itself has a line.
                self.assertEqual(self.read("md5sums.md5"), self.expected_list(files))
                # Quiet: md5sum's report of odd names differs between its versions; failures it always reports.
                self.assertEqual(self.md5sum_check("--quiet"), (0, []))
                self.assertEqual(self.names(".md5sums"), [])

    def test_page_shows_no_checksum_for_the_configuration_folders_and_the_list(self):
        self.ini("[vitrine]", "output=index.html")
        data = self.entry("data.txt", b"data")
        sub = self.folder("sub")
        os.utime(self.path("vitrine.ini"), (PINNED, PINNED))
        # The configuration is listed as it was before this run rewrote it.
        ini = Entry("vitrine.ini", size=os.path.getsize(self.path("vitrine.ini")))
        result = self.vitrine("-md5sum", "-Dir", "-NoLastUpdate")
        self.assertEqual(result.rc, 0, result.out)
        listed = Entry("md5sums.md5", CRLF, desc=LIST_DESCRIPTION, mtime=os.stat(self.path("md5sums.md5")).st_mtime)
        for e in (ini, listed):
            e.digest = None
        self.assertEqual(self.read("index.html"), page(self.in_listing_order([data, sub, ini, listed])))
        self.assertEqual(self.read("md5sums.md5"), CRLF + list_line(data.digest, b"data.txt"))

    def test_first_name_with_a_leading_blank_or_star(self):
        # md5sum reads a blank or "*" after the separating blank as a mode mark unless an earlier
        # line has shown that the list has none; a list that starts with such a name must still verify.
        for names in ([b" lead.txt"], [b"*star"], [b" lead.txt", b"plain", b"*star", b"  two"]):
            with self.subTest(names=names):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                self.ini("[vitrine]", "output=", "Exclude01=vitrine.ini")
                for name in names:
                    with open(os.path.join(os.fsencode(self.dir), name), "wb") as f:
                        f.write(name)
                self.assertEqual(self.vitrine("-md5sum").rc, 0)
                self.assertEqual(self.md5sum_check(), (0, sorted(n + b": OK" for n in names)))


class NoChecksumTest(ChecksumTestCase):
    def test_file_the_user_cannot_read(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        readable = [self.entry("open.txt", b"open"), self.entry("other.bin", b"other")]
        secret = self.entry("secret.bin", b"secret")
        secret.digest = None
        os.chmod(self.path("secret.bin"), 0)
        os.chmod(self.path("vitrine.ini"), 0o666)
        as_other = self.other_user()
        reason = b"secret.bin: no checksum, Permission denied"

        result = subprocess.run(as_other + [program("vitrine"), "-md5sum", "-NoLastUpdate"], cwd=self.dir,
                                env=self.env(TZ="UTC"), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 0, result.stderr)
        listed = Entry("md5sums.md5", CRLF, desc=LIST_DESCRIPTION, mtime=os.stat(self.path("md5sums.md5")).st_mtime)
        listed.digest = None
        entries = self.in_listing_order(readable + [secret, listed])
        self.assertEqual(result.stdout, console(*banner_lines(), HINT, self.using(),
                                                b"md5sums.md5:  [desc added] [done]", reason,
                                                self.summary(entries, 6)))  # the new page counts as seen
        self.assertEqual(self.read("index.html"), page(entries))
        self.assertEqual(self.read("md5sums.md5"),
                         CRLF + b"".join(list_line(e.digest, e.name.encode()) for e in entries if e in readable))
        self.assertEqual(self.md5sum_check(), (0, [b"open.txt: OK", b"other.bin: OK"]))

        # describe stores nothing for it, says why and ends with 2; the other file gets its checksum.
        before = self.read("descript.ion")
        result = subprocess.run(as_other + [program("describe"), "-md5", "-batch", "*.bin"], cwd=self.dir,
                                env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        other = readable[1].digest.encode() + b" "
        self.assertEqual((result.returncode, result.stderr),
                         (2, b"describe: cannot store the description of " + reason + b"\n"))
        self.assertEqual(result.stdout, describe_test.BANNER + b"".join(
            describe_test.line(n, other if n == b"other.bin" else None) for n in self.in_order([b"other.bin", b"secret.bin"])))
        self.assertEqual(self.read("descript.ion"), before + b'"other.bin" ' + other + CRLF)

    def test_file_cut_short_while_it_is_read(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        small = self.entry("small.txt", b"small")
        big = self.write("big.bin", message(64 << 20))
        listed_time = os.stat(big).st_mtime
        child = self.start("-md5sum", "-NoLastUpdate")
        cut = False
        while child.poll() is None and not cut:
            held = [fd for fd, path in open_files(child.pid).items() if path == big]
            if not held:
                continue
            os.kill(child.pid, signal.SIGSTOP)
            try:
                thread, fd = held[0].split("/")
                with open("/proc/%d/task/%s/fdinfo/%s" % (child.pid, thread, fd)) as info:
                    position = int(info.readline().split()[1])
            except OSError:
                position = 0
            # Cut it only once the reading has begun, so that the size seen at the start is the old one.
            if 0 < position < 64 << 20:
                os.truncate(big, 32 << 20)
                cut = True
            os.kill(child.pid, signal.SIGCONT)
        out, err = child.communicate(timeout=60)
        self.assertTrue(cut, "the file was read before it could be cut")
        self.assertEqual(child.returncode, 0, err)
        self.assertIn(b"\nbig.bin: no checksum, its size changed while it was read\n", out)
        cut_short = Entry("big.bin", size=64 << 20, mtime=listed_time)
        listed = Entry("md5sums.md5", CRLF, desc=LIST_DESCRIPTION, mtime=os.stat(self.path("md5sums.md5")).st_mtime)
        cut_short.digest = listed.digest = None
        self.assertEqual(self.read("index.html"), page(self.in_listing_order([small, cut_short, listed])))
        self.assertEqual(self.read("md5sums.md5"), CRLF + list_line(small.digest, b"small.txt"))


def bytes_read_by(command, **kwargs):
    """Runs the command; its result and the bytes it read through read(2). The rchar of a process
    counts, once it has waited for them, what its children read too; an unreadable /proc/self/io
    gives None."""
    def rchar():
        try:
            with open("/proc/self/io") as io:
                return next(int(line.split()[1]) for line in io if line.startswith("rchar:"))
        except OSError:
            return None
    before = rchar()
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
    after = rchar()
    return result, None if before is None else after - before


class ThreadCountTest(ChecksumTestCase):
    def test_one_thread_and_eight_give_the_same_outputs(self):
        sizes = [0, 1, 55, 64, 65, 8191, 8192, 8193, 131071, 131072, 131073, (1 << 20) + 7, 3 << 20]
        sizes += range(100, 6000, 97)
        for i, size in enumerate(sizes):
            self.entry("f%03d.bin" % i, message(size))
        # A file whose size says nothing of its content, and one that cannot be read.
        os.symlink("/proc/self/status", self.path("f-proc"))
        self.entry("f-secret", b"secret")
        os.chmod(self.path("f-secret"), 0)
        as_other = self.other_user()
        outputs = {}
        for threads in (1, 8):
            # Each run finds the same old list (its date on the page included) and the same
            # configuration; the cache is bypassed so that both runs read every file.
            self.ini("[vitrine]", "output=index.html", "Sort=Name", "Exclude01=vitrine.ini", "Threads=%d" % threads)
            os.chmod(self.path("vitrine.ini"), 0o666)
            self.write("md5sums.md5", b"\r\nold list", mtime=PINNED)
            rc, shown = run_on_terminal(as_other + [program("vitrine"), "-md5sum", "-NoLastUpdate", "-NoCache"],
                                        self.dir, self.env(TZ="UTC"))
            self.assertEqual(rc, 0, shown)
            outputs[threads] = [shown, self.read("index.html"), self.read("md5sums.md5"), self.read("descript.ion")]
        self.assertEqual(outputs[1], outputs[8])
        shown = outputs[8][0]
        self.assertIn(b"Adding: f012.bin  3.145.728\r", shown)
        self.assertIn(b"f-proc: no checksum, its size changed while it was read\n", shown)
        self.assertIn(b"f-secret: no checksum, Permission denied\n", shown)
        self.assertEqual(len(outputs[8][2].split(CRLF)), len(sizes) + 2)
        self.assertEqual(self.md5sum_check("--quiet"), (0, []))

        listed = self.read("descript.ion")
        for threads in (1, 8):
            self.descriptions(listed)
            os.chmod(self.path("descript.ion"), 0o666)
            result = subprocess.run(as_other + [program("describe"), "-md5", "-batch", "-Threads=%d" % threads,
                                                "-NoCache", "f*"],
                                    cwd=self.dir, env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            outputs[threads] = [result.returncode, result.stdout, result.stderr, self.read("descript.ion")]
        self.assertEqual(outputs[1], outputs[8])
        rc, out, err, stored = outputs[8]
        self.assertEqual(rc, 2)
        self.assertEqual(sorted(err.splitlines()), [
            b"describe: cannot store the description of f-proc: no checksum, its size changed while it was read",
            b"describe: cannot store the description of f-secret: no checksum, Permission denied"])
        for i, size in enumerate(sizes):
            self.assertIn(b'"f%03d.bin" ' % i + describe_test.md5(message(size)) + b" " + CRLF, stored)


class DigestCacheTest(ChecksumTestCase):
    def test_a_file_is_read_again_only_when_it_changed(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        big = self.write("big.bin", message(4 << 20))
        self.write("small.txt", b"small")
        # A file changed within two seconds of its read is never trusted: wait until these are older.
        time.sleep(max(0.0, os.stat(big).st_ctime + 2.1 - time.time()))

        def vitrine(*options, expect_read):
            result, read = bytes_read_by([program("vitrine"), "-md5sum", "-NoLastUpdate", *options],
                                         cwd=self.dir, env=self.env(TZ="UTC"))
            if read is None:
                self.skipTest("/proc/self/io cannot be read here")
            self.assertEqual(result.returncode, 0, result.stderr)
            # The big file's bytes are read, or nothing of them is.
            self.assertEqual(read > 4 << 20, expect_read, (options, read))
            self.assertEqual(self.md5sum_check(), (0, [b"big.bin: OK", b"small.txt: OK"]))
            return self.read("md5sums.md5")

        first = vitrine(expect_read=True)
        self.assertEqual(vitrine(expect_read=False), first)
        self.assertEqual(vitrine("-NoCache", expect_read=True), first)
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini", "Cache=no")
        self.assertEqual(vitrine(expect_read=True), first)
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")

        # describe shares the folder's cache, and bypasses it the same way.
        for options, expect_read in (([], False), (["-NoCache"], True)):
            result, read = bytes_read_by([program("describe"), "-md5", "-batch", *options, "big.bin"],
                                         cwd=self.dir, env=self.env())
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(read > 4 << 20, expect_read, (options, read))
            self.assertIn(b'"big.bin" ' + describe_test.md5(message(4 << 20)) + b" " + CRLF, self.read("descript.ion"))

        # Rewritten in place with the same size, its last-write time put back with touch -r: only
        # the status-change time tells, and the file is read again.
        old = os.stat(big)
        reference = self.write("reference", b"")
        os.utime(reference, ns=(old.st_atime_ns, old.st_mtime_ns))
        with open(big, "r+b") as f:
            f.write(b"changed")
        subprocess.run(["touch", "-r", reference, big], check=True)
        os.remove(reference)
        now = os.stat(big)
        self.assertEqual((now.st_ino, now.st_size, now.st_mtime_ns), (old.st_ino, old.st_size, old.st_mtime_ns))
        changed = vitrine(expect_read=True)
        with open(big, "rb") as f:
            new_digest = hashlib.md5(f.read()).hexdigest().encode()
        self.assertIn(new_digest, changed)
        self.assertIn(new_digest, self.read("index.html"))


class OldListStaysTest(ChecksumTestCase):
    OLD = b"\r\nold list, kept byte for byte\r\n"

    def old_list(self):
        self.write("md5sums.md5", self.OLD)

    def test_failed_runs_leave_the_old_list(self):
        for i in range(40):
            self.write("file%02d.txt" % i, b"%d" % i)
        # (configuration lines, a limit on the size of files written, what the console says)
        table = [
            (["output=index.html", "TextAtEnd0=INCLUDE=missing.txt"], None,
             b"Reason: Include file missing.txt not found!"),
            # The page goes to standard output, so the list is the only large file the run writes.
            (["output="], 1000, b"md5sums.md5: [fclose error!] File too large, the old list stays\n"),
        ]
        for lines, limit, said in table:
            with self.subTest(lines=lines):
                self.ini("[vitrine]", *lines)
                self.old_list()

                def limited():
                    if limit:
                        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

                result = subprocess.run([program("vitrine"), "-md5sum"], cwd=self.dir, env=self.env(TZ="UTC"),
                                        preexec_fn=limited, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertIn(said, result.stdout + result.stderr)
                self.assertEqual(self.read("md5sums.md5"), self.OLD)
                self.assertEqual(self.names(".md5sums"), [])

    def test_killed_run_leaves_the_old_list(self):
        self.ini("[vitrine]", "output=index.html", "Exclude01=vitrine.ini")
        for i in range(20000):
            with open(self.path("f%05d.dat" % i), "wb") as f:
                f.write(b"%d" % i)
        self.assertEqual(self.vitrine("-md5sum").rc, 0)
        complete = self.read("md5sums.md5")
        self.assertEqual(len(complete.split(CRLF)), 20002)
        for i in range(0, 20000, 2):
            with open(self.path("f%05d.dat" % i), "ab") as f:
                f.write(b"changed")
        child = self.start("-md5sum")
        listing = False
        while child.poll() is None and not listing:
            listing = any(os.path.basename(p).startswith("f1") for p in open_files(child.pid).values())
        child.kill()
        child.communicate(timeout=60)
        self.assertTrue(listing, "the run ended before it could be killed")
        self.assertEqual(child.returncode, -signal.SIGKILL)
        self.assertEqual(self.read("md5sums.md5"), complete)


if __name__ == "__main__":
    unittest.main()
