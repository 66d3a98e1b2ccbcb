"""Writes cases for the cent rounding check of a build that cannot run the interpreter (the
Windows cross-build under wine): pairs of little-endian doubles, x and the interpreter's
round(x, 2), on doubles of every kind: random bit patterns, ordinary amounts, exact halves
and near-halves of a cent, and the band around 2**46 where every double stops being a
whole number of cents.  Usage: round_to_cents_cases.py OUTPUT [ROUNDS]; each round writes
eight cases."""

import math
import random
import struct
import sys
from array import array


def cases(rounds, seed=20261216):
    generator = random.Random(seed)
    unpack = struct.Struct("<d").unpack
    pack = struct.Struct("<Q").pack
    bits, uniform, below = generator.getrandbits, generator.uniform, generator.randrange
    for _ in range(rounds):
        yield unpack(pack(bits(64)))[0]
        yield uniform(-1e6, 1e6)
        big = uniform(2.0**44, 2.0**47)
        yield big
        yield -big
        whole = below(-10_000_000, 10_000_000)
        half = (whole * 10 + 5) / 1000
        yield half
        yield math.nextafter(half, math.inf if whole % 2 else -math.inf)
        yield whole / 8
        yield below(-10**9, 10**9) / 100 * 1.5
    yield from (0.0, -0.0, 0.005, -0.005, 0.015, 1.005, 2.675, 0.285, 1e-300, -1e-300, 2.0**45, 2.0**46,
                2.0**46 - 0.5, 2.0**52, 2.0**45 + 0.005, math.inf, -math.inf, math.nan, 5e-324, 1.7976931348623157e308)


def main(output, rounds="400000"):
    pairs = array("d")
    for x in cases(int(rounds)):
        pairs.append(x)
        pairs.append(round(x, 2))
    if sys.byteorder != "little":
        pairs.byteswap()
    with open(output, "wb") as out:
        pairs.tofile(out)
    print(f"{len(pairs) // 2} cases written")


if __name__ == "__main__":
    main(*sys.argv[1:])
