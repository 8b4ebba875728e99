#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Builds sharing one asset cache at once, one of them killed mid-way, on a cold cache.

    test_cache_concurrency.py BUILD_ASSETS

Two small Debian packages are made here with dpkg-deb and served by a private apt source
(APT_CONFIG), so build-assets fetches them with its own `apt-get download` and no network.
Three runs start together on an empty cache; the one that is extracting the larger package is
killed there, half-way through. The other two must succeed with identical trees. A fourth run,
into the killed run's own folders and over a cache that also holds an extracted tree left by an
older build (".done" over half the files), must repair both and build the same tree again,
leaving no temporary entry or lease behind.
"""

import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

TEMP_NAME = re.compile(r"\.tmp-(\d+)-[0-9a-f]{8}")
BULK_FILES = 3000


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def sox(*args):
    subprocess.run(["sox", "-R", "-n", "-r", "44100", "-b", "16", "-c", "1"] + list(args),
                   check=True)


def make_package(work, name, files):
    """A .deb of `files` (path in the package: bytes or a callable writing the path)."""
    root = work / "pkg" / name
    (root / "DEBIAN").mkdir(parents=True)
    (root / "DEBIAN" / "control").write_text(
        f"Package: {name}\nVersion: 1.0-1\nArchitecture: all\n"
        f"Maintainer: Velmora tests <tests@velmora.example>\nDescription: test sounds\n")
    doc = root / "usr/share/doc" / name
    doc.mkdir(parents=True)
    (doc / "copyright").write_text(f"{name}: CC0-1.0, made by the test\n")
    for relative, content in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        if callable(content):
            content(path)
        else:
            path.write_bytes(content)
    deb = work / "repo" / f"{name}_1.0-1_all.deb"
    subprocess.run(["dpkg-deb", "-Znone", "--root-owner-group", "--build", str(root), str(deb)],
                   check=True, stdout=subprocess.DEVNULL)
    return deb


def serve(work, debs):
    """A private apt source holding the packages; the environment that points apt at it."""
    entries = []
    for deb in debs:
        data = deb.read_bytes()
        control = subprocess.run(["dpkg-deb", "-f", str(deb)], check=True,
                                 capture_output=True, text=True).stdout.rstrip("\n")
        entries.append(f"{control}\nFilename: ./{deb.name}\nSize: {len(data)}\n"
                       f"SHA256: {hashlib.sha256(data).hexdigest()}\n")
    (work / "repo" / "Packages").write_text("\n".join(entries) + "\n")
    apt = work / "apt"
    for folder in ["lists/partial", "cache/archives/partial", "parts", "sources.d", "prefs.d"]:
        (apt / folder).mkdir(parents=True)
    (apt / "status").touch()
    (apt / "sources.list").write_text(f"deb [trusted=yes] copy:{work / 'repo'} ./\n")
    (apt / "apt.conf").write_text("\n".join([
        f'Dir::Etc::SourceList "{apt / "sources.list"}";',
        f'Dir::Etc::SourceParts "{apt / "sources.d"}";',
        f'Dir::Etc::Parts "{apt / "parts"}";',
        f'Dir::Etc::PreferencesParts "{apt / "prefs.d"}";',
        f'Dir::State::Lists "{apt / "lists"}";',
        f'Dir::State::status "{apt / "status"}";',
        f'Dir::Cache "{apt / "cache"}";',
        'Debug::NoLocking "true";',
        'APT::Sandbox::User "root";' if os.getuid() == 0 else "",
        'Acquire::Languages "none";',
    ]) + "\n")
    env = dict(os.environ, APT_CONFIG=str(apt / "apt.conf"))
    subprocess.run(["apt-get", "update", "-q"], env=env, check=True, stdout=subprocess.DEVNULL)
    return env


def fixtures(work):
    def tone(freq, seconds):
        return lambda path: sox(str(path), "synth", str(seconds), "sine", str(freq),
                                "fade", "0.01", str(seconds), "0.05")

    tones = work / "src"
    tones.mkdir()
    pop = tones / "pop.wav"
    tone(880, 0.2)(pop)
    bundle = tones / "bundle.pk3"
    with zipfile.ZipFile(bundle, "w") as z:
        z.write(pop, "sound/pop.wav")
    small = make_package(work, "velmora-test-tones", {
        "usr/share/velmora-test/tick.wav": tone(1200, 0.15),
        "usr/share/velmora-test/chime.flac": tone(660, 0.6),
        "usr/share/velmora-test/bundle.pk3": bundle.read_bytes(),
    })
    # Thousands of files, so that extracting it takes long enough to be caught at it.
    bulk_files = {f"usr/share/velmora-test-bulk/filler/{n:04d}.txt": os.urandom(512)
                  for n in range(BULK_FILES)}
    bulk_files["usr/share/velmora-test-bulk/tune.wav"] = tone(440, 2.0)
    bulk = make_package(work, "velmora-test-bulk", bulk_files)

    packages = work / "packages.tsv"
    packages.write_text("".join(
        f"{deb.name.split('_')[0]}\t1.0-1\t{hashlib.sha256(deb.read_bytes()).hexdigest()}\t"
        f"{deb.stat().st_size}\tsmall\n" for deb in (small, bulk)))
    rows = [
        ("sounds/click_0.wav", "velmora-test-tones", "usr/share/velmora-test/tick.wav", "-"),
        ("sounds/click_1.wav", "velmora-test-tones", "usr/share/velmora-test/tick.wav",
         "pitch 70"),
        ("sounds/select_0.wav", "velmora-test-tones", "usr/share/velmora-test/chime.flac", "-"),
        ("sounds/open_0.wav", "velmora-test-tones",
         "usr/share/velmora-test/bundle.pk3#sound/pop.wav", "-"),
        ("sounds/toggle_0.wav", "velmora-test-bulk", "usr/share/velmora-test-bulk/tune.wav",
         "trim 0 0.5"),
        ("music/velmora_test_tune.mp3", "velmora-test-bulk",
         "usr/share/velmora-test-bulk/tune.wav", "-"),
        ("sounds/error_0.wav", "synth", "0.2 square 300", "-"),
    ]
    manifest = work / "manifest.tsv"
    manifest.write_text("".join(f"{t}\t{s}\t{p}\t{e}\tthe test\t{Path(t).stem}\tCC0-1.0\n"
                                for t, s, p, e in rows))
    commentary = work / "commentary.tsv"
    commentary.write_text("هدف\tهَدَفْ\nتسديدة\tتَسْدِيدَةْ\n", encoding="utf-8")
    return ["--packages", str(packages), "--manifest", str(manifest),
            "--commentary", str(commentary)]


def tree_of(work, n):
    """Every file of run n's tree and music folder, by relative path, with its bytes' hash."""
    files = {}
    for kind in ("tree", "music"):
        folder = work / f"{kind}{n}"
        for path in sorted(folder.rglob("*")):
            if path.is_file():
                files[f"{kind}/{path.relative_to(folder)}"] = hashlib.sha256(
                    path.read_bytes()).hexdigest()
    return files


def leftovers(cache):
    return sorted(str(p.relative_to(cache)) for p in cache.rglob("*") if TEMP_NAME.search(p.name))


def main():
    build_assets = sys.argv[1]
    work = Path(tempfile.mkdtemp(prefix="velmora-asset-cache-"))
    processes = []
    try:
        (work / "repo").mkdir()
        lists = fixtures(work)
        env = serve(work, sorted((work / "repo").glob("*.deb")))
        cache = work / "cache"

        def start(n):
            log = open(work / f"run{n}.log", "wb")
            process = subprocess.Popen(
                [sys.executable, build_assets, "--mode", "subset", "--out", str(work / f"tree{n}"),
                 "--music", str(work / f"music{n}"), "--cache", str(cache), "--jobs", "2"]
                + lists, env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
            processes.append(process)
            return process

        def log_of(n):
            return (work / f"run{n}.log").read_text(errors="replace")

        runs = {n: start(n) for n in (1, 2, 3)}

        # The run extracting the bulk package, caught with its half-written tree: stopped
        # first, so that the tree is surely still half-written when it is killed.
        victim = None
        half_written = None
        deadline = time.monotonic() + 240
        while victim is None:
            check(time.monotonic() < deadline, "no run was seen extracting the bulk package")
            check(any(p.poll() is None for p in runs.values()),
                  "every run ended before one could be caught extracting, with exit statuses "
                  f"{[p.returncode for p in runs.values()]}; the first run's output:\n"
                  + log_of(1))
            for entry in (cache / "x").glob("velmora-test-bulk_*.tmp-*"):
                pid = int(TEMP_NAME.search(entry.name).group(1))
                found = [n for n, p in runs.items() if p.pid == pid and p.poll() is None]
                if not found:
                    continue
                try:
                    os.killpg(pid, signal.SIGSTOP)
                except ProcessLookupError:
                    continue
                if entry.is_dir() and not (entry / ".done").exists():
                    os.killpg(pid, signal.SIGKILL)
                    victim, half_written = found[0], entry
                    break
                os.killpg(pid, signal.SIGCONT)
            time.sleep(0.002)
        runs[victim].wait(30)
        check(half_written.exists(), "the killed run should have left its half-written tree")

        survivors = [n for n in runs if n != victim]
        for n in survivors:
            check(runs[n].wait(240) == 0, f"run {n} beside the killed one failed:\n{log_of(n)}")
        trees = [tree_of(work, n) for n in survivors]
        check(trees[0] == trees[1], "the two runs that finished built different trees")
        built = trees[0]
        for made in ["tree/sounds/open_0.wav", "tree/sounds/toggle_0.wav",
                     "music/velmora_test_tune.mp3", "tree/licences/velmora-test-bulk.copyright"]:
            check(made in built, f"{made} was not made")
        credits = (work / f"tree{survivors[0]}" / "credits.txt").read_text(encoding="utf-8")
        check("Debian package velmora-test-bulk 1.0-1" in credits,
              "the credits should name the bulk package")

        # An extracted tree an older build marked done over half its files (as it did when
        # another build's rmtree ran over its extraction): taken for what it is and redone.
        tones = cache / "x" / "velmora-test-tones_1.0-1"
        check(tones.is_dir(), f"the tones package should be extracted: {sorted(cache.rglob('*'))}")
        shutil.rmtree(tones)
        (tones / "usr/share/velmora-test").mkdir(parents=True)
        sha = (work / "packages.tsv").read_text().split("\n")[0].split("\t")[2]
        (tones / ".done").write_text(sha)

        # The fourth run, into the killed run's own folders.
        fourth = subprocess.run(
            [sys.executable, build_assets, "--mode", "subset", "--out", str(work / f"tree{victim}"),
             "--music", str(work / f"music{victim}"), "--cache", str(cache), "--jobs", "2"] + lists,
            env=env, capture_output=True, text=True, timeout=240)
        check(fourth.returncode == 0, f"the fourth run failed:\n{fourth.stdout}{fourth.stderr}")
        repaired = tree_of(work, victim)
        check(repaired == built, "the fourth run should build the same tree: differs in "
              + str(sorted(set(repaired.items()) ^ set(built.items()))[:6]))
        check(not leftovers(cache), f"temporary entries were left behind: {leftovers(cache)}")
        check(not list((cache / "runs").iterdir()),
              f"leases were left behind: {list((cache / 'runs').iterdir())}")
        check((tones / "usr/share/velmora-test/tick.wav").is_file(),
              "the half tree marked done should have been extracted again")
        print("1 passed, 0 failed")
        return 0
    except Failure as e:
        print(f"FAIL: {e}")
        print("0 passed, 1 failed")
        return 1
    finally:
        for process in processes:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
