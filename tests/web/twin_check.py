#!/usr/bin/python3
"""The replay harness on WebAssembly plays every whole-game script of the test suite as the
native harness does: runs the tests that play scripts through the harness, each script run by
both (replay_twin.py), and fails on any difference of dump, screen, files, output or exit
status.

usage: twin_check.py KW_TESTS WEB_HARNESS_JS [SHARDS]
Exit status 77 (skipped) when the WebAssembly harness or node is missing.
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
    if not os.path.exists(harness):
        print('skipped: no WebAssembly harness at %s (./kw web --no-serve builds it)' % harness)
        return 77
    if not shutil.which('node'):
        print('skipped: no node to run the WebAssembly harness')
        return 77
    twin = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'replay_twin.py')
    scratch = tempfile.mkdtemp(prefix='kw_twin_check_')
    try:
        gtest_filter = ':'.join('*%s.*' % s for s in SUITES)
        runs = []
        for shard in range(shards):
            env = dict(os.environ, KW_REPLAY_TWIN=twin, KW_WEB_HARNESS=os.path.abspath(harness),
                       KW_REPLAY_TWIN_LOG=os.path.join(scratch, 'twin%d.log' % shard),
                       GTEST_TOTAL_SHARDS=str(shards), GTEST_SHARD_INDEX=str(shard))
            runs.append(subprocess.Popen([tests, '--gtest_filter=' + gtest_filter, '--gtest_brief=1'],
                                         env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT))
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
        print('%d scripts from %d tests played natively and on WebAssembly: %d equal byte for '
              'byte, %d different' % (len(records), tests_seen, len(records) - len(different),
                                      len(different)))
        if not records:
            print('no script was played: the check saw nothing')
            return 1
        return 1 if failed or different else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
