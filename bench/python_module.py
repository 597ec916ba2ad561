#!/usr/bin/env python3
"""The Python module against the program on the same 1,000 samples: the batch table
through hystrem.batch (a DataFrame) against `hystrem --batch FILE > /dev/null` (a process
started each time, as a script would run it), and the sample-by-sample path of a notebook
(hystrem.read, then hystrem.analyse of each sample with one carried state). Prints the
median of repeated runs of each and the module's ratio to the program; no goal is
asserted here.

    PYTHONPATH=build/release/python python3 bench/python_module.py [BUILD_DIR] [--samples N]
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time


def median_seconds(run, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/release")
    parser.add_argument("--samples", type=int, default=1000)
    parser.add_argument("--repeats", type=int, default=21)
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    sys.path.insert(0, str(build / "python"))
    import hystrem

    program = build / "src/app/hystrem"
    with tempfile.TemporaryDirectory(prefix="hystrem-bench-") as folder:
        data = pathlib.Path(folder) / "S1000.VSM"
        subprocess.run([str(build / "bench/make_big_file"), "--samples", str(args.samples),
                        str(data)], check=True, stdout=subprocess.DEVNULL)
        size_mb = data.stat().st_size / 1e6
        print(f"{args.samples} samples, {size_mb:.2f} MB, {os.cpu_count()} cores; "
              f"median of {args.repeats} runs")
        rows = len(hystrem.batch([data]))
        assert rows == args.samples, rows
        for jobs in (None, 1):
            option = [] if jobs is None else ["--jobs", str(jobs)]
            keywords = {} if jobs is None else {"jobs": jobs}
            label = "all cores" if jobs is None else "one thread"

            def run_program():
                subprocess.run([str(program), "--batch", *option, str(data)], check=True,
                               stdout=subprocess.DEVNULL)

            program_s = median_seconds(run_program, args.repeats)
            module_s = median_seconds(lambda: hystrem.batch([data], **keywords), args.repeats)
            print(f"  batch, {label:10}: program {program_s * 1e3:7.1f} ms, "
                  f"module {module_s * 1e3:7.1f} ms, ratio {module_s / program_s:.2f}")

        def sample_by_sample():
            state = hystrem.AnalysisState()
            for sample in hystrem.read(data):
                hystrem.analyse(sample, state=state)

        def read_only():
            hystrem.read(data)

        loop_s = median_seconds(sample_by_sample, max(3, args.repeats // 3))
        read_s = median_seconds(read_only, max(3, args.repeats // 3))
        print(f"  read + analyse each sample (one thread): {loop_s * 1e3:7.1f} ms "
              f"({read_s * 1e3:.1f} ms of it reading), ratio to the program's one thread "
              f"{loop_s / program_s:.2f}")


if __name__ == "__main__":
    main()
