"""Extracts the training speech and noise from the installed Debian packages into training/data/.

    /usr/bin/python3 training/prepare_data.py [--jobs 4]

Every clip is decoded to mono 16-bit WAV at 48 kHz (the rate the trainer resamples from) under
    training/data/speech/<split>/<source>/<group>/<name>.wav
    training/data/noise/<split>/<source>/<name>.wav
and listed in training/data/manifest.tsv (kind, split, source, group, seconds, path relative to data/).
The split is by speaker or language for speech (VALIDATION_GROUPS) and by file for noise (a stable
hash puts about one file in seven into "val"). Clips that already exist are kept, so a second run
only adds what is missing.
"""

import argparse
import concurrent.futures
import hashlib
import os
import pathlib
import random
import re
import struct
import subprocess
import sys
import tempfile
import zipfile

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE / "data"
RATE = 48000

# Speech groups that training never sees: whole languages or whole speakers (voice packs).
VALIDATION_GROUPS = {
    ("tuxpaint", "el"), ("tuxpaint", "da"),
    ("fillets", "nl-m"), ("fillets", "nl-v"),
    ("klettres", "it"), ("klettres", "nl"),
    ("ktuberling", "de"), ("ktuberling", "sl"),
    ("hedgewars", "Pirate"), ("hedgewars", "Default_es"),
    ("warzone", "tutorial"),
}

# Wesnoth and SuperTuxKart sounds that are human voices (screams, words, grunts): not noise here.
VOICE_LIKE = re.compile(r"(human|dwarf|elf-|orc|goblin|ogre|troll|mermaid|mermen|naga|lich|ghoul|"
                        r"groan|wail|ugg|laugh|WilhelmScream|ugh\.|wee\.|sara_airport_pa|chat-|/death/)")

NOISE_FILE_SECONDS = 60.0  # longer files (music, ambience) are cut to one stretch of this length
NOISE_SOURCE_MINUTES = {   # cap per source, so that no package dominates the noise pool
    "0ad": 90, "supertuxkart": 45, "widelands": 45, "wesnoth": 30, "openttd": 20,
    "sonicpi": 25, "hydrogen": 25, "fluidsynth": 30,
}


def stable_fraction(text):
    return int(hashlib.sha1(text.encode()).hexdigest()[:8], 16) / 2 ** 32


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)


