#!/usr/bin/env python3
"""Morvik on a dask cluster: every file of a directory tree, or a text column of CSV
files, converted by the workers in parallel.

    morvik_dask.py --to-half tree SOURCE TARGET
    morvik_dask.py --to-full --protect=numbers column 'data/*.csv' text converted/
    morvik_dask.py --encoding=cp932 --to-half column orders.csv name converted/
    morvik_dask.py --scheduler tcp://10.0.0.5:8786 --to-half tree /shared/in /shared/out

Without --scheduler, a LocalCluster of worker processes runs on this machine. With the
address of a running scheduler (`dask scheduler` on one machine, `dask worker
tcp://10.0.0.5:8786` on each of the others), the same work runs on that cluster; every
worker then needs the morvik package (python3-morvik or the wheel) and the files
under the same path (a shared file system). Paths are made absolute here, before any
work is sent: workers run in folders of their own.

The conversion options are morvik-convert's, checked by the same parser. Files are
converted as morvik-convert converts them: as UTF-8 (bytes that are not valid UTF-8
pass through unchanged), or, with --encoding, decoded and written back in that
encoding (auto: each file's own, as morvik.detect finds it). The report counts the
files converted, unchanged and failed; any failure makes the status 1.
"""

import argparse
import glob
import sys
from pathlib import Path

import pandas as pd
from dask.distributed import Client, LocalCluster

import morvik
import morvik.pandas  # noqa: F401  (the .morvik accessor)

# The directions and conversion options of morvik-convert: (option, keyword, takes a value).
DIRECTIONS = {"--to-half": "half", "--to-full": "full"}
OPTIONS = [("--only", "only", True), ("--except", "exclude", True), ("--add", "add", True),
           ("--keep", "keep", True), ("--period", "period", True), ("--protect", "protect", True),
           ("--unicode", "unicode", False)]


def encoding_of(data, encoding, name):
    """The encoding to read a file in; ValueError naming the file when there is none."""
    if encoding != "auto":
        return encoding
    found = morvik.detect(data)
    if found is None:
        raise ValueError(f"'{name}': its encoding was not recognised; name it with --encoding")
    return found


def decoded(data, encoding, name):
    try:
        return data.decode(encoding)
    except UnicodeDecodeError as error:
        raise ValueError(f"'{name}' is not valid {encoding} text (byte {error.start}); "
                         f"name its encoding with --encoding (e.g. --encoding=cp932 or --encoding=auto)") from None


def convert_file(source, target, direction, options, encoding=None):
    """On a worker: one file, read and written whole. ("converted" | "unchanged" |
    "failed", source, why)."""
    try:
        data = Path(source).read_bytes()
        converter = morvik.Converter(direction, **options)
        if encoding is None:
            converted = converter(data)
        else:
            name = encoding_of(data, encoding, source)
            try:
                converted = converter(decoded(data, name, source)).encode(name)
            except UnicodeEncodeError as error:
                raise ValueError(f"'{source}': {name} cannot hold the converted "
                                 f"'{error.object[error.start:error.end]}'") from None
        Path(target).parent.mkdir(parents=True, exist_ok=True)
        Path(target).write_bytes(converted)
        return ("unchanged" if converted == data else "converted", str(source), "")
    except (OSError, ValueError) as error:
        return ("failed", str(source), str(error))


def convert_tree(client, source, target, direction, options, encoding=None):
    """Every file under source into the same place under target, a task a file."""
    source, target = Path(source).resolve(), Path(target).resolve()
    files = sorted(path for path in source.rglob("*") if path.is_file())
    futures = client.map(convert_file, files, [target / path.relative_to(source) for path in files],
                         direction=direction, options=options, encoding=encoding, pure=False)
    return client.gather(futures)


