#!/usr/bin/env bash
# The peer benchmark: tarnwick-cli beside the tools a user would pick instead, as whole processes.
# Usage: bench/peers.sh [RUNS]   (RUNS paired runs per job, 5 by default)
# Builds tarnwick-cli (Release) in build-peers, makes its pictures once in $TMPDIR/tarnwick-peers
# (seeded: the same files every time), then times each job: the commands of a job run in turn, RUNS
# times, and it prints each command's median wall time and peak memory and, for each peer, the
# median of the pair-by-pair ratios peer / tarnwick (above 1: tarnwick is faster), and tarnwick-cli's
# peak memory against the pixel bytes of the pictures it reads. Peers that are
# not installed (ImageMagick's convert, Pillow, xxd, djpeg) are skipped with a note. Not a test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
build="$root/build-peers"
work="${TMPDIR:-/tmp}/tarnwick-peers"

"$root/scripts/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_APP=OFF -DTARNWICK_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target tarnwick-cli make_pictures -j "$(nproc)" >/dev/null
cli="$build/cli/tarnwick-cli"

mkdir -p "$work"
if [ ! -f "$work/done" ]; then
  echo "Making the pictures in $work ..."
  "$build/bench/peers/make_pictures" "$work"
  "$cli" convert --mono --bmp "$work/mono.bmp" "$work/photo.bmp"
  "$cli" convert --16 --bmp "$work/sixteen.bmp" "$work/photo.bmp"
  touch "$work/done"
fi

exec python3 - "$cli" "$work" "$runs" <<'PYTHON'
import os, shutil, statistics, subprocess, sys, time

cli, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
out = os.path.join(work, "out")
os.makedirs(out, exist_ok=True)
have_magick = shutil.which("convert") is not None
have_xxd = shutil.which("xxd") is not None
have_djpeg = shutil.which("djpeg") is not None
# Pillow may be installed for the system's Python only.
pythons = [sys.executable] + [p for p in ("/usr/bin/python3",) if os.path.exists(p)]
pillow_python = next((p for p in pythons if subprocess.run([p, "-c", "import PIL"], capture_output=True).returncode == 0), None)
have_pillow = pillow_python is not None

def p(name):
    return os.path.join(work, name)

def o(name):
    return os.path.join(out, name)

def pillow(code):
    return [pillow_python, "-c", "from PIL import Image\n" + code]

def shell(text):
    return ["sh", "-c", text]

def size_of(path):
    return os.path.getsize(path) if os.path.exists(path) else 0

def reference(infile, outsize):
    # Reading the input and writing as many bytes as the output: the floor for a one-pass job.
    return shell(f"cat '{infile}' > /dev/null && dd if=/dev/zero of='{o('reference')}' bs=1M count={outsize} iflag=count_bytes status=none")

def empty_out():
    # Every run writes new files: replacing a file costs a flush to disk that a first write does not.
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)

def run(command):
    empty_out()
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    error = child.stderr.read().decode(errors="replace").strip()
    child.stderr.close()
    child.returncode = os.waitstatus_to_exitcode(status)
    return elapsed, child.returncode, error

# A child's ru_maxrss counts the memory of the process it was started from (Python's, tens of MiB),
# so the peak comes from one more run under GNU time, which starts it from a small process.
gnu_time = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None

