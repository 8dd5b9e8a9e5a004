"""Extracts the training speech and noise from the installed Debian packages into training/data/.

    /usr/bin/python3 training/prepare_data.py [--jobs 4]

Every clip is decoded to mono 16-bit WAV at 48 kHz (the rate the trainer resamples from) under
    training/data/speech/<split>/<source>/<group>/<name>.wav
    training/data/noise/<split>/<source>/<name>.wav
and listed in training/data/manifest.tsv (kind, split, source, group, seconds, path relative to data/).
Splits (train / val / test) hold out whole packages, or whole languages of one package: SPEECH_SPLIT
and NOISE_SPLIT below. A part of the training speech is also stored once more after a lossy codec
(MP3 or Opus at a low bit rate, through ffmpeg), as group "<group>+<codec>". Clips that already exist
are kept, so a second run only adds what is missing.
"""

import argparse
import collections
import concurrent.futures
import hashlib
import pathlib
import random
import re
import struct
import subprocess
import tempfile
import zipfile

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE / "data"
RATE = 48000

# Held-out speech, by whole package or whole language: "val" chooses the checkpoint and stops training,
# "test" is the final report. Everything else is training speech.
SPEECH_SPLIT = {
    "drascula-es": "val", "drascula-it": "test", "warzone": "test",
    ("fillets", "nl"): "val", ("tuxpaint", "el"): "val", ("tuxpaint", "da"): "test",
}

# Held-out noise, by whole package. Between them they hold machinery, wind, water, fire, insects and
# music; babble and hum are generated from each split's own material.
NOISE_SPLIT = {"redeclipse": "val", "nexuiz": "test", "freedroidrpg": "test", "minetest": "test"}

# Speech stored as 8-bit samples at 11 kHz (or a low-rate MP3): band-limited, with a hiss of its own.
NARROW_SOURCES = ("sky", "drascula-en", "drascula-es", "drascula-it", "queen")


def speech_split(source, group):
    for key in (source, (source, group), (source, group.split("-")[0])):
        if key in SPEECH_SPLIT:
            return SPEECH_SPLIT[key]
    return "train"


# Wesnoth and SuperTuxKart sounds that are human voices (screams, words, grunts): not noise here.
VOICE_LIKE = re.compile(r"(human|dwarf|elf-|orc|goblin|ogre|troll|mermaid|mermen|naga|lich|ghoul|"
                        r"groan|wail|ugg|laugh|WilhelmScream|ugh\.|wee\.|sara_airport_pa|chat-|/death/|"
                        r"voice|announcer|/player/|/speech/|audio-channel-|tux_ingame_comments|"
                        r"goodidea|letsgo|ohno|yipee)")

