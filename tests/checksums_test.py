"""End-to-end tests of the checksums vitrine publishes, with GNU md5sum as the judge: every list a
run leaves must verify with `md5sum -c`, and a file that cannot be read whole gets no checksum."""
import os
import random
import subprocess
import unittest

from vitrine_test import CRLF, VitrineTestCase


def message(size, seed=1321):
    """Fixed pseudo-random bytes of that size."""
    return random.Random(seed + size).randbytes(size)


class ChecksumTestCase(VitrineTestCase):
    def md5sum_check(self, list_name="md5sums.md5"):
        """md5sum's exit code and its report, one line per listed file, sorted."""
        check = subprocess.run(["md5sum", "--strict", "-c", list_name], cwd=self.dir,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return check.returncode, sorted(check.stdout.splitlines())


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


if __name__ == "__main__":
    unittest.main()
