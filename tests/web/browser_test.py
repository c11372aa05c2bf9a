#!/usr/bin/python3
"""The page in a real browser: headless Chromium opens build/web from a server on 127.0.0.1,
reads the canvas and compares it with the native harness's screen of the same state, sends
keys through the browser, saves a quest in the editor and finds it and its backup again after
a reload, brings quests in through the page, keeps the quest as it was when the storage
refuses a write, and continues a session left in a hero's turn after a reload.

usage: browser_test.py WEB_DIR NATIVE_KWREPLAY GAME_DIR
Exit status 77 (skipped, said in one line) when Chromium cannot start.
"""
import base64
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import numpy

try:
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    print('skipped: python3-selenium is missing')
    sys.exit(77)

WEB_DIR, NATIVE, GAME_DIR = (os.path.abspath(a) for a in sys.argv[1:4])
# The card the page sets, for the native runs to match.
BLASTER = 'BLASTER=A220 I5 D1 H5 P330 T6'
# Clocks for the native runs: what differs between them depends on the random generator,
# which the game seeds from the clock, and is left out of every comparison.
CLOCKS = ['%02d:%02d:%02d.%02d' % (7 + i, 7 * i % 60, 13 * i % 60, 17 * i % 100) for i in range(12)]

KEY = {'Enter': Keys.ENTER, 'Esc': Keys.ESCAPE, 'Down': Keys.ARROW_DOWN, 'Up': Keys.ARROW_UP,
       'Right': Keys.ARROW_RIGHT, 'Left': Keys.ARROW_LEFT, 'Space': Keys.SPACE}


# --- the native harness ---------------------------------------------------------------

def game_folder(root, quests):
    os.makedirs(os.path.join(root, 'QUESTS'))
    for d in ('GRAPHICS', 'SOUND'):
        os.symlink(os.path.join(GAME_DIR, d), os.path.join(root, d))
    for q in quests:
        shutil.copy(os.path.join(GAME_DIR, 'QUESTS', q), os.path.join(root, 'QUESTS', q))


def read_bmp(path):
    """A 24-bit bottom-up BMP as a top-down array of RGB pixels."""
    with open(path, 'rb') as f:
        data = f.read()
    offset = int.from_bytes(data[10:14], 'little')
    width = int.from_bytes(data[18:22], 'little')
    height = int.from_bytes(data[22:26], 'little')
    row = (width * 3 + 3) & ~3
    pixels = numpy.frombuffer(data, numpy.uint8, row * height, offset).reshape(height, row)
    return pixels[::-1, :width * 3].reshape(height, width, 3)[:, :, ::-1].copy()


# Moments after each step, in hundredths, at which one clock's run also takes the screen: what
# differs between them animates.
MOMENTS = [0, 6, 17, 29, 43, 61, 83, 110, 140, 175]


def native_screens(scratch, steps, quests, prepare=None):
    """The native harness's screen after each step (a list of (keys, hundredths to wait)) at
    every clock with keys a little later at each, and at one clock also a while later: for each
    step the screen and the mask of its pixels that depend on the random seed or on time."""
    base = tempfile.mkdtemp(prefix='native', dir=scratch)
    runs, folders = [], []
    for c, clock in enumerate(CLOCKS):
        folder = os.path.join(base, str(c))
        game_folder(folder, quests)
        if prepare:
            prepare(folder)
        moments = MOMENTS if c == 0 else MOMENTS[:1]
        lines = []
        for i, (keys, wait) in enumerate(steps):
            # Each clock's run also presses its keys a little later, as a player would: what
            # the moment of a key freezes (a pulse's colour under a menu) differs between runs.
            line = 'wait %d %s wait %d' % (1 + 7 * c, ' '.join(keys), wait)
            for m, (now, later) in enumerate(zip(moments, moments[1:] + [None])):
                line += ' screen %s/s%d_%d.bmp' % (folder, i, m)
                if later is not None:
                    line += ' wait %d' % (later - now)
            lines.append(line)
        script = os.path.join(folder, 'script.txt')
        with open(script, 'w') as f:
            f.write('\n'.join(lines) + '\n')
        runs.append(subprocess.Popen([NATIVE, '--dir', folder, '--script', script, '--clock',
                                      clock, '--env', BLASTER], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL))
        folders.append((folder, len(moments)))
    for run in runs:
        run.wait()
    screens = []
    for i in range(len(steps)):
        variants = [read_bmp(os.path.join(folder, 's%d_%d.bmp' % (i, m)))
                    for folder, count in folders for m in range(count)]
        first = variants[0]
        mask = numpy.zeros(first.shape[:2], bool)
        for other in variants[1:]:
            mask |= (other != first).any(axis=2)
        screens.append((first, mask))
    shutil.rmtree(base, ignore_errors=True)
    return screens


