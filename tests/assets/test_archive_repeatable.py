#!/usr/bin/python3
"""The resource archive depends on the tree's content only: the same tree, copied with other
modification times and packed the way the build packs it, gives the build's archive byte for
byte.

    test_archive_repeatable.py CMAKE PACK_SCRIPT RCC TREE ARCHIVE EPOCH
"""

import os
import shutil
import subprocess
import sys
import tempfile


def main():
    cmake, pack, rcc, tree, archive, epoch = sys.argv[1:]
    with tempfile.TemporaryDirectory() as work:
        copy = os.path.join(work, "tree")
        shutil.copytree(tree, copy)
        # Times a later checkout or build could give the files: each one different.
        for index, (folder, _, files) in enumerate(os.walk(copy)):
            for offset, name in enumerate(files):
                stamp = 1_700_000_000 + index * 1000 + offset * 7
                os.utime(os.path.join(folder, name), (stamp, stamp))
        qrc = os.path.join(copy, os.path.basename(tree_qrc(tree)))
        again = os.path.join(work, "again.rcc")
        subprocess.run([cmake, f"-DRCC={rcc}", f"-DQRC={qrc}", f"-DOUT={again}", f"-DEPOCH={epoch}",
                        "-P", pack], check=True)
        with open(archive, "rb") as f:
            built = f.read()
        with open(again, "rb") as f:
            repacked = f.read()
    differing = sum(a != b for a, b in zip(built, repacked)) + abs(len(built) - len(repacked))
    if differing:
        print(f"FAILED: the archive packed again differs from the build's in {differing} of "
              f"{len(built)} bytes", file=sys.stderr)
        return 1
    print(f"the archive packed again is the build's, {len(built)} bytes")
    return 0


def tree_qrc(tree):
    found = [name for name in os.listdir(tree) if name.endswith(".qrc")]
    if len(found) != 1:
        raise SystemExit(f"expected one .qrc in {tree}, found {found}")
    return found[0]


if __name__ == "__main__":
    sys.exit(main())