def decode(src, dst, start=None, seconds=None):
    """Any audio file to mono 16-bit 48 kHz WAV; returns the duration or 0 on failure. libsndfile
    decodes in-process (Ogg Vorbis/Opus, FLAC, WAV, MP3); ffmpeg is the fallback for anything else."""
    import soundfile
    from scipy import signal
    if dst.exists() and dst.stat().st_size > 44:
        return (dst.stat().st_size - 44) / 2 / RATE
    dst.parent.mkdir(parents=True, exist_ok=True)
    try:
        with soundfile.SoundFile(str(src)) as f:
            rate = f.samplerate
            if start is not None:
                f.seek(int(start * rate))
            frames = -1 if seconds is None else int(seconds * rate)
            x = f.read(frames, dtype="float32", always_2d=True)
    except Exception:  # a format libsndfile lacks: let ffmpeg convert it first
        tmp = dst.with_suffix(".ffmpeg.wav")
        cmd = ["ffmpeg", "-nostdin", "-v", "error", "-y"]
        if start is not None:
            cmd += ["-ss", f"{start:.3f}"]
        cmd += ["-i", str(src)]
        if seconds is not None:
            cmd += ["-t", f"{seconds:.3f}"]
        if run(cmd + ["-c:a", "pcm_f32le", str(tmp)]).returncode != 0:
            tmp.unlink(missing_ok=True)
            return 0.0
        x, rate = soundfile.read(str(tmp), dtype="float32", always_2d=True)
        tmp.unlink()
    x = x.mean(axis=1)
    if rate != RATE:
        g = np.gcd(int(rate), RATE)
        x = signal.resample_poly(x, RATE // g, int(rate) // g)
    if len(x) < RATE // 10:  # under 0.1 s: nothing to learn from
        return 0.0
    peak = float(np.max(np.abs(x))) if len(x) else 0.0
    if peak > 1.0:
        x = x / peak
    tmp = dst.with_suffix(".part.wav")
    soundfile.write(str(tmp), x, RATE, subtype="PCM_16")
    tmp.rename(dst)
    return len(x) / RATE


def probe_seconds(path):
    import soundfile
    try:
        info = soundfile.info(str(path))
        return info.frames / info.samplerate
    except Exception:
        r = run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", str(path)])
        try:
            return float(r.stdout.decode().strip())
        except ValueError:
            return 0.0


def decode_job(w):
    return decode(w[4], w[5], w[6], w[7])


# ---------------------------------------------------------------- speech sources

def speech_jobs():
    jobs = []  # (source, group, src, name)
    for p in sorted(pathlib.Path("/usr/share/tuxpaint/stamps").rglob("*_desc*.ogg")):
        m = re.search(r"_desc(?:_([A-Za-z@]+))?\.ogg$", p.name)
        if not m:
            continue
        lang = m.group(1) or "en"
        jobs.append(("tuxpaint", lang, p, p.parent.name + "-" + p.stem))
    for p in sorted(pathlib.Path("/usr/share/games/fillets-ng/sound").rglob("*.ogg")):
        lang = p.parent.name
        if lang not in ("cs", "nl"):
            continue
        parts = p.stem.split("-")
        speaker = parts[1] if len(parts) > 2 else "x"
        jobs.append(("fillets", f"{lang}-{speaker}", p, p.parent.parent.name + "-" + p.stem))
    for p in sorted(pathlib.Path("/usr/share/klettres").rglob("*.ogg")):
        lang = p.relative_to("/usr/share/klettres").parts[0]
        jobs.append(("klettres", lang, p, "-".join(p.relative_to("/usr/share/klettres").parts[1:])[:-4]))
    root = pathlib.Path("/usr/share/ktuberling/sounds")
    for p in sorted(root.rglob("*")):
        if p.suffix.lower() in (".ogg", ".opus", ".wav") and len(p.relative_to(root).parts) > 1:
            jobs.append(("ktuberling", p.relative_to(root).parts[0], p, p.stem))
    for p in sorted(pathlib.Path("/usr/share/games/hedgewars/Data/Sounds/voices").glob("*/*.ogg")):
        jobs.append(("hedgewars", p.parent.name, p, p.stem))
    return jobs


def warzone_jobs(tmpdir):
    """Warzone 2100's voice lines (briefings, tutorial, taunts, radio), packed in base.wz / mp.wz."""
    jobs = []
    for wz in ("base.wz", "mp.wz"):
        path = pathlib.Path("/usr/share/games/warzone2100") / wz
        if not path.exists():
            continue
        with zipfile.ZipFile(path) as z:
            for name in z.namelist():
                if not name.lower().endswith(".ogg"):
                    continue
                parts = name.split("/")
                if parts[0] == "audio" and len(parts) > 2 and parts[1] not in ("sfx", "radclick"):
                    group = parts[1]
                elif parts[0] == "sequenceaudio":
                    group = "sequence"
                else:
                    continue
                out = pathlib.Path(tmpdir) / "warzone" / wz / name
                if not out.exists():
                    out.parent.mkdir(parents=True, exist_ok=True)
                    out.write_bytes(z.read(name))
                jobs.append(("warzone", group, out, parts[-1][:-4]))
    return jobs


def queen_jobs(tmpdir):
    """Flight of the Amazon Queen: queen.1c starts with a table (12-byte name, bundle byte, big-endian
    offset and size) of its resources; the .SB entries are the speech, stored as MPEG layer III frames.
    The clips of one scene-speaker code are joined into one file (frames concatenate cleanly)."""
    path = pathlib.Path("/usr/share/scummvm/flight-of-the-amazon-queen/queen.1c")
    if not path.exists():
        return []
    data = path.read_bytes()
    entries, p = [], 15
    while True:
        name = data[p:p + 12].split(b"\0")[0]
        if not name or not all(32 < c < 127 for c in name):
            break
        offset, size = struct.unpack(">II", data[p + 13:p + 21])
        entries.append((name.decode(), offset, size))
        p += 21
    chunks = {}
    for name, offset, size in entries:
        if name.endswith(".SB") and data[offset:offset + 2] in (b"\xff\xe3", b"\xff\xf3", b"\xff\xfb"):
            chunks.setdefault(name[:2], []).append(data[offset:offset + size])
    jobs = []
    for room, parts in sorted(chunks.items()):
        out = pathlib.Path(tmpdir) / "queen" / f"room{room}.mp3"
        if not out.exists():
            out.parent.mkdir(parents=True, exist_ok=True)
            out.write_bytes(b"".join(parts))
        jobs.append(("queen", "cast", out, f"room{room}"))
    return jobs


# ---------------------------------------------------------------- noise sources

def noise_candidates(tmpdir):
    found = []  # (source, path)
    zpath = pathlib.Path("/usr/share/games/0ad/mods/public/public.zip")
    if zpath.exists():
        with zipfile.ZipFile(zpath) as z:
            for name in z.namelist():
                low = name.lower()
                if low.startswith("audio/") and low.endswith((".ogg", ".wav")) and "/voice" not in low:
                    out = pathlib.Path(tmpdir) / "0ad" / name
                    if not out.exists():
                        out.parent.mkdir(parents=True, exist_ok=True)
                        out.write_bytes(z.read(name))
                    found.append(("0ad", out))
    stk = pathlib.Path("/usr/share/games/supertuxkart/data")
    for sub in ("sfx", "music"):
        found += [("supertuxkart", p) for p in sorted((stk / sub).glob("*.ogg"))]
    wl = pathlib.Path("/usr/share/games/widelands")
    found += [("widelands", p) for p in sorted(wl.rglob("*")) if p.suffix in (".ogg", ".wav")]
    wn = pathlib.Path("/usr/share/games/wesnoth/1.16")
    found += [("wesnoth", p) for p in sorted(wn.rglob("*")) if p.suffix in (".ogg", ".wav")]
    found += [("sonicpi", p) for p in sorted(pathlib.Path("/usr/share/sonic-pi/samples").glob("*.flac"))]
    found += [("hydrogen", p) for p in sorted(pathlib.Path("/usr/share/hydrogen/data/drumkits").rglob("*"))
              if p.suffix.lower() in (".flac", ".wav")]
    found += [("openttd", p) for p in opensfx_wavs(tmpdir)]
    found += [("fluidsynth", p) for p in fluidsynth_renders(tmpdir)]
    return [(s, p) for s, p in found if not VOICE_LIKE.search(str(p))]


def opensfx_wavs(tmpdir):
    """OpenSFX's .cat is a table of (offset, size) pairs followed by named RIFF WAVE entries."""
    cats = list(pathlib.Path("/usr/share/games/openttd/baseset").rglob("*.cat"))
    out = []
    for cat in cats:
        data = cat.read_bytes()
        for i, m in enumerate(re.finditer(rb"RIFF(....)WAVE", data)):
            size = struct.unpack("<I", m.group(1))[0] + 8
            path = pathlib.Path(tmpdir) / "openttd" / f"{cat.stem}-{i:03d}.wav"
            if not path.exists():
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_bytes(data[m.start():m.start() + size])
            out.append(path)
    return out


def write_midi(path, rng):
    """A random General MIDI piece: 2-4 tracks of notes on random programs, 40 s at 120 bpm."""
    def var(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, (n & 0x7F) | 0x80)
            n >>= 7
        return bytes(out)

    tracks = []
    for ch in range(rng.randint(2, 4)):
        channel = 9 if ch == 3 else ch
        ev = bytearray()
        if channel != 9:
            ev += var(0) + bytes([0xC0 | channel, rng.randrange(0, 120)])
        t, pending = 0, 0
        while t < 40 * 960:
            dur = rng.choice([120, 240, 480, 960, 1920])
            note = rng.randint(35, 81) if channel == 9 else rng.randint(36, 90)
            vel = rng.randint(40, 120)
            ev += var(pending) + bytes([0x90 | channel, note, vel])
            ev += var(dur) + bytes([0x80 | channel, note, 0])
            rest = rng.choice([0, 0, 0, 120, 480])
            pending = rest
            t += dur + rest
        ev += var(0) + b"\xff\x2f\x00"
        tracks.append(b"MTrk" + struct.pack(">I", len(ev)) + bytes(ev))
    path.write_bytes(b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), 480) + b"".join(tracks))


