"""A data set from one instrument: parameter sets drawn from a seed, each
rendered in a worker process of its own, the audio kept in OUT_DIR and a
line per render written to OUT_DIR/renders.jsonl as it finishes, so memory
stays flat however many there are.

    python3 render_dataset.py PLUGIN MIDI OUT_DIR [--count N] [--seed S] [--dask]

--dask renders on a local Dask cluster; Client("tcp://scheduler:8786") in
its place renders on a real one.
"""

import argparse
import json
import os
import sys

import quorvel


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("plugin")
    parser.add_argument("midi")
    parser.add_argument("out_dir")
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--dask", action="store_true")
    args = parser.parse_args()

    draws = quorvel.draw_parameters(quorvel.Plugin(args.plugin), args.count, seed=args.seed)
    jobs = [{"plugin": args.plugin, "midi": args.midi, "set": values, "output": f"{number:06d}.wav",
             "bits": "32f"} for number, values in enumerate(draws)]
    client = None
    if args.dask:
        from dask.distributed import Client, LocalCluster
        client = Client(LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None))

    os.makedirs(args.out_dir, exist_ok=True)
    failed = 0
    with open(os.path.join(args.out_dir, "renders.jsonl"), "w", encoding="utf-8") as table:
        for result in quorvel.render_many(jobs, client=client, out_dir=args.out_dir, keep_audio=False,
                                          ordered=False, progress=True):
            failed += not result.ok
            table.write(json.dumps({"output": result.job["output"], "set": result.job["set"],
                                    "peak": result.summary.get("peak"), "error": result.error}) + "\n")
    if client is not None:
        client.close()
    print(f"{len(jobs) - failed} rendered, {failed} failed; in {args.out_dir}")
    return 1 if failed else 0


# Dask's worker processes import this file again: only the main process renders.
if __name__ == "__main__":
    sys.exit(main())
