#!/usr/bin/env python3
"""Morvik on a dask cluster: every file of a directory tree, or a text column of a
table, converted by the workers in parallel.

    morvik_dask.py --to-half tree SOURCE TARGET
    morvik_dask.py --to-full --protect=numbers column 'data/*.csv' text converted/
    morvik_dask.py --scheduler tcp://10.0.0.5:8786 --to-half tree /shared/in /shared/out

Without --scheduler, a LocalCluster of worker processes runs on this machine. With the
address of a running scheduler (`dask scheduler` on one machine, `dask worker
tcp://10.0.0.5:8786` on each of the others), the same work runs on that cluster; every
worker then needs the morvik module (python3-morvik or the wheel) and, for a tree, the
files under the same path (a shared file system).

The files are converted as bytes, exactly as morvik-convert converts them: UTF-8, with
bytes that are not valid UTF-8 passed through unchanged.
"""

import argparse
import functools
from pathlib import Path

import dask.dataframe as dd
from dask.distributed import Client, LocalCluster

import morvik


def convert_file(converter, source, target):
    """On a worker: one file, read and written whole."""
    Path(target).parent.mkdir(parents=True, exist_ok=True)
    Path(target).write_bytes(converter(Path(source).read_bytes()))
    return str(target)


def convert_tree(client, converter, source, target):
    """Every file under source into the same place under target, a task a file; returns
    the files written. A Converter pickles, so each task takes it along."""
    source, target = Path(source), Path(target)
    files = sorted(path for path in source.rglob("*") if path.is_file())
    futures = client.map(functools.partial(convert_file, converter), files,
                         [target / path.relative_to(source) for path in files])
    return client.gather(futures)


def convert_column(frame, column, converter):
    """The dask dataframe with one text column converted, partition by partition."""
    return frame.assign(**{column: frame[column].map(converter, meta=(column, "object"))})


def converter_from(args):
    options = {"only": args.only, "exclude": args.exclude, "keep": args.keep,
               "period": args.period, "protect": args.protect}
    return morvik.Converter(args.direction, **{k: v for k, v in options.items() if v is not None})


def parse_arguments(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scheduler", help="address of a running dask scheduler, e.g. tcp://10.0.0.5:8786; "
                                            "without it a LocalCluster runs here")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the LocalCluster (2)")
    direction = parser.add_mutually_exclusive_group(required=True)
    direction.add_argument("--to-half", dest="direction", action="store_const", const="half")
    direction.add_argument("--to-full", dest="direction", action="store_const", const="full")
    parser.add_argument("--only")
    parser.add_argument("--except", dest="exclude")
    parser.add_argument("--keep")
    parser.add_argument("--period")
    parser.add_argument("--protect")
    commands = parser.add_subparsers(dest="command", required=True)
    tree = commands.add_parser("tree", help="convert every file under SOURCE into TARGET")
    tree.add_argument("source")
    tree.add_argument("target")
    column = commands.add_parser("column", help="convert one column of CSV files into new CSV files")
    column.add_argument("input", help="a CSV file or a pattern such as 'data/*.csv'")
    column.add_argument("column")
    column.add_argument("output", help="a folder for the converted CSV files")
    return parser.parse_args(argv)


def run(args, client):
    converter = converter_from(args)
    if args.command == "tree":
        written = convert_tree(client, converter, args.source, args.target)
        print(f"{len(written)} files converted into {args.target}")
    else:
        frame = dd.read_csv(args.input, dtype={args.column: "object"}, keep_default_na=False)
        Path(args.output).mkdir(parents=True, exist_ok=True)
        convert_column(frame, args.column, converter).to_csv(str(Path(args.output, "part-*.csv")), index=False)
        print(f"{frame.npartitions} partitions converted into {args.output}")


def main(argv=None):
    args = parse_arguments(argv)
    if args.scheduler:
        with Client(args.scheduler) as client:
            run(args, client)
    else:
        with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            run(args, client)


if __name__ == "__main__":
    main()