NOISE_FILE_SECONDS = 60.0  # longer files (music, ambience) are cut to one stretch of this length
NOISE_SOURCE_MINUTES = {   # cap per source, so that no package dominates the noise pool
    "0ad": 90, "supertuxkart": 45, "widelands": 45, "wesnoth": 30, "openttd": 20,
    "sonicpi": 25, "hydrogen": 25, "fluidsynth": 30, "supertux": 25, "xmoto": 10, "pingus": 2,
    "lmms": 15, "freedesktop": 3, "redeclipse": 40, "nexuiz": 20, "freedroidrpg": 25, "minetest": 15,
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


# one clip to decode: where it goes in the manifest, where it comes from, and which stretch of it
Job = collections.namedtuple("Job", "kind split source group src dst start seconds")


def decode_job(job):
    return decode(job.src, job.dst, job.start, job.seconds)


# Lossy copies: share of the (full-band) training speech, and the codecs with their bit rates.
CODEC_SHARE = 0.15
CODECS = (("mp3", "libmp3lame", "mp3", (16, 24, 32)), ("opus", "libopus", "ogg", (8, 12, 16, 24)))


def codec_of(job):
    """(encoder, container, kbit/s) for a clip, fixed by its path."""
    _, encoder, container, rates = CODECS[int(stable_fraction(str(job.src) + "c") * len(CODECS))]
    return encoder, container, rates[int(stable_fraction(str(job.src) + "r") * len(rates))]


CODEC_GAP = RATE // 2  # silence between the clips of one codec pass


def codec_batch(jobs):
    """Clips of one codec and bit rate through it and back: joined with half a second of silence into
    one file (one ffmpeg start per pass, not per clip), decoded, and cut at the same places (both
    decoders drop the encoder's delay). Returns each clip's seconds, 0 where it failed."""
    import soundfile
    todo = [j for j in jobs if not j.dst.exists()]
    if todo:
        clips = [soundfile.read(str(j.src), dtype="float32")[0] for j in todo]
        gap = np.zeros(CODEC_GAP, np.float32)
        joined = np.concatenate([x for c in clips for x in (gap, c)] + [gap])
        encoder, container, rate = codec_of(todo[0])
        with tempfile.TemporaryDirectory() as tmp:
            plain, coded, back = (pathlib.Path(tmp) / n for n in ("in.wav", f"x.{container}", "out.wav"))
            soundfile.write(str(plain), joined, RATE, subtype="PCM_16")
            ok = run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", str(plain), "-c:a", encoder,
                      "-b:a", f"{rate}k", str(coded)]).returncode == 0 and \
                run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", str(coded), "-ac", "1", "-ar", str(RATE),
                     "-c:a", "pcm_s16le", str(back)]).returncode == 0
            if not ok:
                return [0.0] * len(jobs)
            decoded = soundfile.read(str(back), dtype="float32")[0]
        pos = 0
        for j, c in zip(todo, clips):
            pos += CODEC_GAP
            piece = decoded[pos:pos + len(c)]
            pos += len(c)
            if len(piece) == len(c):
                j.dst.parent.mkdir(parents=True, exist_ok=True)
                soundfile.write(str(j.dst.with_suffix(".part.wav")), np.clip(piece, -1, 1), RATE, subtype="PCM_16")
                j.dst.with_suffix(".part.wav").rename(j.dst)
    return [decode(j.dst, j.dst) if j.dst.exists() else 0.0 for j in jobs]


def codec_copies(jobs, workers, per_pass=40):
    """Rows of the codec copies, made in passes of up to per_pass clips sharing a codec and rate."""
    by_codec = {}
    for j in jobs:
        by_codec.setdefault(codec_of(j), []).append(j)
    passes = [group[i:i + per_pass] for group in by_codec.values() for i in range(0, len(group), per_pass)]
    rows = []
    with concurrent.futures.ProcessPoolExecutor(workers) as pool:
        for batch, seconds in zip(passes, pool.map(codec_batch, passes)):
            rows += [Row(j.kind, j.split, j.source, j.group, f"{sec:.3f}", str(j.dst.relative_to(DATA)))
                     for j, sec in zip(batch, seconds) if sec > 0]
    return rows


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


