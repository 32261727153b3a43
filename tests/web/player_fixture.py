#!/usr/bin/python3
"""Recordings of one logger as the program lays them out, for the clip CGI's tests.

Three 20 s MP3 files of a 440 Hz tone made by lame from raw PCM, as the
program feeds it: two that join at an hourly cut (13:59:40 to 14:00:20 with
the cut at 14:00:00), a STOP, and a third after a START at 14:01:00; with
the day's ledger lines beside them: exact, known files, free of the
program's timing.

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
SECONDS = 20
DAY = datetime.date(2026, 12, 12)
# (start, ended, silent stretches [start s, length s]): the first is cut by
# the hour, the others by STOP; the third falls silent for 3 s.
FILES = [((13, 59, 40), "hour", []), ((14, 0, 0), "stop", []), ((14, 1, 0), "stop", [[5.0, 3.0]])]


def tone(seconds, offset):
    """Raw s16le stereo of a 440 Hz sine, continuing from `offset` seconds."""
    return subprocess.run(
        ["sox", "-n", "-r", str(RATE), "-c", str(CHANNELS), "-b", "16", "-e", "signed", "-t", "raw", "-",
         "synth", str(seconds + offset), "sine", "440", "vol", "0.5", "trim", str(offset)],
        check=True, stdout=subprocess.PIPE).stdout


def local_iso(moment):
    return moment.astimezone().isoformat(timespec="milliseconds")


def main():
    folder, logger = sys.argv[1], int(sys.argv[2])
    day_folder = DAY.strftime("%Y-%m-%d")
    os.makedirs(os.path.join(folder, day_folder), exist_ok=True)
    lines = []
    continuous = 0
    for (h, m, s), ended, silent in FILES:
        start = datetime.datetime.combine(DAY, datetime.time(h, m, s))
        name = f"{logger}_{h:02d}-{m:02d}-{s:02d}.mp3"
        path = os.path.join(folder, day_folder, name)
        command = f'lame -r -s 44.1 -q 2 -b 128 -m j - "{path}"'
        pcm = bytearray(tone(SECONDS, continuous))
        frame = 2 * CHANNELS
        for at, length in silent:
            pcm[int(at * RATE) * frame:int((at + length) * RATE) * frame] = bytes(int(length * RATE) * frame)
        # The tone runs on across the hourly cut and starts afresh after STOP.
        continuous = continuous + SECONDS if ended == "hour" else 0
        subprocess.run(["lame", "-r", "-s", "44.1", "-q", "2", "-b", "128", "-m", "j", "--quiet", "-", path],
                       input=bytes(pcm), check=True, stderr=subprocess.DEVNULL)
        common = {"logger": logger, "file": f"{day_folder}/{name}", "encoder": "mp3", "command": command,
                  "rate": RATE, "channels": CHANNELS, "first_sample": local_iso(start)}
        lines.append({"event": "open", **common})
        with open(path, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        lines.append({"event": "close", **common, "frames": len(pcm) // (2 * CHANNELS), "lost_frames": 0,
                      "lost": [], "ended": ended, "sha256": digest,
                      **({"silent": silent} if silent else {})})
    with open(os.path.join(folder, day_folder, f"ledger-{day_folder}.jsonl"), "w") as f:
        for line in lines:
            f.write(json.dumps(line, separators=(",", ":")) + "\n")


if __name__ == "__main__":
    main()
