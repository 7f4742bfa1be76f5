#!/usr/bin/env python3
"""Fails when an include points from a lower layer to a higher one.

Layers, lowest first (a folder may include its own layer and any below):
engine and the C bridge; util and the pure libraries; services, api and the
IM client managers; im; desktop and media; the feature libraries; ui; app and
the plugins it loads; runner. The back end and the stand-in IM core are
programs of their own: they may use only the lowest layers.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# (folder prefix, layer rank); the longest matching prefix wins.
LAYERS = [
    ("engine/", 0), ("bridge/", 0),
    ("src/util/", 1), ("src/notes/delta/", 1),
    # The live notes' document algebra and event stream, shared with the back end.
    ("src/notes/live/collab.", 1), ("src/notes/live/live_events.", 1),
    ("src/notes/live/sse_parser.", 1),
    ("src/services/", 2), ("src/api/", 2), ("imsdk/", 2),
    ("src/im/", 3),
    # Libraries opened on first use: their interface headers are the IM
    # session's, their code implements it.
    ("src/cryptokit/", 3), ("src/geokit/", 3), ("src/qrkit/", 3),
    ("src/desktop/", 4), ("src/media/", 4),
    ("src/calls/", 5), ("src/gcalls/", 5), ("src/notes/", 5), ("src/feed/", 5),
    ("src/ui/", 6),
    ("src/app/", 7), ("src/mediakit/", 7),
    ("runner/", 8),
]
# Programs of their own, and the highest layer each may include.
PROGRAMS = {"backend/": 1, "imcore/": 1}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def rank_of(path):
    best = None
    for prefix, rank in LAYERS:
        if path.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, rank)
    return best


def resolve(include, source):
    """The repository path an include names, or None for outside headers."""
    for candidate in (include, "src/" + include):
        if (ROOT / candidate).is_file():
            return candidate
    local = source.parent / include
    if (ROOT / local).is_file():
        return str(pathlib.PurePosixPath(local))
    return None


def main():
    violations = []
    folders = [p for p, _ in LAYERS] + list(PROGRAMS)
    for folder in folders:
        base = ROOT / folder
        if not base.is_dir():
            continue
        for file in sorted(base.rglob("*")):
            if file.suffix not in (".h", ".cpp", ".c", ".hpp"):
                continue
            source = file.relative_to(ROOT)
            src = str(source)
            own = rank_of(src)
            program = next((p for p in PROGRAMS if src.startswith(p)), None)
            if own is None and program is None:
                continue
            if own is not None and src.startswith(own[0]) is False:
                continue
            text = file.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(match.group(1), source)
                if target is None:
                    continue
                if program is not None:
                    if target.startswith(program):
                        continue
                    theirs = rank_of(target)
                    if theirs is None or theirs[1] > PROGRAMS[program]:
                        violations.append(f"{src}:{number}: {program.rstrip('/')} includes {target}")
                    continue
                theirs = rank_of(target)
                if theirs is not None and theirs[1] > own[1]:
                    violations.append(
                        f"{src}:{number}: {own[0].rstrip('/')} (layer {own[1]}) includes "
                        f"{target} ({theirs[0].rstrip('/')}, layer {theirs[1]})")
    for v in violations:
        print(v)
    if violations:
        print(f"check-layers: {len(violations)} include(s) point up a layer", file=sys.stderr)
        return 1
    print("check-layers: no include points up a layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
