#!/usr/bin/python3
"""Recordings of one logger as the program lays them out, for the clip CGI's tests.

MP3 files of a 440 Hz tone, mostly 20 s, made by lame from raw PCM as the program
feeds it, with the day's ledger lines beside them: exact, known files, free
of the program's timing. On 2026-12-12: two that join at an hourly cut
(13:59:40 to 14:00:20, the second's first sample 2 ms after the cut, as
rounding to whole milliseconds leaves it), a STOP, a third after a START
at 14:01:00 that falls silent for 3 s, at 16:00:00 one whose encoder lost
2 s after its first 10 s (silent for 1 s, 5 s after the loss), one
after it that the ledger names but that is gone from the folder, and at
17:00:00 one whose encoder lost 10 ms every tenth of a second 150 times. On
2026-12-11, before the ledger (files, no ledger): a 19.95 s file at 10:00:00,
one at 10:00:20 and one at 10:01:00.

    player_fixture.py RECORD_FOLDER LOGGER
"""
import datetime
import hashlib
import json
import os
import subprocess
import sys

RATE = 44100
CHANNELS = 2
FRAME = 2 * CHANNELS
GONE = "1_16-00-22.mp3"
# start, first sample's delay in ms, how it ended (None: no ledger line),
# length in s, silent stretches of the file [start s, length s], lost
# stretches [s of the file's audio before, length s].
FILES = [
    (datetime.datetime(2026, 12, 12, 13, 59, 40), 0, "hour", 20, [], []),
    (datetime.datetime(2026, 12, 12, 14, 0, 0), 2, "stop", 20, [], []),
    (datetime.datetime(2026, 12, 12, 14, 1, 0), 0, "stop", 20, [[5.0, 3.0]], []),
    (datetime.datetime(2026, 12, 12, 16, 0, 0), 0, "stop", 20, [[15.0, 1.0]], [[10.0, 2.0]]),
    (datetime.datetime(2026, 12, 12, 16, 0, 22), 0, "stop", 10, [], []),
    (datetime.datetime(2026, 12, 12, 17, 0, 0), 0, "stop", 20, [], [[k / 10, 0.01] for k in range(1, 151)]),
    (datetime.datetime(2026, 12, 11, 10, 0, 0), 0, None, 19.95, [], []),
    (datetime.datetime(2026, 12, 11, 10, 0, 20), 0, None, 20, [], []),
    (datetime.datetime(2026, 12, 11, 10, 1, 0), 0, None, 20, [], []),
]


def tone(seconds, offset):
    """Raw s16le stereo of a 440 Hz sine, continuing from `offset` seconds."""
    return subprocess.run(
        ["sox", "-n", "-r", str(RATE), "-c", str(CHANNELS), "-b", "16", "-e", "signed", "-t", "raw", "-",
         "synth", str(seconds + offset), "sine", "440", "vol", "0.5", "trim", str(offset)],
        check=True, stdout=subprocess.PIPE).stdout


def local_iso(moment):
    return moment.astimezone().isoformat(timespec="milliseconds")


def on_clock(at, lost):
    """Where `at` s of a file's audio lies after its first sample: lost stretches before it count."""
    return at + sum(length for before, length in lost if before <= at)


def main():
    folder, logger = sys.argv[1], int(sys.argv[2])
    lines = {}
    continuous = 0
    for start, delay_ms, ended, seconds, silent, lost in FILES:
        day_folder = start.strftime("%Y-%m-%d")
        os.makedirs(os.path.join(folder, day_folder), exist_ok=True)
        name = f"{logger}_{start:%H-%M-%S}.mp3"
        path = os.path.join(folder, day_folder, name)
        command = f'lame -r -s 44.1 -q 2 -b 128 -m j - "{path}"'
        pcm = bytearray(tone(seconds, continuous))
        for at, length in silent:
            pcm[int(at * RATE) * FRAME:int((at + length) * RATE) * FRAME] = bytes(int(length * RATE) * FRAME)
        # The tone runs on across the hourly cut and starts afresh after STOP.
        continuous = continuous + seconds if ended == "hour" else 0
        subprocess.run(["lame", "-r", "-s", "44.1", "-q", "2", "-b", "128", "-m", "j", "--quiet", "-", path],
                       input=bytes(pcm), check=True, stderr=subprocess.DEVNULL)
        if ended is None:
            continue
        first = start + datetime.timedelta(milliseconds=delay_ms)
        common = {"logger": logger, "file": f"{day_folder}/{name}", "encoder": "mp3", "command": command,
                  "rate": RATE, "channels": CHANNELS, "first_sample": local_iso(first)}
        day_lines = lines.setdefault(day_folder, [])
        day_lines.append({"event": "open", **common})
        with open(path, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        lost_frames = [[int(at * RATE), int(length * RATE)] for at, length in lost]
        heard = [[on_clock(at, lost), length] for at, length in silent]
        day_lines.append({"event": "close", **common, "frames": len(pcm) // FRAME,
                          "lost_frames": sum(count for _, count in lost_frames), "lost": lost_frames, "ended": ended,
                          "sha256": digest, **({"silent": heard} if heard else {})})
        if name == GONE:
            os.remove(path)
    for day_folder, day_lines in lines.items():
        with open(os.path.join(folder, day_folder, f"ledger-{day_folder}.jsonl"), "w") as f:
            for line in day_lines:
                f.write(json.dumps(line, separators=(",", ":")) + "\n")


if __name__ == "__main__":
    main()
