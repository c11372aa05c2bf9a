#!/usr/bin/python3
"""Runs the replay harness twice, natively and on WebAssembly, and compares the two runs.

Called in the place of the native harness (tests/support/replay_runner.h does so while
KW_REPLAY_TWIN names this file) as  replay_twin.py NATIVE-KWREPLAY ARGS...
The native run is the one the calling test sees: its output and exit status pass through.
The WebAssembly harness (KW_WEB_HARNESS, run by node) plays the same script in a copy of the
game folder taken before the native run; then the exit status, the output, and every file
either run left in its folder (dumps, screens, saved quests and their backups, screenshots)
must be equal byte for byte. The sound a run played (--audio) is brought to the file's rate
by each build's own converter (libsamplerate natively, one of ours on WebAssembly), so of such
a file only the header and the length must be equal. One line per run goes to
KW_REPLAY_TWIN_LOG.
"""
import json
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


def same(a, b, sound):
    """Whether two files the runs left are equal (a sound file: in its header and length)."""
    if sound and a is not None and b is not None:
        return len(a) == len(b) and a[:44] == b[:44]
    return a == b


def main():
    native, args = sys.argv[1], sys.argv[2:]
    harness = os.environ['KW_WEB_HARNESS']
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
        second = subprocess.run(['node', '--no-experimental-fetch', harness] + twin_args,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

        differences = []
        if first.returncode != second.returncode:
            differences.append('exit status %d natively, %d on WebAssembly' %
                               (first.returncode, second.returncode))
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
                if name not in b_files:
                    differences.append(name + ' only natively')
                elif name not in a_files:
                    differences.append(name + ' only on WebAssembly')
                elif not same(a_files[name],
                              b_files[name].replace(twin_folder.encode(), folder.encode()),
                              os.path.join(folder, name) in sounds):
                    differences.append(name + ' differs')
        for path, other in outside:
            a = open(path, 'rb').read() if os.path.exists(path) else None
            b = open(other, 'rb').read() if os.path.exists(other) else None
            if not same(a, b, path in sounds):
                differences.append(os.path.basename(path) + ' differs')
        if log:
            with open(log, 'a') as f:
                f.write(json.dumps({'test': test, 'args': args, 'differences': differences}) + '\n')
        return first.returncode
    finally:
        shutil.rmtree(twin, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