def mismatches(canvas, expected, mask):
    """Pixels of the canvas that differ from the expected screen outside the mask."""
    if canvas.shape != expected.shape:
        return expected.shape[0] * expected.shape[1]
    return int(((canvas != expected).any(axis=2) & ~mask).sum())


# --- the browser ------------------------------------------------------------------------

class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def start_server():
    handler = functools.partial(QuietHandler, directory=WEB_DIR)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_browser(profile, downloads):
    options = webdriver.ChromeOptions()
    flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
             '--disable-background-networking', '--disable-component-update', '--disable-sync',
             '--user-data-dir=' + profile, '--window-size=1280,900']
    if os.geteuid() == 0:
        flags.append('--no-sandbox')
    for flag in flags:
        options.add_argument(flag)
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    options.add_experimental_option('prefs', {'download.default_directory': downloads,
                                              'download.prompt_for_download': False})
    service = Service(shutil.which('chromedriver') or '/usr/bin/chromedriver')
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_script_timeout(20)
    driver.execute_cdp_cmd('Browser.setDownloadBehavior',
                           {'behavior': 'allow', 'downloadPath': downloads})
    return driver


def canvas_rgb(driver):
    width, height, data = driver.execute_script("""
        var c = document.getElementById('screen');
        var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        var s = '';
        var rgb = new Uint8Array(c.width * c.height * 3);
        for (var i = 0, j = 0; i < d.length; i += 4, j += 3) {
          rgb[j] = d[i]; rgb[j + 1] = d[i + 1]; rgb[j + 2] = d[i + 2];
        }
        for (var k = 0; k < rgb.length; k += 8192) {
          s += String.fromCharCode.apply(null, rgb.subarray(k, k + 8192));
        }
        return [c.width, c.height, btoa(s)];""")
    rgb = numpy.frombuffer(base64.b64decode(data), numpy.uint8).reshape(height, width, 3)
    return width, height, rgb


def keep(name, rgb):
    """With KW_BROWSER_KEEP naming a folder, a picture left there to look at (PPM)."""
    folder = os.environ.get('KW_BROWSER_KEEP')
    if folder:
        with open(os.path.join(folder, name + '.ppm'), 'wb') as f:
            f.write(b'P6 %d %d 255\n' % (rgb.shape[1], rgb.shape[0]) + rgb.tobytes())


def wait_for_screen(driver, expected, mask, timeout=15):
    """Waits until the canvas shows the expected screen; the pixels still different at the end."""
    deadline = time.time() + timeout
    while True:
        width, height, rgb = canvas_rgb(driver)
        wrong = mismatches(rgb, expected, mask) if rgb.shape == expected.shape else -1
        if wrong == 0 or time.time() > deadline:
            if wrong:
                keep('canvas%d' % int(deadline), rgb)
                keep('expected%d' % int(deadline), expected)
                if rgb.shape == expected.shape:
                    wrong_pixels = (rgb != expected).any(axis=2) & ~mask
                    keep('wrong%d' % int(deadline),
                         numpy.repeat(wrong_pixels[:, :, None] * numpy.uint8(255), 3, axis=2))
            return wrong
        time.sleep(0.1)


def press(driver, keys):
    for k in keys:
        ActionChains(driver).send_keys(KEY.get(k, k)).perform()
        time.sleep(0.1)  # the scripts' own pace


