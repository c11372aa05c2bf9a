#!/usr/bin/python3
"""Run as bench/web_figures.py: it runs under /usr/bin/python3, Debian's, with numpy and selenium.

The web page's figures, measured in headless Chromium on this machine: the download, the
time from asking for the page to the main menu on the canvas, and what the page costs the
processor while the program waits (the main menu, a hero's turn), each set against its
target.

usage: bench/web_figures.py [WEB_DIR [NATIVE_KWREPLAY GAME_DIR]]
(defaults: build/web, build/release/tools/kwreplay, build/release/game; ./kw web --no-serve
builds the page)
"""
import os
import sys
import time

# Started as `python3 bench/web_figures.py` from a shell whose first python3 is another one
# (a virtual environment, say), without Debian's numpy: go on under Debian's own.
DEBIAN_PYTHON = '/usr/bin/python3'
try:
    import numpy  # noqa: F401  (the test's screens need it)
except ImportError:
    if os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON) and \
            os.path.exists(DEBIAN_PYTHON):
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)
    sys.exit('web_figures.py: numpy is missing: apt-get install python3-numpy')

if any(a in ('-h', '--help') for a in sys.argv[1:]):
    print(__doc__.strip())
    sys.exit(0)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ARGS = sys.argv[1:] or [os.path.join(ROOT, 'build/web')]
if len(ARGS) == 1:
    ARGS += [os.path.join(ROOT, 'build/release/tools/kwreplay'),
             os.path.join(ROOT, 'build/release/game')]
sys.argv = [sys.argv[0]] + ARGS
sys.path.insert(0, os.path.join(ROOT, 'tests', 'web'))
import browser_test as page  # noqa: E402  (the test's server, browser and screens)

LOADS = 5
IDLE_SECONDS = 10


def clock_ticks_of_tree(root):
    """User and system time, in clock ticks, of a process and all its descendants."""
    children = {}
    for pid in os.listdir('/proc'):
        if not pid.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % pid) as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append((int(pid), int(fields[11]) + int(fields[12])))
    total, todo = 0, [root]
    while todo:
        for pid, ticks in children.get(todo.pop(), []):
            total += ticks
            todo.append(pid)
    return total


def main_thread_seconds(driver):
    metrics = driver.execute_cdp_cmd('Performance.getMetrics', {})['metrics']
    return {m['name']: m['value'] for m in metrics}['TaskDuration']


def idle_share(driver, service_pid):
    """The share of one core the whole browser, and the page's main thread, spend over
    IDLE_SECONDS, the page left alone."""
    hertz = os.sysconf('SC_CLK_TCK')
    driver.execute_cdp_cmd('Performance.enable', {})
    before, started = clock_ticks_of_tree(service_pid), time.time()
    tasks = main_thread_seconds(driver)
    time.sleep(IDLE_SECONDS)
    used = clock_ticks_of_tree(service_pid) - before
    tasks = main_thread_seconds(driver) - tasks
    elapsed = time.time() - started
    return used / hertz / elapsed, tasks / elapsed


# For comparison, what this browser spends on any canvas that changes as often as a pulsing
# frame of the game does (a 25 x 25 square, 18.2 times a second).
BARE_CANVAS = """data:text/html,<body style='margin:0;background:black'><canvas id=c width=800
height=600></canvas><script>var x=document.getElementById('c').getContext('2d',{alpha:false});
var i=x.createImageData(800,600),n=0;setInterval(function(){requestAnimationFrame(function(){
n++;for(var k=0;k<i.data.length;k+=4){i.data[k]=n*7;i.data[k+3]=255;}
x.putImageData(i,0,0,100,100,25,25);});},55);</script>"""


def main():
    import shutil
    import tempfile
    scratch = tempfile.mkdtemp(prefix='kw_figures_')
    server = page.start_server()
    downloads = os.path.join(scratch, 'downloads')
    os.makedirs(downloads)
    driver = page.start_browser(os.path.join(scratch, 'profile'), downloads)
    try:
        url = 'http://127.0.0.1:%d/' % server.server_address[1]
        size = sum(os.path.getsize(os.path.join(page.WEB_DIR, n))
                   for n in ('index.html', 'kryptwalk.js', 'kryptwalk.wasm', 'kryptwalk.data'))
        print('download: %.2f MB (index.html, kryptwalk.js, .wasm, .data); target under 4 MB'
              % (size / 1e6))
        steps = [([], 300), (['Enter'], 100), (['Down'] * page.TUTORIAL + ['Enter'], 200),
                 (['Enter'], 300), (['Space'], 300)]
        screens = page.native_screens(scratch, steps, page.SHIPPED)
        times = []
        for _ in range(LOADS):
            started = time.time()
            driver.get(url)
            if page.wait_for_screen(driver, *screens[0]) != 0:
                print('the main menu never came')
                return 1
            times.append(time.time() - started)
        print('page load to the main menu: mean %.2f s, worst %.2f s of %d loads; target under '
              '2 s' % (sum(times) / len(times), max(times), len(times)))
        pid = driver.service.process.pid
        # A key first, so that the sound runs as it does for a player.
        page.press(driver, ['Down', 'Up'])
        time.sleep(1)
        print('idle in the main menu: %.1f %% of one core for the whole browser, %.1f %% on the '
              'page\'s main thread; target under 5 %%' % tuple(100 * v for v in idle_share(driver, pid)))
        for keys, _ in steps[1:]:
            page.press(driver, keys)
            time.sleep(3)
        print('idle in a hero\'s turn (its frame pulses): %.1f %% of one core for the whole '
              'browser, %.1f %% on the page\'s main thread; target under 5 %%'
              % tuple(100 * v for v in idle_share(driver, pid)))
        driver.get(BARE_CANVAS.replace('\n', ' '))
        time.sleep(2)
        print('for comparison, a bare canvas changing as often: %.1f %% of one core for the whole '
              'browser' % (100 * idle_share(driver, pid)[0]))
        return 0
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
