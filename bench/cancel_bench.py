#!/usr/bin/env python3
"""How soon the installer ends when the user cancels a running job, under Wine on this machine.

Builds a library package of 6,000 small files (200 bytes each, in the part C; the manifest names
C++Builder 1, which no prefix registers, so the job unpacks below TEMP) into the installer of the
build --build names, then, round by round, runs it into a folder never used before, presses OK,
presses Escape --delay milliseconds later (the job running), and measures the time from Escape to
the end of the process with the Windows driver build/<build>/bench/cancel_bench_driver.exe. It
prints each round, then the median and the largest time, and how many of the files each round
left (the job is cut off, so fewer than all).

usage: python3 bench/cancel_bench.py [--build win64|win32] [--rounds N] [--delay MS] [--keep]
  (after `cmake --build --preset <build>` and `cmake --build --preset native`)
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from wine_bench import ROOT, start_display, windows_path, wine_env

FILES = 6000
PRODUCT = "CancelBench"
MANIFEST = "S IDE:         C1\r\nD Folder:      %s\r\n" % PRODUCT






def make_tree(root):
    part = os.path.join(root, "C")
    os.makedirs(part)
    with open(os.path.join(root, "id.txt"), "w", newline="") as manifest:
        manifest.write(MANIFEST)
    for i in range(FILES):
        with open(os.path.join(part, "f%04d.txt" % i), "wb") as file:
            file.write(bytes((i + j) % 251 for j in range(200)))




def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", choices=["win64", "win32"], default="win64")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--delay", type=int, default=400, help="from OK to Escape, ms")
    parser.add_argument("--keep", action="store_true", help="leave the work folder")
    args = parser.parse_args()

    build = os.path.join(ROOT, "build", args.build)
    driver = os.path.join(build, "bench", "cancel_bench_driver.exe")
    template = os.path.join(build, "app", "Setup.exe")
    tool = os.path.join(ROOT, "build", "native", "tools", "setup-pack", "setup-pack")
    for needed in (driver, template, tool):
        if not os.path.exists(needed):
            sys.exit("missing %s: build the presets first" % needed)

    display = start_display(300)
    work = tempfile.mkdtemp(prefix="cancel-bench-", dir=os.path.join(ROOT, "build"))
    try:
        tree = os.path.join(work, "tree")
        make_tree(tree)
        installer = os.path.join(work, "Setup.exe")
        subprocess.run([tool, "build", "--job", "library", "--caption", "Cancel bench", template,
                        tree, installer], check=True, stdout=subprocess.DEVNULL)
        env = dict(os.environ, **wine_env())
        times = []
        for round_number in range(1, args.rounds + 1):
            temp = os.path.join(work, "temp%d" % round_number)
            os.makedirs(temp)
            result = subprocess.run([env["SETUP_WINE"], driver, windows_path(installer),
                                     windows_path(temp), PRODUCT, str(args.delay)],
                                    env=env, capture_output=True, text=True)
            if result.returncode != 0:
                sys.exit("round %d failed: %s" % (round_number, result.stderr.strip()))
            milliseconds, left = result.stdout.split()
            times.append(float(milliseconds))
            print("round %d: Escape %d ms after OK, the program ended %.1f ms later; %s of %d "
                  "files written" % (round_number, args.delay, float(milliseconds), left, FILES))
        print("%s: from Escape to the end of the program, median %.1f ms, largest %.1f ms "
              "(%d rounds)" % (args.build, statistics.median(times), max(times), len(times)))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        if display:
            display.terminate()


if __name__ == "__main__":
    main()