def stored_files(driver):
    """What the browser's storage holds of the player's folder: path -> bytes."""
    found = driver.execute_async_script("""
        var done = arguments[arguments.length - 1];
        var open = indexedDB.open('/player');  // IDBFS names its database after the mount
        open.onerror = function() { done(null); };
        open.onsuccess = function() {
          var db = open.result, out = {};
          var store = db.transaction(['FILE_DATA'], 'readonly').objectStore('FILE_DATA');
          store.openCursor().onsuccess = function(e) {
            var cursor = e.target.result;
            if (!cursor) { db.close(); done(out); return; }
            var v = cursor.value;
            if (v.contents) {
              var s = '', bytes = new Uint8Array(v.contents);
              for (var k = 0; k < bytes.length; k += 8192) {
                s += String.fromCharCode.apply(null, bytes.subarray(k, k + 8192));
              }
              out[cursor.key] = btoa(s);
            }
            cursor.continue();
          };
        };""")
    return {k: base64.b64decode(v) for k, v in (found or {}).items()}


def listed_quests(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#quest-list a')).map(a => a.textContent)")


def notice(driver):
    return driver.find_element(By.ID, 'notice').get_attribute('textContent')


def wait_until(condition, timeout=10):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return condition()


# --- the checks -------------------------------------------------------------------------

SHIPPED = sorted(n for n in os.listdir(os.path.join(GAME_DIR, 'QUESTS')) if n.endswith('.QST'))
TUTORIAL = SHIPPED.index('01TUTOR.QST')


class Checks:
    def __init__(self, driver, url, scratch, downloads):
        self.driver, self.url, self.scratch, self.downloads = driver, url, scratch, downloads
        self.passed, self.failed = 0, 0

    def check(self, what, ok, detail=''):
        if ok:
            self.passed += 1
            print('ok: ' + what)
        else:
            self.failed += 1
            print('FAILED: ' + what + (': ' + detail if detail else ''))

    def leave_asks(self):
        return self.driver.execute_script("""
            var e = new Event('beforeunload', {cancelable: true});
            window.dispatchEvent(e);
            return e.defaultPrevented;""")

    def forget_session(self):
        """The last session's recording out of storage, so that the page starts afresh: from
        another document of the origin, where no page holds the store open."""
        self.driver.get(self.url + 'manifest.webmanifest')
        self.driver.execute_async_script("""
            var done = arguments[arguments.length - 1];
            if (!window.indexedDB) return done();
            var request = indexedDB.deleteDatabase('kryptwalk-session');
            request.onsuccess = request.onerror = function() { done(); };""")

    def open_page(self):
        self.forget_session()
        started = time.time()
        self.driver.get(self.url)
        return started

    def continue_after_reload(self):
        """A quest started, a hero's step taken, the page reloaded in that hero's turn: the
        page offers to continue, Continue shows the same board and a key goes on from there;
        reloaded again, Start afresh reaches the main menu and keeps the left recording."""
        steps = [([], 300), (['Enter'], 100), (['Down'] * TUTORIAL + ['Enter'], 200),
                 (['Enter'], 300), (['Space'], 300), (['Right'], 100), (['Right'], 100)]
        screens = native_screens(self.scratch, steps, SHIPPED)
        self.open_page()
        wait_for_screen(self.driver, *screens[0])
        for (keys, _), (expected, mask) in zip(steps[1:-1], screens[1:-1]):
            press(self.driver, keys)
            wait_for_screen(self.driver, expected, mask)
        _, _, before = canvas_rgb(self.driver)
        time.sleep(1.5)  # the recording is in storage within a second
        reloaded = time.time()
        self.driver.get(self.url)
        question = wait_until(lambda: self.driver.find_element(By.ID, 'resume').is_displayed() and
                              self.driver.find_element(By.ID, 'resume-question')
                              .get_attribute('textContent'), 15)
        print('figure: the offer to continue stood over the canvas %.2f s after the reload'
              % (time.time() - reloaded))
        self.check('after a reload in a hero\'s turn the page offers to continue there',
                   question == 'Continue where you left off? The Mill Cellar, Hagen\'s turn',
                   repr(question))
        press(self.driver, ['Enter'])
        gone = wait_until(lambda: not self.driver.find_element(By.ID, 'resume').is_displayed(), 5)
        wrong = wait_for_screen(self.driver, before, screens[-2][1])
        self.check('Continue shows the board as it stood before the reload (the pulse apart)',
                   gone and wrong == 0, '%d pixels differ' % wrong)
        press(self.driver, steps[-1][0])
        wrong = wait_for_screen(self.driver, *screens[-1])
        self.check('and a key goes on from there as natively', wrong == 0,
                   '%d pixels differ' % wrong)
        _, _, after = canvas_rgb(self.driver)
        # A second tab of the game neither offers this session nor records over it.
        first = self.driver.current_window_handle
        self.driver.switch_to.new_window('tab')
        self.driver.get(self.url)
        wrong = wait_for_screen(self.driver, *screens[0])
        said = wait_until(lambda: 'another tab' in notice(self.driver) and notice(self.driver), 5)
        self.check('a second tab starts afresh, keeps no session and says so in one sentence',
                   wrong == 0 and not self.driver.find_element(By.ID, 'resume').is_displayed() and
                   said == 'The game runs in another tab too: this one\'s session is not kept.',
                   '%d pixels differ; %r' % (wrong, said))
        self.driver.close()
        self.driver.switch_to.window(first)
        time.sleep(1.5)
        self.driver.get(self.url)
        wait_until(lambda: self.driver.find_element(By.ID, 'resume').is_displayed(), 15)
        press(self.driver, ['Esc'])
        wrong = wait_for_screen(self.driver, *screens[0])
        self.check('reloaded again, Start afresh (Esc) reaches the main menu', wrong == 0,
                   '%d pixels differ' % wrong)
        old = wait_until(lambda: stored_files(self.driver).get('/player/LASTRUN.OLD'), 5) or b''
        self.check('the left recording is kept as LASTRUN.OLD, continue and all',
                   old.startswith(b'kryptwalk recording 1\n') and b'\ncontinued\n' in old,
                   repr(old[:60]))
        # The page's recording is the window's: the native harness plays both its parts to the
        # board the page showed last.
        folder = tempfile.mkdtemp(prefix='replay', dir=self.scratch)
        game_folder(os.path.join(folder, 'game'), SHIPPED)
        recording, screen = os.path.join(folder, 'LASTRUN.REC'), os.path.join(folder, 'end.bmp')
        with open(recording, 'wb') as f:
            f.write(old)
        played = subprocess.run([NATIVE, '--recording', recording, '--dir',
                                 os.path.join(folder, 'game'), '--screen', screen],
                                capture_output=True, text=True)
        wrong = (mismatches(read_bmp(screen), after, screens[-1][1])
                 if os.path.exists(screen) else -1)
        if wrong:
            keep('replayed', read_bmp(screen) if wrong > 0 else after)
            keep('page_after', after)
            if os.environ.get('KW_BROWSER_KEEP'):
                shutil.copy(recording, os.environ['KW_BROWSER_KEEP'])
        self.check('the native harness plays it to the board the page showed last', wrong == 0,
                   '%d pixels differ; %s' % (wrong, played.stderr.strip()))

    def play(self):
        """The main menu, then keys into the library, a quest started and a step taken; a
        screenshot of the hero's turn downloaded."""
        steps = [([], 300), (['Enter'], 100), (['Down'] * TUTORIAL + ['Enter'], 200),
                 (['Enter'], 300), (['Space'], 300), (['Right'], 100)]
        screens = native_screens(self.scratch, steps, SHIPPED)
        started = self.open_page()
        wrong = wait_for_screen(self.driver, *screens[0])
        loaded = time.time() - started
        self.check('the main menu on the canvas equals the native screen', wrong == 0,
                   '%d pixels differ' % wrong)
        print('figure: the main menu stood on the canvas %.2f s after the page was asked for'
              % loaded)
        names = ['the quest library', 'the hero setup of the Mill Cellar', 'its briefing',
                 'the hero\'s turn on the board', 'a step east']
        for (keys, _), (expected, mask), name in zip(steps[1:], screens[1:], names):
            press(self.driver, keys)
            wrong = wait_for_screen(self.driver, expected, mask)
            self.check('keys through the browser: %s as natively' % name, wrong == 0,
                       '%d pixels differ' % wrong)
        # A screenshot: written to storage and offered as a download, the picture of the canvas.
        _, _, before = canvas_rgb(self.driver)
        press(self.driver, ['s'])
        shots = wait_until(lambda: [n for n in os.listdir(self.downloads)
                                    if n.upper().endswith('.BMP')], 10)
        stored = wait_until(lambda: [p for p in stored_files(self.driver)
                                     if p.upper().endswith('.BMP')], 10)
        ok = bool(shots) and bool(stored)
        if ok:
            time.sleep(0.5)
            path = os.path.join(self.downloads, shots[0])
            ok = open(path, 'rb').read() == stored_files(self.driver)[stored[0]]
            # The game's screenshot keeps the frame's 5-6-5 bits, the canvas spreads them over
            # eight bits each.
            bits = numpy.array([3, 2, 3], numpy.uint8)
            ok = ok and mismatches(read_bmp(path) >> bits, before >> bits, screens[-1][1]) == 0
        self.check('the screenshot is kept in storage and downloaded, the canvas\'s picture', ok,
                   'downloads %s, storage %s' % (shots, stored))

    def edit_and_reload(self):
        """The editor: the leave prompt, the mouse, and a quest saved there in storage with its
        backup after a reload."""
        # EDIT QUEST, the Mill Cellar; a right click on Hagen's cell (2, 11) samples him.
        steps = [([], 300), (['Down', 'Enter'], 100), (['Down'] * TUTORIAL + ['Enter'], 300),
                 (['mouse 200 1100 2', 'mouse 200 1100 0'], 100)]
        screens = native_screens(self.scratch, steps, SHIPPED)
        self.open_page()
        wait_for_screen(self.driver, *screens[0])
        shipped = open(os.path.join(GAME_DIR, 'QUESTS', '01TUTOR.QST'), 'rb').read()
        for (keys, _), screen in zip(steps[1:3], screens[1:3]):
            press(self.driver, keys)
            wait_for_screen(self.driver, *screen)
        guarded = wait_until(lambda: self.driver.execute_script(
            'return Module._kw_close_guarded()'), 10)
        self.check('the editor arms the leave prompt', guarded == 1)
        # Leaving the page asks through the browser's leave prompt (WebDriver itself accepts
        # such prompts, so the page's answer to the browser is what is looked at).
        self.check('leaving the page in the editor asks first', self.leave_asks())
        # The pointer: the editor's cell under it is the cursor cell, as in the window.
        canvas = self.driver.find_element(By.ID, 'screen')
        size = canvas.size
        x, y = 11 + 2 * 25 + 12, 11 + 11 * 25 + 12
        ActionChains(self.driver).move_to_element_with_offset(
            canvas, x - size['width'] // 2, y - size['height'] // 2).context_click().perform()
        wrong = wait_for_screen(self.driver, *screens[3])
        self.check('a right click in the editor samples the cell under the pointer as natively',
                   wrong == 0, '%d pixels differ' % wrong)
        time.sleep(0.5)
        # Paint a cell, save (edit menu: SAVE QUEST), leave the editor (EXIT EDIT, yes).
        press(self.driver, ['Right', 'Enter', 'Esc', 'Down', 'Enter'])
        time.sleep(1.5)
        press(self.driver, ['Esc'])
        time.sleep(0.5)
        press(self.driver, ['Esc', 'Down', 'Down', 'Down', 'Down', 'Enter'])
        time.sleep(0.5)
        press(self.driver, ['y'])
        unguarded = wait_until(lambda: self.driver.execute_script(
            'return Module._kw_close_guarded() == 0'), 10)
        if not unguarded:
            keep('editor', canvas_rgb(self.driver)[2])
        self.check('leaving the editor disarms the leave prompt',
                   unguarded and not self.leave_asks())
        self.driver.refresh()
        wait_for_screen(self.driver, *screens[0])
        files = stored_files(self.driver)
        saved = files.get('/player/QUESTS/01TUTOR.QST')
        backup = files.get('/player/QUESTS/01TUTOR.BAK')
        self.check('after a reload the saved quest is in storage, not the shipped one',
                   saved is not None and saved != shipped)
        self.check('after a reload its backup is the quest as it was', backup == shipped)
        listed = wait_until(lambda: '01TUTOR.BAK' in listed_quests(self.driver), 5)
        self.check('the page lists both for download',
                   listed and '01TUTOR.QST' in listed_quests(self.driver),
                   str(listed_quests(self.driver)))
        return saved

    def storage_refuses(self, saved):
        """Storage that refuses a write: the game's own message, the quest as it was."""
        def blocked(folder):
            # The quest as the browser keeps it, and a folder where its new version goes: the
            # game's writer cannot make it.
            with open(os.path.join(folder, 'QUESTS', '01TUTOR.QST'), 'wb') as f:
                f.write(saved)
            os.makedirs(os.path.join(folder, 'QUESTS', '01TUTOR.QST.SAVING'))
        steps = [([], 300), (['Down', 'Enter'], 100), (['Down'] * TUTORIAL + ['Enter'], 300),
                 (['Right', 'Enter', 'Esc', 'Down', 'Enter'], 300)]
        screens = native_screens(self.scratch, steps, SHIPPED, blocked)
        self.open_page()
        wait_for_screen(self.driver, *screens[0])
        self.driver.execute_script("""
            IDBObjectStore.prototype.put = function() {
              throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
            };""")
        for (keys, _), (expected, mask) in zip(steps[1:], screens[1:]):
            press(self.driver, keys)
            wrong = wait_for_screen(self.driver, expected, mask)
        self.check('a refused write shows the game\'s own writer message', wrong == 0,
                   '%d pixels differ' % wrong)
        files = stored_files(self.driver)
        self.check('a refused write leaves the stored quest as it was',
                   files.get('/player/QUESTS/01TUTOR.QST') == saved and
                   not any(p.endswith('.SAVING') for p in files))

    def bring_quests_in(self):
        """Quests chosen with the page's button: a new one, one over a stored quest (kept as its
        backup), and a file that is no quest (refused in one sentence)."""
        self.open_page()
        wait_until(lambda: listed_quests(self.driver), 10)
        folder = os.path.join(self.scratch, 'incoming')
        os.makedirs(folder)
        crypt = open(os.path.join(GAME_DIR, 'QUESTS', '09CRYPT.QST'), 'rb').read()
        forge = open(os.path.join(GAME_DIR, 'QUESTS', '10FORGE.QST'), 'rb').read()
        with open(os.path.join(folder, 'my crypt.qst'), 'wb') as f:
            f.write(crypt)
        with open(os.path.join(folder, '10Forge.QST'), 'wb') as f:
            f.write(crypt)
        with open(os.path.join(folder, 'notes.qst'), 'wb') as f:
            f.write(b'Shopping: bread, milk.\r\n')
        chooser = self.driver.find_element(By.ID, 'quest-file')
        self.driver.execute_script('arguments[0].hidden = false;', chooser)

        def choose(name):
            chooser.send_keys(os.path.join(folder, name))
            return wait_until(lambda: notice(self.driver), 10)

        said = choose('my crypt.qst')
        files = wait_until(lambda: '/player/QUESTS/MYCRYPT.QST' in stored_files(self.driver) and
                           stored_files(self.driver), 10) or {}
        self.check('a chosen quest goes into the library under its 8.3 name',
                   files.get('/player/QUESTS/MYCRYPT.QST') == crypt, said)
        self.driver.execute_script("document.getElementById('notice').textContent = '';")
        said = choose('10Forge.QST')
        files = wait_until(lambda: '/player/QUESTS/10FORGE.BAK' in stored_files(self.driver) and
                           stored_files(self.driver), 10) or {}
        self.check('a quest over a stored one keeps that one as its backup',
                   files.get('/player/QUESTS/10FORGE.QST') == crypt and
                   files.get('/player/QUESTS/10FORGE.BAK') == forge, said)
        self.driver.execute_script("document.getElementById('notice').textContent = '';")
        said = choose('notes.qst')
        time.sleep(0.5)
        files = stored_files(self.driver)
        self.check('a file that is no quest is refused in one sentence',
                   '/player/QUESTS/NOTES.QST' not in files and 'not a quest' in said and
                   said.endswith('.') and '. ' not in said, said)


    def sound_and_the_end(self):
        """The sound output opens on the first key, rests in silence and wakes for a sound;
        the program's end leaves its last words on the text screen, as natively."""
        added = self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': """
            window.kwContexts = [];
            var Real = window.AudioContext;
            window.AudioContext = function(options) {
              var context = new Real(options);
              window.kwContexts.push(context);
              return context;
            };
            window.AudioContext.prototype = Real.prototype;
            // The loudest sample the page's output node has played.
            window.kwLoudest = 0;
            var create = Real.prototype.createScriptProcessor;
            Real.prototype.createScriptProcessor = function() {
              var node = create.apply(this, arguments);
              Object.defineProperty(node, 'onaudioprocess', {set: function(handler) {
                node.addEventListener('audioprocess', function(e) {
                  handler(e);
                  var left = e.outputBuffer.getChannelData(0);
                  for (var i = 0; i < left.length; ++i) {
                    window.kwLoudest = Math.max(window.kwLoudest, Math.abs(left[i]));
                  }
                });
              }});
              return node;
            };"""})
        try:
            menu = native_screens(self.scratch, [([], 300)], SHIPPED)[0]
            self.open_page()
            wait_for_screen(self.driver, *menu)
            states = lambda: self.driver.execute_script(
                'return window.kwContexts.map(function(c) { return c.state; })')
            before = states()
            press(self.driver, ['Down', 'Up'])
            opened = wait_until(lambda: states() == ['running'] and states(), 5)
            rested = wait_until(lambda: states() == ['suspended'] and states(), 8)
            press(self.driver, ['Down', 'Enter'])  # EDIT QUEST: the menu's click
            woke = wait_until(lambda: states() == ['running'] and states(), 5)
            loudest = wait_until(lambda: self.driver.execute_script(
                'return window.kwLoudest > 0.01 && window.kwLoudest'), 5)
            self.check('no sound output before the first key, one after it',
                       before == [] and opened == ['running'], '%s then %s' % (before, opened))
            self.check('the output rests in silence and wakes for a sound, which is heard',
                       rested == ['suspended'] and woke == ['running'] and bool(loudest),
                       '%s then %s, loudest %s' % (rested, woke, loudest))
        finally:
            self.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument',
                                        {'identifier': added['identifier']})
        # The end: Esc in the main menu. A page is not a process: the last picture stays, with
        # Play again, which Enter presses too; the new run starts afresh and never sees that
        # Enter, not even as it repeats (it would choose NEW QUEST).
        # (The last picture: the menu as Esc leaves it, before the program's end clears the
        # screen.)
        base = tempfile.mkdtemp(prefix='end', dir=self.scratch)
        shots = []
        for c, clock in enumerate(CLOCKS):
            folder = os.path.join(base, str(c))
            game_folder(folder, SHIPPED)
            with open(os.path.join(folder, 'script.txt'), 'w') as f:
                f.write('wait %d Esc gap 1 screen %s/end.bmp\n' % (300 + 7 * c, folder))
            subprocess.run([NATIVE, '--dir', folder, '--script',
                            os.path.join(folder, 'script.txt'), '--clock', clock, '--env',
                            BLASTER], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            shots.append(read_bmp(os.path.join(folder, 'end.bmp')))
        mask = menu[1].copy()
        for other in shots[1:]:
            mask |= (other != shots[0]).any(axis=2)
        last = (shots[0], mask)
        self.open_page()
        wait_for_screen(self.driver, *menu)
        press(self.driver, ['Esc'])
        ended = wait_until(lambda: notice(self.driver) == 'The game has ended.', 10)
        again = self.driver.find_element(By.ID, 'again')
        wrong = wait_for_screen(self.driver, *last, timeout=3)
        self.check('the end is said, and Play again offered over the last picture',
                   bool(ended) and again.is_displayed() and wrong == 0,
                   '%r, %d pixels differ' % (notice(self.driver), wrong))
        self.driver.execute_script("""
            var key = function(type, repeat) {
              window.dispatchEvent(new KeyboardEvent(type, {code: 'Enter', key: 'Enter',
                                                             repeat: repeat}));
            };
            key('keydown', false);
            setTimeout(function() { key('keydown', true); }, 300);
            setTimeout(function() { key('keydown', true); key('keyup', false); }, 1500);""")
        restarted = wait_until(lambda: not again.is_displayed(), 5)
        time.sleep(2.5)
        wrong = wait_for_screen(self.driver, *menu)
        self.check('Enter plays again: the main menu afresh, the key and its repeats kept from it',
                   restarted and wrong == 0 and notice(self.driver) == '',
                   '%d pixels differ, %r' % (wrong, notice(self.driver)))
        press(self.driver, ['Esc'])
        wait_until(lambda: again.is_displayed(), 10)
        again.click()
        wrong = wait_for_screen(self.driver, *menu)
        self.check('the button plays again too', wrong == 0, '%d pixels differ' % wrong)

        # A stop on an error says so and stays, though a missing picture ends with exit code 0.
        added = self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': """
            Object.defineProperty(window, 'Module', {configurable: true,
              get: function() { return undefined; },
              set: function(m) {
                m.onRuntimeInitialized = function() { FS.unlink('/data/GRAPHICS/SPC42'); };
                Object.defineProperty(window, 'Module', {value: m, writable: true,
                                                         configurable: true});
              }});"""})
        try:
            self.open_page()
            said = wait_until(lambda: notice(self.driver).startswith('The game stopped') and
                              notice(self.driver), 15)
            self.check('a stop on an error keeps its message and offers no Play again',
                       said == 'The game stopped with the message on its screen. Reload the '
                               'page to start it again.' and
                       not self.driver.find_element(By.ID, 'again').is_displayed(), said)
        finally:
            self.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument',
                                        {'identifier': added['identifier']})

    def manual(self):
        """The Manual link opens the player's manual in the page, beside the game."""
        self.open_page()
        self.driver.find_element(By.ID, 'manual').click()
        reader = self.driver.find_element(By.ID, 'reader')
        shown = wait_until(lambda: reader.is_displayed() and self.driver.execute_script(
            "var d = document.getElementById('reader-page').contentDocument;"
            "return d && d.getElementById('fighting-the-combat-readout') !== null"), 10)
        self.check('the Manual link shows the manual in the page', bool(shown))
        self.driver.find_element(By.ID, 'reader-close').click()
        self.check('and closes it again', not reader.is_displayed())

    def bad_conditions(self):
        """A browser without WebAssembly, and one without storage: one plain sentence each; the
        game still runs without storage."""
        def with_page_broken_by(script):
            added = self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument',
                                                {'source': script})
            try:
                self.open_page()
                said = wait_until(lambda: notice(self.driver) != 'Loading\u2026' and
                                  notice(self.driver), 10)
                return said, canvas_rgb(self.driver)[2]
            finally:
                self.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument',
                                            {'identifier': added['identifier']})
        said, _ = with_page_broken_by('delete window.WebAssembly;')
        self.check('without WebAssembly the page says so in one sentence',
                   said == 'This browser cannot run the game: it has no WebAssembly.', said)
        menu = native_screens(self.scratch, [([], 300)], SHIPPED)[0]
        said, _ = with_page_broken_by(
            "Object.defineProperty(window, 'indexedDB', {get: function() { return undefined; }});")
        self.check('without storage the page says so in one sentence',
                   said.startswith('This browser keeps no storage') and said.count('.') == 1,
                   said)
        wrong = wait_for_screen(self.driver, *menu)
        self.check('without storage the game runs all the same', wrong == 0,
                   '%d pixels differ' % wrong)


def main():
    for needed in ('index.html', 'kryptwalk.js', 'kryptwalk.wasm', 'kryptwalk.data'):
        if not os.path.exists(os.path.join(WEB_DIR, needed)):
            print('skipped: no page in %s (./kw web --no-serve builds it)' % WEB_DIR)
            return 77
    scratch = tempfile.mkdtemp(prefix='kw_browser_')
    server = start_server()
    driver = None
    try:
        downloads = os.path.join(scratch, 'downloads')
        os.makedirs(downloads)
        try:
            driver = start_browser(os.path.join(scratch, 'profile'), downloads)
        except WebDriverException as e:
            print('skipped: Chromium cannot start here: %s' % str(e).strip().splitlines()[0])
            return 77
        checks = Checks(driver, 'http://127.0.0.1:%d/' % server.server_address[1], scratch,
                        downloads)
        checks.play()
        checks.continue_after_reload()
        saved = checks.edit_and_reload()
        checks.storage_refuses(saved)
        checks.bring_quests_in()
        checks.sound_and_the_end()
        checks.manual()
        checks.bad_conditions()
        print('%d passed, %d failed' % (checks.passed, checks.failed))
        return 1 if checks.failed else 0
    finally:
        if driver:
            driver.quit()
        server.shutdown()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
