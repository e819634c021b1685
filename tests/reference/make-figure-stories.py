#!/usr/bin/env python3
"""Writes the log images of the figure stories: drives as a user tells them,
each with what its figures must say. For every story it writes
tests/reference/NAME/image.hex (through describe-log.py) with the story at its
head; the expected files and figures.json are then written by the tests with
TRK_REGENERATE_REFERENCE=1 (see README.md) and read against the story.

    tests/reference/make-figure-stories.py
"""
import importlib.util
import io
import math
import os
import struct
from datetime import datetime, timedelta, timezone

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("describe_log", os.path.join(HERE, "describe-log.py"))
describe_log = importlib.util.module_from_spec(spec)
spec.loader.exec_module(describe_log)

RECORD_COUNT = 249856
SOUTH_OR_WEST = 0x80000000
NO_ALTITUDE = None


def degrees_word(value):
    magnitude = abs(value)
    whole = math.floor(magnitude)
    word = whole * 1000000 + round((magnitude - whole) * 60 * 10000)
    return word | SOUTH_OR_WEST if value < 0 else word


def stamp_word(moment):
    return (moment.second | moment.minute << 6 | moment.hour << 12 | moment.day << 17 | moment.month << 22
            | (moment.year % 100) << 26)


def record_bytes(lat, lon, moment, altitude, knots, mark=0xFF):
    altitude_word = 0xFFFF if altitude is None else altitude & 0xFFFF
    return struct.pack("<IIIHBB", degrees_word(lon), degrees_word(lat), stamp_word(moment), altitude_word, knots, mark)


START = datetime(2026, 11, 20, 8, 0, 0, tzinfo=timezone.utc)
STEP = 0.01  # a hundredth of a degree of latitude, about 1.1 km: a minute at 36 knots


def drive(records, lat, lon, at, steps, step_seconds, d_lat, d_lon, knots, altitude=lambda i: 100, start=START):
    for i in range(steps + 1):
        records.append((lat + i * d_lat, lon + i * d_lon, start + timedelta(seconds=at + i * step_seconds),
                        altitude(i), knots))


def noise(i):
    return [0, 3, -3, 2, -2, 1, -3, 3, -1, 2][i % 10]


def stories():
    s = {}
    r = []
    drive(r, 48.1, 11.5, 0, 10, 60, STEP, 0, 36)
    drive(r, 38.7, -9.1, 3 * 3600, 10, 60, STEP, 0, 36)
    s["figures-two-drives-far-apart"] = (r, [
        "Two drives of ten minutes, near Munich and three hours later near Lisbon, each",
        "ten steps of 0.01 degree of latitude (about 1.11 km) a minute at 36 knots.",
        "Figures: two segments; distance the drives' 22.2 km alone, not the 1,950 km",
        "between them; moving time 20 minutes, not three hours."])
    r = []
    drive(r, 48.1, 11.5, 0, 5, 60, STEP, 0, 36)
    park = 48.1 + 5 * STEP
    for i in range(1, 361):
        r.append((park + ((i * 7) % 11 - 5) * 1e-5, 11.5 + ((i * 5) % 9 - 4) * 1.5e-5,
                  START + timedelta(seconds=300 + 10 * i), 100, i % 2))
    drive(r, park, 11.5, 300 + 3610, 5, 60, STEP, 0, 36)
    s["figures-parked-hour-with-jitter"] = (r, [
        "Five minutes of driving, an hour parked with a record every 10 s that wanders",
        "up to 7 m and reports 0 or 1 knot, five minutes of driving on.",
        "Figures: one segment; distance the drives' 11.1 km, the parked wander adds",
        "nothing; moving time 10 minutes, the parked hour none."])
    r = []
    drive(r, 48.1, 11.5, 0, 5, 60, STEP, 0, 36)
    drive(r, 48.1 + 7.5 * STEP, 11.5, 450, 5, 60, STEP, 0, 36)
    s["figures-tunnel-gap-in-a-drive"] = (r, [
        "A drive through a tunnel: five minutes, two and a half minutes without a",
        "record (2.8 km through the tunnel), five minutes more.",
        "Figures: one segment; distance 13.9 km with the way through the tunnel;",
        "moving time 12:30."])
    r = []
    drive(r, 48.1, 11.5, 0, 60, 60, STEP, 0, 36, lambda i: 100 + 10 * (i if i <= 30 else 60 - i) + noise(i))
    s["figures-noisy-climb-of-300-m"] = (r, [
        "An hour's drive over a pass: 300 m up in 30 minutes and down again, the",
        "altitude wandering by up to 3 m from fix to fix.",
        "Figures: ascent and descent about 300 m each (within 10 m), lowest about",
        "100 m, highest about 400 m."])
    r = []
    drive(r, 0, 0, 0, 30, 60, 0, 850000.0 / 60 / 111319.4908, 255, lambda i: 11000)
    s["figures-flight-at-850-kmh"] = (r, [
        "Half an hour of a flight along the equator at 850 km/h, a record a minute",
        "(14.2 km apart), at 11,000 m; the speed byte holds at most 255 knots.",
        "Figures: one segment, no step is a jump; distance 425 km; moving 30 minutes."])
    r = []
    rolled = START - timedelta(weeks=1024)
    drive(r, 48.1, 11.5, 0, 10, 60, STEP, 0, 36, start=rolled)
    s["figures-rollover-log"] = (r, [
        "A drive recorded by a receiver that counts GPS weeks from the old epoch:",
        "dated 2007-04-06, 1024 weeks before 2026-11-20 when it was made.",
        "Figures: as recorded, starting 2007-04-06T08:00:00Z; with the dates corrected",
        "(the test's today is 2026-12-13) starting 2026-11-20T08:00:00Z; both 11.1 km."])
    r = []
    drive(r, 48.1, 11.5, 0, 5, 60, STEP, 0, 36)
    drive(r, 48.1 + 6 * STEP, 11.5, 300 - 600 + 60, 5, 60, STEP, 0, 36)
    s["figures-time-going-backwards"] = (r, [
        "A drive whose receiver's clock steps back ten minutes after five minutes:",
        "the records go on in the log, their times ten minutes earlier.",
        "Figures: two segments; distance 11.1 km, without the step across the clock's",
        "jump; moving time 10 minutes."])
    return s


def main():
    for name, (records, story) in stories().items():
        image = bytearray(b"\xff" * (RECORD_COUNT * 16))
        for slot, record in enumerate(records):
            image[slot * 16:(slot + 1) * 16] = record_bytes(*record)
        out = io.StringIO()
        describe_log.describe(bytes(image), out)
        folder = os.path.join(HERE, name)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "image.hex"), "w") as f:
            for line in story + ["Made by tests/reference/make-figure-stories.py."]:
                f.write("# " + line + "\n")
            f.write(out.getvalue())


if __name__ == "__main__":
    main()