def convert_csv(source, target, column, direction, options, encoding=None):
    """On a worker: one CSV file with one column converted."""
    import morvik.pandas  # noqa: F401  (this function may come by value, without the script's imports)

    try:
        data = Path(source).read_bytes()
        name = encoding_of(data, encoding or "utf-8", source)
        decoded(data, name, source)  # a clear error before pandas reads it
        frame = pd.read_csv(source, dtype={column: "object"}, keep_default_na=False, encoding=name)
        if column not in frame.columns:
            raise ValueError(f"'{source}' has no column '{column}'")
        before = frame[column].copy()
        frame[column] = getattr(frame[column].morvik, f"to_{direction}")(**options)
        Path(target).parent.mkdir(parents=True, exist_ok=True)
        frame.to_csv(target, index=False, encoding=name)
        return ("unchanged" if frame[column].equals(before) else "converted", str(source), "")
    except (OSError, ValueError, pd.errors.ParserError) as error:
        return ("failed", str(source), str(error))


def convert_csv_files(client, pattern, column, output, direction, options, encoding=None):
    """Every CSV file that pattern names into output, a task a file."""
    files = sorted(Path(path).resolve() for path in glob.glob(str(Path(pattern).expanduser())))
    output = Path(output).resolve()
    futures = client.map(convert_csv, files, [output / path.name for path in files], column=column,
                         direction=direction, options=options, encoding=encoding, pure=False)
    return client.gather(futures)


def convert_column(frame, column, direction, **options):
    """A dask dataframe with one text column converted, partition by partition."""
    return frame.assign(**{column: getattr(frame[column].morvik, f"to_{direction}")(**options)})


def parse_arguments(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scheduler", help="address of a running dask scheduler, e.g. tcp://10.0.0.5:8786; "
                                            "without it a LocalCluster runs here")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the LocalCluster (2)")
    direction = parser.add_mutually_exclusive_group(required=True)
    for option, name in DIRECTIONS.items():
        direction.add_argument(option, dest="direction", action="store_const", const=name)
    for option, keyword, takes_value in OPTIONS:
        if takes_value:
            parser.add_argument(option, dest=keyword, help=f"as morvik-convert's {option}")
        else:
            parser.add_argument(option, dest=keyword, action="store_true", default=None,
                                help=f"as morvik-convert's {option}")
    parser.add_argument("--encoding", help="the files' encoding (a Python codec name, or auto); UTF-8 if not given")
    commands = parser.add_subparsers(dest="command", required=True)
    tree = commands.add_parser("tree", help="convert every file under SOURCE into TARGET")
    tree.add_argument("source")
    tree.add_argument("target")
    column = commands.add_parser("column", help="convert one column of CSV files into new CSV files")
    column.add_argument("input", help="a CSV file or a pattern such as 'data/*.csv'")
    column.add_argument("column")
    column.add_argument("output", help="a folder for the converted CSV files")
    args = parser.parse_args(argv)
    args.options = {keyword: getattr(args, keyword) for _, keyword, _ in OPTIONS
                    if getattr(args, keyword) is not None}
    # The library's parser checks the options here, before any work is sent.
    try:
        morvik.Converter(args.direction, **args.options)
    except ValueError as error:
        parser.error(str(error))
    return args


def report(results, target):
    counts = {status: sum(1 for result in results if result[0] == status)
              for status in ("converted", "unchanged", "failed")}
    for status, source, why in results:
        if status == "failed":
            print(f"morvik_dask.py: {why}", file=sys.stderr)
    print(f"{counts['converted']} converted, {counts['unchanged']} unchanged, {counts['failed']} failed "
          f"(into {target})")
    return 1 if counts["failed"] else 0


def run(args, client):
    if args.command == "tree":
        results = convert_tree(client, args.source, args.target, args.direction, args.options, args.encoding)
        return report(results, args.target)
    results = convert_csv_files(client, args.input, args.column, args.output, args.direction, args.options,
                                args.encoding)
    if not results:
        print(f"morvik_dask.py: no file matches '{args.input}'", file=sys.stderr)
        return 1
    return report(results, args.output)


def main(argv=None):
    args = parse_arguments(argv)
    if args.scheduler:
        with Client(args.scheduler) as client:
            return run(args, client)
    with LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        return run(args, client)


if __name__ == "__main__":
    sys.exit(main())