def peak_memory(command):
    empty_out()
    report = os.path.join(work, "peak.txt")
    if gnu_time is None:
        return None
    subprocess.run([gnu_time, "-f", "%M", "-o", report] + command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as f:
        return int(f.read().split()[-1]) / 1024.0

def pixel_bytes(path):
    # The rows of an uncompressed BMP as read: biWidth, biHeight and biBitCount, rows padded to 4 bytes.
    with open(path, "rb") as f:
        head = f.read(30)
    width, height = int.from_bytes(head[18:22], "little", signed=True), int.from_bytes(head[22:26], "little", signed=True)
    bits = int.from_bytes(head[28:30], "little")
    return (width * bits + 31) // 32 * 4 * abs(height)

def job(title, tarnwick, peers, pictures=()):
    print(f"\n== {title}")
    commands = [("tarnwick-cli", tarnwick)] + [(n, c) for n, c in peers if c is not None]
    for name, command in peers:
        if command is None:
            print(f"   {name}: not installed, skipped")
    times = {name: [] for name, _ in commands}
    failed = set()
    for _ in range(runs):
        for name, command in commands:
            if name in failed:
                continue
            elapsed, code, error = run(command)
            if code != 0:
                failed.add(name)
                print(f"   {name}: failed ({code}): {error.splitlines()[-1] if error else ''}")
                continue
            times[name].append(elapsed)
    memory = {name: peak_memory(command) for name, command in commands if name not in failed}
    base = times["tarnwick-cli"]
    for name, _ in commands:
        if name in failed or not times[name]:
            continue
        line = f"   {name:<28} median {statistics.median(times[name]):8.3f} s"
        if memory[name] is not None:
            line += f"   peak {memory[name]:8.1f} MiB"
            if name == "tarnwick-cli" and pictures:
                line += f" = {memory[name] * 1048576 / sum(pixel_bytes(p) for p in pictures):.2f} x the pixel bytes"
        if name != "tarnwick-cli" and len(base) == len(times[name]):
            ratio = statistics.median(t / b for t, b in zip(times[name], base))
            line += f"   peer / tarnwick {ratio:5.2f}"
        print(line)

magick = have_magick
print(f"{runs} paired runs per job; pictures in {work}")

job("16 colours -> BMP, 4000 x 3000 photo",
    [cli, "convert", "--16", "--force", "--bmp", o("t16.bmp"), p("photo.bmp")],
    [("ImageMagick -colors 16", ["convert", p("photo.bmp"), "-dither", "None", "-colors", "16", "-type", "Palette", "BMP3:" + o("m16.bmp")] if magick else None),
     ("Pillow quantize fast octree", pillow(f"Image.open('{p('photo.bmp')}').quantize(16, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE).save('{o('p16.bmp')}')") if have_pillow else None)],
    pictures=[p("photo.bmp")])

job("16 colours -> BMP + hex data file, 8000 x 6000 photo",
    [cli, "convert", "--16", "--force", "--bmp", o("t16big.bmp"), "--hex", o("t16big.txt"), p("photo-8000.bmp")],
    [("ImageMagick -colors 16", ["convert", p("photo-8000.bmp"), "-dither", "None", "-colors", "16", "-type", "Palette", "BMP3:" + o("m16big.bmp")] if magick else None)],
    pictures=[p("photo-8000.bmp")])

job("threshold -> 1-bit BMP, 4000 x 3000 photo",
    [cli, "convert", "--mono", "--force", "--bmp", o("tmono.bmp"), p("photo.bmp")],
    [("read + write (reference)", reference(p("photo.bmp"), size_of(p("mono.bmp")))),
     ("ImageMagick -threshold", ["convert", p("photo.bmp"), "-threshold", "50%", "-type", "Bilevel", o("mmono.bmp")] if magick else None),
     ("Pillow convert('1')", pillow(f"Image.open('{p('photo.bmp')}').convert('L').point(lambda v: 255 if v >= 128 else 0).convert('1', dither=Image.Dither.NONE).save('{o('pmono.bmp')}')") if have_pillow else None)],
    pictures=[p("photo.bmp")])

subprocess.run([cli, "hex", "--force", "-o", o("thex.txt"), p("photo.bmp")], capture_output=True)
hex_size = size_of(o("thex.txt"))
job("24 bpp hex data file, 4000 x 3000 photo",
    [cli, "hex", "--force", "-o", o("thex.txt"), p("photo.bmp")],
    [("read + write (reference)", reference(p("photo.bmp"), hex_size)),
     ("xxd -i", shell(f"xxd -i '{p('photo.bmp')}' > '{o('xxd.h')}'") if have_xxd else None)],
    pictures=[p("photo.bmp")])

job("hex data files of the 1-bit and 4-bit pictures",
    [cli, "hex", "--force", "--out-dir", o("small"), p("mono.bmp"), p("sixteen.bmp")],
    [("xxd -i", shell(f"xxd -i '{p('mono.bmp')}' > '{o('mono.h')}' && xxd -i '{p('sixteen.bmp')}' > '{o('sixteen.h')}'") if have_xxd else None)],
    pictures=[p("mono.bmp"), p("sixteen.bmp")])

job("PNG decoding, 4000 x 3000 (tarnwick-cli info reads every pixel)",
    [cli, "info", p("photo.png")],
    [("ImageMagick to null:", ["convert", p("photo.png"), "null:"] if magick else None),
     ("Pillow load()", pillow(f"Image.open('{p('photo.png')}').load()") if have_pillow else None)],
    pictures=[p("photo.bmp")])

job("JPEG decoding, 4000 x 3000",
    [cli, "info", p("photo.jpg")],
    [("ImageMagick to null:", ["convert", p("photo.jpg"), "null:"] if magick else None),
     ("Pillow load()", pillow(f"Image.open('{p('photo.jpg')}').load()") if have_pillow else None),
     ("djpeg to /dev/null", shell(f"djpeg -bmp '{p('photo.jpg')}' > /dev/null") if have_djpeg else None)],
    pictures=[p("photo.bmp")])

job("resizing 4000 x 3000 to 128 x 64 (area average)",
    [cli, "hex", "--force", "--resize", "128x64", "--fit", "stretch", "-o", o("tsmall.txt"), p("photo.bmp")],
    [("ImageMagick -resize 128x64!", ["convert", p("photo.bmp"), "-filter", "Box", "-resize", "128x64!", o("msmall.bmp")] if magick else None),
     ("Pillow resize BOX", pillow(f"Image.open('{p('photo.bmp')}').resize((128, 64), Image.Resampling.BOX).save('{o('psmall.bmp')}')") if have_pillow else None)],
    pictures=[p("photo.bmp")])

job("Floyd-Steinberg to 1 bit, 4000 x 3000 photo",
    [cli, "convert", "--mono", "--dither", "floyd-steinberg", "--force", "--bmp", o("tfs.bmp"), p("photo.bmp")],
    [("ImageMagick -monochrome", ["convert", p("photo.bmp"), "-dither", "FloydSteinberg", "-monochrome", o("mfs.bmp")] if magick else None),
     ("Pillow convert('1')", pillow(f"Image.open('{p('photo.bmp')}').convert('1').save('{o('pfs.bmp')}')") if have_pillow else None)],
    pictures=[p("photo.bmp")])

batch = sorted(os.path.join(work, "batch", f) for f in os.listdir(os.path.join(work, "batch")))
job("batch: 100 pictures of 640 x 480 to hex data files",
    [cli, "hex", "--force", "--out-dir", o("batch")] + batch,
    [("xxd -i, one shell", shell("for f in " + " ".join(f"'{b}'" for b in batch) + f"; do xxd -i \"$f\" > '{out}/batch-xxd.h'; done") if have_xxd else None)],
    pictures=batch)
PYTHON
