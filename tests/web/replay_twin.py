#!/usr/bin/python3
"""Runs the replay harness twice, natively and as its twin (on WebAssembly, or built for
Windows and run under Wine), and compares the two runs.

Called in the place of the native harness (tests/support/replay_runner.h does so while
KW_REPLAY_TWIN names this file) as  replay_twin.py NATIVE-KWREPLAY ARGS...
The native run is the one the calling test sees: its output and exit status pass through.
The twin harness (KW_TWIN_HARNESS: kwreplay.js, run by node, or kwreplay.exe, run by wine)
plays the same script in a copy of the game folder taken before the native run; then the exit
status, the output, and every file either run left in its folder (dumps, screens, saved quests
and their backups, screenshots) must be equal byte for byte. The sound a run played (--audio)
is brought to the file's rate by each build's own converter (libsamplerate natively, one of
ours on WebAssembly and Windows), so of such a file the header and the length must be equal,
and the two signals must agree to within TWIN_SOUND_DB below the signal. One line per run goes
to KW_REPLAY_TWIN_LOG.
"""
import array
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

OUTPUT_OPTIONS = ('--dump', '--screen', '--audio')


def files_under(root):
    """Every regular file below root (symbolic links, such as the game's pictures, left out)."""
    found = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(folder, d))]
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, 'rb') as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


# How far below the signal the difference of the two converters' sound must lie, in dB: the
# two filters differ near the top of the band (about 30 dB down for the campaign's sound),
# while another sound, or the same shifted by a few samples, lies near 0 dB.
TWIN_SOUND_DB = 20.0


def sound_distance(a, b):
    """The difference of two 16-bit WAV files' samples below their signal, in dB (inf when
    equal)."""
    x, y = array.array('h'), array.array('h')
    x.frombytes(a[44:44 + (len(a) - 44) // 2 * 2])
    y.frombytes(b[44:44 + (len(b) - 44) // 2 * 2])
    signal = sum(v * v for v in x)
    noise = sum((p - q) * (p - q) for p, q in zip(x, y))
    if noise == 0:
        return math.inf
    return 10 * math.log10(max(signal, 1) / noise)


def same(a, b, sound, distances):
    """Whether two files the runs left are equal (a sound file: in its header and length, and
    within TWIN_SOUND_DB, its distance added to distances)."""
    if sound and a is not None and b is not None:
        if len(a) != len(b) or a[:44] != b[:44]:
            return False
        distances.append(sound_distance(a, b))
        return distances[-1] >= TWIN_SOUND_DB
    return a == b


def main():
    native, args = sys.argv[1], sys.argv[2:]
    harness = os.environ['KW_TWIN_HARNESS']
    windows = harness.endswith('.exe')
    where = 'under Wine' if windows else 'on WebAssembly'
    runner = ['wine', harness] if windows else ['node', '--no-experimental-fetch', harness]
    log = os.environ.get('KW_REPLAY_TWIN_LOG')
    test = os.environ.get('KW_TWIN_TEST', '')

    # The game folder of the run, and the arguments that name files.
    folder = None
    options = args[:args.index('--')] if '--' in args else args
    for i, a in enumerate(options[:-1]):
        if a == '--dir':
            folder = os.path.abspath(options[i + 1])
    twin = tempfile.mkdtemp(prefix='kw_twin_')
    try:
        twin_folder = os.path.join(twin, 'dir')
        if folder and os.path.isdir(folder):
            shutil.copytree(folder, twin_folder, symlinks=True)
        elif folder:
            twin_folder = folder  # a folder that is not there: both runs see none

        def moved(text):
            return text.replace(folder, twin_folder) if folder and twin_folder != folder else text

        twin_args = []
        renamed = []  # (twin path, native path) of a script from outside the folder
        outside = []  # (native path, twin path) of files written outside the game folder
        sounds = set()  # the sound files the runs write (native paths)
        i = 0
        while i < len(args):
            a = args[i]
            if a in OUTPUT_OPTIONS and i + 1 < len(args) and '--' not in args[:i]:
                path = os.path.abspath(args[i + 1])
                if a == '--audio':
                    sounds.add(path)
                if folder and (path + '/').startswith(folder + '/'):
                    twin_args += [a, moved(path)]
                else:
                    other = os.path.join(twin, 'out%d' % len(outside))
                    outside.append((path, other))
                    twin_args += [a, other]
                i += 2
                continue
            if a == '--script' and i + 1 < len(args) and '--' not in args[:i]:
                script = os.path.abspath(args[i + 1])
                # The script with the files it names moved into the copy of the folder, in the
                # copy's place of the script (or beside it, for a script from elsewhere).
                if folder and (script + '/').startswith(folder + '/') and twin_folder != folder:
                    copy = moved(script)
                else:
                    copy = os.path.join(twin, 'script.txt')
                    renamed.append((copy, script))
                try:
                    with open(script, 'rb') as f:
                        text = f.read()
                    with open(copy, 'wb') as f:
                        f.write(moved(text.decode('latin-1')).encode('latin-1'))
                    twin_args += [a, copy]
                except OSError:
                    twin_args += [a, script]
                i += 2
                continue
            twin_args.append(moved(a) if a.startswith('/') else a)
            i += 1

        first = subprocess.run([native] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        sys.stdout.buffer.write(first.stdout)
        sys.stdout.flush()
        second = subprocess.run(runner + twin_args, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)

        differences = []
        compared = {'screens': 0, 'dumps': 0, 'sounds': 0, 'other': 0}
        distances = []

        def count(name):
            kind = {'.bmp': 'screens', '.json': 'dumps', '.wav': 'sounds'}
            compared[kind.get(os.path.splitext(name)[1].lower(), 'other')] += 1
        if first.returncode != second.returncode:
            differences.append('exit status %d natively, %d %s' %
                               (first.returncode, second.returncode, where))
        second_output = second.stdout
        for copy, script in renamed:
            second_output = second_output.replace(copy.encode(), script.encode())
        if folder and twin_folder != folder:
            second_output = second_output.replace(twin_folder.encode(), folder.encode())
        if first.stdout != second_output:
            differences.append('the output differs')
        if folder and twin_folder != folder:
            a_files, b_files = files_under(folder), files_under(twin_folder)
            for name in sorted(set(a_files) | set(b_files)):
                count(name)
                if name not in b_files:
                    differences.append(name + ' only natively')
                elif name not in a_files:
                    differences.append(name + ' only ' + where)
                elif not same(a_files[name],
                              b_files[name].replace(twin_folder.encode(), folder.encode()),
                              os.path.join(folder, name) in sounds, distances):
                    differences.append(name + ' differs')
        for path, other in outside:
            count(path)
            a = open(path, 'rb').read() if os.path.exists(path) else None
            b = open(other, 'rb').read() if os.path.exists(other) else None
            if not same(a, b, path in sounds, distances):
                differences.append(os.path.basename(path) + ' differs')
        if log:
            with open(log, 'a') as f:
                f.write(json.dumps({'test': test, 'args': args, 'differences': differences,
                                    'compared': compared,
                                    'sound_db': min(distances, default=None)}) + '\n')
        return first.returncode
    finally:
        shutil.rmtree(twin, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