def write_u8_wav(path, samples, rate=11025):
    """Unsigned 8-bit mono PCM as a WAV file (the WAV form of 8-bit is unsigned too)."""
    import wave
    path.parent.mkdir(parents=True, exist_ok=True)
    tmp = path.with_suffix(".part")
    with wave.open(str(tmp), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(rate)
        w.writeframes(samples)
    tmp.rename(path)


def festvox_jobs():
    root = pathlib.Path("/usr/share/festival/voices/russian/msu_ru_nsh_clunits/wav")
    return [("festvox-ru", "nsh", p, p.stem) for p in sorted(root.glob("*.wav"))]


def drascula_jobs(tmpdir):
    """Drascula's talkie lines: headerless unsigned 8-bit at 11025 Hz, one .ALS file per line, in
    one folder per language (the French and German packages hold empty entries)."""
    jobs = []
    for lang in ("en", "es", "it"):
        for p in sorted(pathlib.Path(f"/usr/share/scummvm/drascula/{lang}").glob("*.ALS")):
            data = p.read_bytes()
            if len(data) < 1100:
                continue
            out = pathlib.Path(tmpdir) / "drascula" / lang / f"{p.stem}.wav"
            if not out.exists():
                write_u8_wav(out, data)
            jobs.append((f"drascula-{lang}", "cast", out, p.stem))
    return jobs


def sky_jobs(tmpdir):
    """Beneath a Steel Sky's speech, files 50000-58999 of sky.dsk (59000 on are intro voice mixed with
    effects). sky.dnr: a count, then 8-byte entries (file number, 24-bit offset whose top bit means
    "in 16-byte units", 24 bits of flags with a 22-bit size). A file is a 22-byte header and then an
    RNC method 1 stream, or the 8-bit samples as they are."""
    import propack
    root = pathlib.Path("/usr/share/scummvm/beneath-a-steel-sky")
    if not (root / "sky.dnr").exists():
        return []
    dnr, dsk = (root / "sky.dnr").read_bytes(), (root / "sky.dsk").read_bytes()
    jobs = []
    for i in range(struct.unpack("<I", dnr[:4])[0]):
        entry = dnr[4 + 8 * i:12 + 8 * i]
        number = struct.unpack("<H", entry[:2])[0]
        if not 50000 <= number < 59000:
            continue
        offset = int.from_bytes(entry[2:5], "little")
        offset = (offset & 0x7FFFFF) << 4 if offset >> 23 else offset
        size = int.from_bytes(entry[5:8], "little") & 0x3FFFFF
        out = pathlib.Path(tmpdir) / "sky" / f"{number}.wav"
        if not out.exists():
            body = dsk[offset + 22:offset + size]
            try:
                samples = propack.unpack(body) if body[:4] == propack.SIGNATURE else body
            except ValueError as e:
                print(f"sky file {number}: {e}", flush=True)
                continue
            if len(samples) < 1100:
                continue
            write_u8_wav(out, samples)
        jobs.append(("sky", "cast", out, str(number)))
    return jobs


NEXUIZ_PK3 = pathlib.Path("/usr/share/games/nexuiz/data/data.pk3")


def zip_members(path, tmpdir, folder, wanted):
    """Entries of a zip whose names pass wanted(name), extracted once under tmpdir/folder."""
    if not path.exists():
        return []
    out = []
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if wanted(name):
                dst = pathlib.Path(tmpdir) / folder / name
                if not dst.exists():
                    dst.parent.mkdir(parents=True, exist_ok=True)
                    dst.write_bytes(z.read(name))
                out.append(dst)
    return out


def nexuiz_tutorial_jobs(tmpdir):
    """The instructor's monologue of Nexuiz's tutorial."""
    files = zip_members(NEXUIZ_PK3, tmpdir, "nexuiz",
                        lambda n: n.startswith("sound/tutorial/") and n.endswith(".ogg"))
    return [("nexuiz", "instructor", p, p.stem) for p in files]


def nexuiz_noise(tmpdir):
    """Nexuiz's ambience and machines (not its voices)."""
    files = zip_members(NEXUIZ_PK3, tmpdir, "nexuiz",
                        lambda n: n.startswith(("sound/ambient/", "sound/desertfactory/", "sound/misc/"))
                        and n.endswith((".ogg", ".wav")))
    return [("nexuiz", p) for p in files]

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
    plain = {  # source: (folder, suffixes)
        "supertux": ("/usr/share/games/supertux2", (".ogg", ".wav")),
        "xmoto": ("/usr/share/games/xmoto", (".ogg",)),
        "pingus": ("/usr/share/games/pingus/data/sounds", (".wav", ".ogg")),
        "lmms": ("/usr/share/lmms/samples", (".ogg", ".wav", ".flac")),
        "freedesktop": ("/usr/share/sounds/freedesktop/stereo", (".oga", ".ogg")),
        "freedroidrpg": ("/usr/share/freedroidrpg/data/sound", (".ogg", ".wav")),
        "redeclipse": ("/usr/share/games/redeclipse/data/sounds", (".ogg", ".wav")),
        "minetest": ("/usr/share/games/minetest/games/minetest_game", (".ogg", ".wav")),
    }
    for source, (folder, suffixes) in plain.items():
        found += [(source, p) for p in sorted(pathlib.Path(folder).rglob("*")) if p.suffix.lower() in suffixes]
    found += nexuiz_noise(tmpdir)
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

Row = collections.namedtuple("Row", "kind split source group seconds path")  # a manifest line


def run_jobs(function, jobs, workers):
    rows = []
    with concurrent.futures.ProcessPoolExecutor(workers) as pool:
        futures = {pool.submit(function, job): job for job in jobs}
        for i, fut in enumerate(concurrent.futures.as_completed(futures)):
            job = futures[fut]
            sec = fut.result()
            if sec > 0:
                rows.append(Row(job.kind, job.split, job.source, job.group, f"{sec:.3f}",
                                str(job.dst.relative_to(DATA))))
            if i % 2000 == 0:
                print(f"  {i}/{len(jobs)}", flush=True)
    return rows

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jobs", type=int, default=4)
    args = ap.parse_args()
    raw = DATA / "raw"
    raw.mkdir(parents=True, exist_ok=True)

    work = []
    speech = (speech_jobs() + warzone_jobs(raw) + queen_jobs(raw) + festvox_jobs() + drascula_jobs(raw)
              + sky_jobs(raw) + nexuiz_tutorial_jobs(raw))
    for source, group, src, name in speech:
        split = speech_split(source, group)
        safe = re.sub(r"[^A-Za-z0-9_.@-]", "_", name)
        dst = DATA / "speech" / split / source / group / f"{safe}.wav"
        work.append(Job("speech", split, source, group, src, dst, None, None))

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
            split = NOISE_SPLIT.get(source, "train")
            safe = re.sub(r"[^A-Za-z0-9_.@-]", "_", "-".join(path.parts[-3:]))[:-4]
            dst = DATA / "noise" / split / source / f"{safe}.wav"
            work.append(Job("noise", split, source, source, path, dst, start,
                            take if start is not None or sec > take else None))

    print(f"{len(work)} clips to decode", flush=True)
    rows = run_jobs(decode_job, work, args.jobs)
    # codec copies of decoded full-band training speech (the narrow 8-bit sources have no highs to lose)
    coded = [Job(r.kind, r.split, r.source, f"{r.group}+codec", DATA / r.path,
                 DATA / "speech" / r.split / r.source / f"{r.group}+codec" / pathlib.Path(r.path).name, None, None)
             for r in rows if r.kind == "speech" and r.split == "train" and r.source not in NARROW_SOURCES
             and float(r.seconds) >= 1.5 and stable_fraction(r.path + "codec") < CODEC_SHARE]
    print(f"{len(coded)} codec copies", flush=True)
    rows += codec_copies(coded, args.jobs)
    rows.sort(key=lambda r: r.path)
    text = "kind\tsplit\tsource\tgroup\tseconds\tpath\n" + "".join("\t".join(r) + "\n" for r in rows)
    manifest = DATA / "manifest.tsv"
    if not manifest.exists() or manifest.read_text() != text:  # unchanged: the trainer's cache stays valid
        manifest.write_text(text)
    summary = {}
    for r in rows:
        key = (r.kind, r.split, r.source)
        summary[key] = summary.get(key, 0.0) + float(r.seconds)
    for key, sec in sorted(summary.items()):
        print(f"{key[0]:7s} {key[1]:5s} {key[2]:13s} {sec / 60:7.1f} min")


if __name__ == "__main__":
    main()
