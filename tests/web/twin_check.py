#!/usr/bin/python3
"""The replay harness on WebAssembly, or built for Windows under Wine, plays every whole-game
script of the test suite as the native harness does: runs the tests that play scripts through
the harness, each script run by both (replay_twin.py), and fails on any difference of dump,
screen, files, output or exit status.

usage: twin_check.py KW_TESTS kwreplay.js|kwreplay.exe [SHARDS]
Exit status 77 (skipped) when the twin harness or what runs it (node, wine) is missing. Under
Wine, WINEPREFIX (default: the folder "wine" beside kwreplay.exe) holds Wine's own
files, and one Wine server serves the whole check.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

# The suites whose tests play scripts through the harness.
SUITES = ['ReplayTest', 'ShellTest', 'EditorTest', 'SaveKillTest', 'GraphicsStartUpTest',
          'SoundReplayTest', 'QuestReplayTest', 'MonkeyTest', 'CampaignTest']


def main():
    tests, harness = sys.argv[1], sys.argv[2]
    shards = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    windows = harness.endswith('.exe')
    if not os.path.exists(harness):
        if windows:
            print('skipped: no Windows harness at %s (./kw windows builds it)' % harness)
        else:
            print('skipped: no WebAssembly harness at %s (./kw web --no-serve builds it)' % harness)
        return 77
    if not shutil.which('wine' if windows else 'node'):
        print('skipped: no %s to run the %s harness' %
              (('wine', 'Windows') if windows else ('node', 'WebAssembly')))
        return 77
    env = dict(os.environ)
    if windows:
        env.setdefault('WINEPREFIX', os.path.join(os.path.dirname(os.path.abspath(harness)),
                                                  'wine'))
        env['WINEDEBUG'] = '-all'
        # One server for every run, started before them and stopped after, and Wine's own
        # services started by a run of their own: a service would otherwise inherit the first
        # run's output and hold it open.
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
        subprocess.run(['wineserver', '-p'], env=env, **quiet)
        subprocess.run(['wine', 'cmd', '/c', 'exit'], env=env, **quiet)
    twin = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'replay_twin.py')
    scratch = tempfile.mkdtemp(prefix='kw_twin_check_')
    try:
        gtest_filter = ':'.join('*%s.*' % s for s in SUITES)
        runs = []
        for shard in range(shards):
            shard_env = dict(env, KW_REPLAY_TWIN=twin, KW_TWIN_HARNESS=os.path.abspath(harness),
                             KW_REPLAY_TWIN_LOG=os.path.join(scratch, 'twin%d.log' % shard),
                             GTEST_TOTAL_SHARDS=str(shards), GTEST_SHARD_INDEX=str(shard))
            runs.append(subprocess.Popen([tests, '--gtest_filter=' + gtest_filter, '--gtest_brief=1'],
                                         env=shard_env, stdout=subprocess.PIPE,
                                         stderr=subprocess.STDOUT))
        failed = False
        for shard, run in enumerate(runs):
            output = run.communicate()[0].decode('utf-8', 'replace')
            if run.returncode != 0:
                failed = True
                print('the tests failed under the twin harness (shard %d):' % shard)
                print(output[-6000:])
        records = []
        for shard in range(shards):
            path = os.path.join(scratch, 'twin%d.log' % shard)
            if os.path.exists(path):
                with open(path) as f:
                    records += [json.loads(line) for line in f if line.strip()]
        different = [r for r in records if r['differences']]
        for r in different:
            print('DIFFERENT in %s: %s\n  kwreplay %s' % (r['test'], '; '.join(r['differences']),
                                                         ' '.join(r['args'])))
        tests_seen = len(set(r['test'] for r in records))
        if os.environ.get('KW_TWIN_LIST'):
            for name in sorted(set(r['test'] for r in records)):
                print('  ' + name)
        where = 'under Wine' if windows else 'on WebAssembly'
        print('%d scripts from %d tests played natively and %s: %d equal byte for '
              'byte, %d different' % (len(records), tests_seen, where,
                                      len(records) - len(different), len(different)))
        totals = {}
        for r in records:
            for kind, n in r.get('compared', {}).items():
                totals[kind] = totals.get(kind, 0) + n
        print('files compared: %d dumps, %d screens, %d sounds, %d others' %
              tuple(totals.get(k, 0) for k in ('dumps', 'screens', 'sounds', 'other')))
        sound_db = [r['sound_db'] for r in records if r.get('sound_db') is not None]
        if sound_db:
            print('the two converters\' sound: at least %.1f dB apart from its signal' %
                  min(sound_db))
        if not records:
            print('no script was played: the check saw nothing')
            return 1
        return 1 if failed or different else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        if windows:
            subprocess.run(['wineserver', '-k'], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == '__main__':
    sys.exit(main())