def fluidsynth_renders(tmpdir, count=40):
    sf2 = pathlib.Path("/usr/share/sounds/sf2/FluidR3_GM.sf2")
    if not sf2.exists():
        return []
    rng = random.Random(20261214)
    outs = []
    for i in range(count):
        mid = pathlib.Path(tmpdir) / "fluidsynth" / f"piece{i:02d}.mid"
        wav = mid.with_suffix(".wav")
        mid.parent.mkdir(parents=True, exist_ok=True)
        write_midi(mid, rng)
        if not wav.exists():
            run(["fluidsynth", "-ni", "-g", "0.6", "-r", str(RATE), "-F", str(wav), str(sf2), str(mid)])
        if wav.exists():
            outs.append(wav)
    return outs


# ---------------------------------------------------------------- main

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jobs", type=int, default=4)
    args = ap.parse_args()
    raw = DATA / "raw"
    raw.mkdir(parents=True, exist_ok=True)

    work = []  # (kind, split, source, group, src, dst, start, seconds)
    for source, group, src, name in speech_jobs() + warzone_jobs(raw) + queen_jobs(raw):
        split = "val" if (source, group) in VALIDATION_GROUPS else "train"
        safe = re.sub(r"[^A-Za-z0-9_.@-]", "_", name)
        dst = DATA / "speech" / split / source / group / f"{safe}.wav"
        work.append(("speech", split, source, group, src, dst, None, None))

    by_source = {}
    for source, path in noise_candidates(raw):
        by_source.setdefault(source, []).append(path)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        lengths = {}
        for source, paths in by_source.items():
            for path, sec in zip(paths, pool.map(probe_seconds, paths)):
                lengths[path] = sec
    for source, paths in sorted(by_source.items()):
        paths = sorted(paths)
        rng = random.Random(source)  # per source, so that adding one package changes no other's pick
        rng.shuffle(paths)
        budget = NOISE_SOURCE_MINUTES.get(source, 30) * 60.0
        for path in paths:
            sec = lengths.get(path, 0.0)
            if sec < 0.2 or budget <= 0:
                continue
            take = min(sec, NOISE_FILE_SECONDS)
            start = rng.uniform(0, sec - take) if sec > take else None
            budget -= take
            key = str(path)
            split = "val" if stable_fraction(key) < 1 / 7 else "train"
            safe = re.sub(r"[^A-Za-z0-9_.@-]", "_", "-".join(path.parts[-3:]))[:-4]
            dst = DATA / "noise" / split / source / f"{safe}.wav"
            work.append(("noise", split, source, source, path, dst, start, take if start is not None or sec > take else None))

    print(f"{len(work)} clips to decode", flush=True)
    rows = []
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(decode_job, w): w for w in work}
        for i, fut in enumerate(concurrent.futures.as_completed(futures)):
            w = futures[fut]
            sec = fut.result()
            if sec > 0:
                rows.append((w[0], w[1], w[2], w[3], f"{sec:.3f}", str(w[5].relative_to(DATA))))
            if i % 2000 == 0:
                print(f"  {i}/{len(work)}", flush=True)
    rows.sort(key=lambda r: r[5])
    text = "kind\tsplit\tsource\tgroup\tseconds\tpath\n" + "".join("\t".join(r) + "\n" for r in rows)
    manifest = DATA / "manifest.tsv"
    if not manifest.exists() or manifest.read_text() != text:  # unchanged: the trainer's cache stays valid
        manifest.write_text(text)
    summary = {}
    for r in rows:
        key = (r[0], r[1], r[2])
        summary[key] = summary.get(key, 0.0) + float(r[4])
    for key, sec in sorted(summary.items()):
        print(f"{key[0]:7s} {key[1]:5s} {key[2]:13s} {sec / 60:7.1f} min")


if __name__ == "__main__":
    main()
