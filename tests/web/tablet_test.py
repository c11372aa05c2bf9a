#!/usr/bin/python3
"""The page on a tablet and a phone, and without a network: headless Chromium with touch
emulated shows the on-screen keys beside or below the canvas (never over it), plays with them
as with the keyboard, samples a cell in the editor with a long press; the page is an app with a
valid manifest whose service worker lets it start with the server gone, and takes a rebuilt
page at the next visit keeping the quests in the browser's storage.

usage: tablet_test.py WEB_DIR NATIVE_KWREPLAY GAME_DIR
Exit status 77 (skipped, said in one line) when Chromium cannot start.
"""
import functools
import http.server
import json
import os
import shutil
import struct
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # the source tree stays as it is
import browser_test as page  # noqa: E402
from browser_test import By, WebDriverException  # noqa: E402

WEB_DIR, GAME_DIR = page.WEB_DIR, page.GAME_DIR
SHIPPED, TUTORIAL = page.SHIPPED, page.TUTORIAL

# Devices: CSS pixels across and down, device pixels per CSS pixel.
TABLET_LANDSCAPE = ('tablet, landscape', 1024, 768, 2)
TABLET_PORTRAIT = ('tablet, portrait', 768, 1024, 2)
PHONE_PORTRAIT = ('phone, portrait', 390, 844, 3)
PHONE_LANDSCAPE = ('phone, landscape', 844, 390, 3)

KEY_NAMES = ['Up', 'Left', 'Right', 'Down', 'Enter', 'Backspace', 'Escape', 'Space', 'Page Up',
             'Page Down', 'Home', 'End', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'E',
             'B', 'M', 'R', 'D', 'S', 'Y', 'N']
# The script's names of the keys the checks tap.
PAD_NAME = {'Enter': 'Enter', 'Esc': 'Escape', 'Bksp': 'Backspace', 'Space': 'Space',
            'Up': 'Up', 'Down': 'Down', 'Left': 'Left', 'Right': 'Right'}


def emulate(driver, device, touch=True):
    _, width, height, ratio = device
    driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
        'width': width, 'height': height, 'deviceScaleFactor': ratio, 'mobile': touch,
        'screenOrientation': {'type': 'portraitPrimary' if height > width else 'landscapePrimary',
                              'angle': 0 if height > width else 90}})
    driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled',
                           {'enabled': touch, 'maxTouchPoints': 5 if touch else 1})


def rect(driver, selector):
    return driver.execute_script("""
        var e = document.querySelector(arguments[0]);
        if (!e) return null;
        var r = e.getBoundingClientRect();
        return [r.left, r.top, r.right, r.bottom];""", selector)


def touch(driver, x, y, hold=0.05):
    driver.execute_cdp_cmd('Input.dispatchTouchEvent',
                           {'type': 'touchStart', 'touchPoints': [{'x': x, 'y': y}]})
    time.sleep(hold)
    driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})


def tap_key(driver, name, hold=0.05):
    box = rect(driver, '#pad button[aria-label="%s"]' % name)
    touch(driver, (box[0] + box[2]) / 2, (box[1] + box[3]) / 2, hold)


def tap_keys(driver, keys, pace=0.1):
    for k in keys:
        tap_key(driver, PAD_NAME.get(k, k.upper()))
        time.sleep(pace)  # the scripts' own pace


def pad_shown(driver):
    return driver.execute_script("""
        var p = document.getElementById('pad');
        return !!p && getComputedStyle(p).display !== 'none';""")


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    return struct.unpack('>II', head[16:24]) if head[:8] == b'\x89PNG\r\n\x1a\n' else None


def serve(folder, port=0):
    handler = functools.partial(page.QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def stop(server):
    server.shutdown()
    server.server_close()


def screenshot(driver, name):
    folder = os.environ.get('KW_BROWSER_KEEP')
    if folder:
        driver.save_screenshot(os.path.join(folder, name + '.png'))


class Checks(page.Checks):
    def fresh(self, url):
        """A page of another address: nothing of the last one's storage or worker."""
        self.driver.get('about:blank')
        self.url = url

    def layouts(self, menu):
        """The pad only with touch; on each device beside or below the canvas, whole, every key
        inside the screen; the canvas at a whole factor where one fits."""
        emulate(self.driver, TABLET_LANDSCAPE, touch=False)
        self.open_page()
        page.wait_for_screen(self.driver, *menu)
        self.check('without touch the pad stays hidden', not pad_shown(self.driver) and
                   self.driver.execute_script(
                       "return document.getElementById('pad-toggle').hidden"))
        # The first touch on a page with a fine pointer shows it.
        touch(self.driver, 500, 5)
        self.check('the first touch shows the pad', page.wait_until(
            lambda: pad_shown(self.driver), 3))
        for device in (TABLET_LANDSCAPE, TABLET_PORTRAIT, PHONE_PORTRAIT, PHONE_LANDSCAPE):
            name, width, height, _ = device
            emulate(self.driver, device)
            self.open_page()
            wrong = page.wait_for_screen(self.driver, *menu)
            canvas, pad = rect(self.driver, '#screen'), rect(self.driver, '#pad')
            keys = self.driver.execute_script("""
                return Array.from(document.querySelectorAll('#pad button')).map(function(b) {
                  var r = b.getBoundingClientRect();
                  return [b.getAttribute('aria-label'), r.left, r.top, r.right, r.bottom];
                });""")
            inside = [k[0] for k in keys if k[1] >= 0 and k[2] >= 0 and k[3] <= width and
                      k[4] <= height and k[3] - k[1] >= 28 and k[4] - k[2] >= 22]
            apart = (pad[0] >= canvas[2] - 0.5 if width > height else pad[1] >= canvas[3] - 0.5)
            self.check('%s: the pad shows every key, whole, on the screen' % name,
                       pad_shown(self.driver) and [k[0] for k in keys] == KEY_NAMES and
                       inside == KEY_NAMES, str(keys))
            self.check('%s: the pad is %s the canvas, which shows the whole menu' %
                       (name, 'beside' if width > height else 'below'), apart and wrong == 0,
                       'canvas %s, pad %s, %d pixels differ' % (canvas, pad, wrong))
            # On these dense screens the picture fills what the pad leaves (one side at least).
            across, down = canvas[2] - canvas[0], canvas[3] - canvas[1]
            top = rect(self.driver, '#bar')[3]
            room = (width, pad[1] - top) if height > width else (pad[0], height - top)
            self.check('%s: the picture fills the room the pad leaves' % name,
                       across >= room[0] - 2 or down >= room[1] - 2,
                       'canvas %s in %s' % (canvas, room))
            screenshot(self.driver, 'pad_%s_%dx%d' % (name.split(',')[0], width, height))
        # Where a whole factor fits, the canvas keeps it: on the tablet in landscape, 1 x.
        emulate(self.driver, TABLET_LANDSCAPE)
        self.open_page()
        page.wait_for_screen(self.driver, *menu)
        canvas = rect(self.driver, '#screen')
        self.check('tablet, landscape: the canvas is 800 x 600, a whole factor',
                   (canvas[2] - canvas[0], canvas[3] - canvas[1]) == (800, 600), str(canvas))
        # Fullscreen keeps the keys beside the picture.
        box = rect(self.driver, '#fullscreen')
        touch(self.driver, (box[0] + box[2]) / 2, (box[1] + box[3]) / 2)
        full = page.wait_until(lambda: self.driver.execute_script(
            'return document.fullscreenElement === document.documentElement'), 3)
        time.sleep(0.3)
        canvas, pad = rect(self.driver, '#screen'), rect(self.driver, '#pad')
        self.check('fullscreen keeps the pad beside the canvas', full and pad_shown(self.driver)
                   and pad[0] >= canvas[2] - 0.5, 'canvas %s, pad %s' % (canvas, pad))
        self.driver.execute_script('if (document.fullscreenElement) document.exitFullscreen();')

    def play_by_touch(self):
        """Keys tapped on the pad play as the keyboard's: the library, a quest, a step; a held
        key repeats and shows pressed."""
        steps = [([], 300), (['Enter'], 100), (['Down'] * TUTORIAL + ['Enter'], 200),
                 (['Enter'], 300), (['Space'], 300), (['Right'], 100), (['Down'], 100)]
        screens = page.native_screens(self.scratch, steps, SHIPPED)
        emulate(self.driver, TABLET_LANDSCAPE)
        # The page's sound output, to see it start.
        added = self.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': """
            window.kwContexts = [];
            var Real = window.AudioContext;
            window.AudioContext = function(options) {
              var context = new Real(options);
              window.kwContexts.push(context);
              return context;
            };
            window.AudioContext.prototype = Real.prototype;"""})
        try:
            self.open_page()
        finally:
            self.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument',
                                        {'identifier': added['identifier']})
        page.wait_for_screen(self.driver, *screens[0])
        names = ['a tap on Enter opens the quest library',
                 'the arrows and Enter start the Mill Cellar', 'Enter shows its briefing',
                 'Space brings the hero\'s turn', 'Right steps the hero east',
                 'Down steps him south']
        for (keys, _), (expected, mask), name in zip(steps[1:], screens[1:], names):
            tap_keys(self.driver, keys)
            if name == names[0]:
                # The browser allows sound only at a finger's lift, after the key went.
                states = page.wait_until(lambda: self.driver.execute_script(
                    'return window.kwContexts.map(function(c) { return c.state; })') ==
                    ['running'], 3)
                self.check('the first tap starts the sound output', states)
            wrong = page.wait_for_screen(self.driver, expected, mask)
            self.check('the pad: %s as the keyboard does' % name, wrong == 0,
                       '%d pixels differ' % wrong)
        screenshot(self.driver, 'board_tablet_1024x768')
        # A held key: pressed at once, again after a pause, then steadily; shown pressed.
        self.driver.execute_script("""
            window.kwPresses = [];
            window.addEventListener('keydown', function(e) {
              if (e.code === 'PageDown') window.kwPresses.push([Date.now(), e.repeat]);
            });""")
        box = rect(self.driver, '#pad button[aria-label="Page Down"]')
        self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
            'type': 'touchStart',
            'touchPoints': [{'x': (box[0] + box[2]) / 2, 'y': (box[1] + box[3]) / 2}]})
        time.sleep(0.3)
        pressed = self.driver.execute_script(
            "return document.querySelector('#pad button[aria-label=\"Page Down\"]')"
            ".classList.contains('kw-pressed')")
        time.sleep(0.75)
        self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd',
                                                                  'touchPoints': []})
        time.sleep(0.3)
        presses = self.driver.execute_script('return window.kwPresses')
        released = self.driver.execute_script(
            "return !document.querySelector('#pad button[aria-label=\"Page Down\"]')"
            ".classList.contains('kw-pressed')")
        repeats = [p for p in presses[1:] if p[1]]
        self.check('a held key presses once, repeats after a pause until let go, shown pressed',
                   pressed and released and presses and not presses[0][1] and
                   5 <= len(repeats) == len(presses) - 1 <= 9 and
                   presses[1][0] - presses[0][0] >= 300, str(presses))

    def type_a_number(self):
        """The pad's digits type the options' monster AI level as the keyboard's do."""
        steps = [([], 300), (['Down', 'Down', 'Enter'], 100), (['Up', 'Up', 'Up', 'Enter'], 100),
                 (['Bksp', 'Bksp', '2', '1'], 100)]
        screens = page.native_screens(self.scratch, steps, SHIPPED)
        emulate(self.driver, PHONE_PORTRAIT)
        self.open_page()
        page.wait_for_screen(self.driver, *screens[0])
        wrong = 0
        for (keys, _), screen in zip(steps[1:], screens[1:]):
            # The text entry forgets a key that comes while it takes the one before (it flushes
            # the keyboard after each character, against a held key's repeat): a player's pace.
            tap_keys(self.driver, keys, 0.5)
            wrong = page.wait_for_screen(self.driver, *screen)
        screenshot(self.driver, 'typing_phone_390x844')
        self.check('the pad\'s digits type a number as the keyboard\'s', wrong == 0,
                   '%d pixels differ' % wrong)

    def editor_by_touch(self):
        """In the editor a long press samples the cell under the finger, as a right click does,
        and a tap paints it elsewhere, as a click does."""
        steps = [([], 300), (['Down', 'Enter'], 100), (['Down'] * TUTORIAL + ['Enter'], 300),
                 (['mouse 200 1100 2', 'mouse 200 1100 0'], 100),
                 (['mouse 500 1300 1', 'mouse 500 1300 0'], 100),
                 (['mouse %d 1600 1' % (100 * x) for x in range(4, 10)] +
                  ['mouse 900 1600 0'], 100)]
        screens = page.native_screens(self.scratch, steps, SHIPPED)
        emulate(self.driver, TABLET_LANDSCAPE)
        self.open_page()
        page.wait_for_screen(self.driver, *screens[0])
        for (keys, _), screen in zip(steps[1:3], screens[1:3]):
            tap_keys(self.driver, keys)
            page.wait_for_screen(self.driver, *screen)
        canvas = rect(self.driver, '#screen')
        scale = (canvas[2] - canvas[0]) / 800

        def cell(x, y):
            return canvas[0] + (11 + 25 * x + 12) * scale, canvas[1] + (11 + 25 * y + 12) * scale
        touch(self.driver, *cell(2, 11), hold=0.8)
        wrong = page.wait_for_screen(self.driver, *screens[3])
        self.check('the editor: a long press samples the cell as a right click does',
                   wrong == 0, '%d pixels differ' % wrong)
        touch(self.driver, *cell(5, 13))
        wrong = page.wait_for_screen(self.driver, *screens[4])
        self.check('the editor: a tap paints one cell as a click does', wrong == 0,
                   '%d pixels differ' % wrong)
        # A drag along a row paints every cell on the way.
        (x0, y0), (x1, _) = cell(4, 16), cell(9, 16)
        self.driver.execute_cdp_cmd('Input.dispatchTouchEvent',
                                    {'type': 'touchStart', 'touchPoints': [{'x': x0, 'y': y0}]})
        for i in range(1, 31):
            time.sleep(0.02)
            self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
                'type': 'touchMove', 'touchPoints': [{'x': x0 + (x1 - x0) * i / 30, 'y': y0}]})
        self.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd',
                                                                  'touchPoints': []})
        wrong = page.wait_for_screen(self.driver, *screens[5])
        self.check('the editor: a drag paints a line as the mouse does', wrong == 0,
                   '%d pixels differ' % wrong)

    def hide_the_pad(self, menu):
        """A player with a keyboard hides the pad; the page remembers it."""
        emulate(self.driver, TABLET_PORTRAIT)
        self.open_page()
        page.wait_for_screen(self.driver, *menu)
        below = rect(self.driver, '#screen')
        box = rect(self.driver, '#pad-toggle')
        touch(self.driver, (box[0] + box[2]) / 2, (box[1] + box[3]) / 2)
        hidden = page.wait_until(lambda: not pad_shown(self.driver), 3)
        centred = rect(self.driver, '#screen')
        self.open_page()
        page.wait_for_screen(self.driver, *menu)
        kept = not pad_shown(self.driver)
        box = rect(self.driver, '#pad-toggle')
        touch(self.driver, (box[0] + box[2]) / 2, (box[1] + box[3]) / 2)
        back = page.wait_until(lambda: pad_shown(self.driver), 3)
        self.check('the Keys button hides the pad, the canvas takes the room, a reload keeps it',
                   hidden and kept and back and centred[1] > below[1],
                   'canvas with the pad %s, without %s' % (below, centred))

    def manifest(self):
        """The manifest as the browser reads it: no errors, our name, icons, a dark colour."""
        self.open_page()
        found = self.driver.execute_cdp_cmd('Page.getAppManifest', {})
        data = json.loads(found.get('data') or '{}')
        icons = data.get('icons', [])
        sizes = []
        for icon in icons:
            path = os.path.join(WEB_DIR, icon['src'])
            real = png_size(path) if os.path.exists(path) else None
            sizes.append((icon['sizes'], '%dx%d' % real if real else None))
        self.check('the manifest reads without errors, names the game, fullscreen, landscape',
                   not found.get('errors') and data.get('name') == 'Kryptwalk' and
                   data.get('display') in ('fullscreen', 'standalone') and
                   data.get('orientation', '').startswith('landscape') and
                   data.get('theme_color', '#fff').startswith('#1'),
                   str(found.get('errors')) + ' ' + str(data))
        self.check('its icons are there at their sizes, 192 and 512 among them',
                   sizes and all(s == r for s, r in sizes) and
                   {'192x192', '512x512'} <= {s for s, _ in sizes}, str(sizes))

    def offline_and_rebuilt(self, menu):
        """One visit; then with the server gone the page starts from what its worker kept; a
        rebuilt page is taken at the next visit, said once, and the quests in storage stay."""
        folder = os.path.join(self.scratch, 'site')
        shutil.copytree(WEB_DIR, folder, ignore=shutil.ignore_patterns(
            'CMakeFiles', 'src', 'tools', '*.a', 'kwreplay*', '*.ninja', 'CMake*'))
        server = serve(folder)
        port = server.server_address[1]
        self.fresh('http://127.0.0.1:%d/' % port)
        emulate(self.driver, TABLET_LANDSCAPE)
        try:
            started = self.open_page()
            page.wait_for_screen(self.driver, *menu)
            print('figure: the first visit showed the main menu after %.2f s'
                  % (time.time() - started))
            kept = self.driver.execute_async_script("""
                var done = arguments[arguments.length - 1];
                navigator.serviceWorker.ready.then(function() {
                  return caches.keys();
                }).then(function(names) {
                  return caches.open(names[0]).then(function(c) { return c.keys(); });
                }).then(function(requests) {
                  done(requests.map(function(r) { return r.url.split('/').pop(); }).sort());
                }, function(e) { done(String(e)); });""")
            self.check('after one visit the worker keeps the page\'s files',
                       isinstance(kept, list) and
                       {'index.html', 'kryptwalk.js', 'kryptwalk.wasm', 'kryptwalk.data'} <=
                       set(kept), str(kept))
            # A quest of the player's own in the browser's storage.
            crypt = open(os.path.join(GAME_DIR, 'QUESTS', '09CRYPT.QST'), 'rb').read()
            incoming = os.path.join(self.scratch, 'mine')
            os.makedirs(incoming)
            with open(os.path.join(incoming, 'mine.qst'), 'wb') as f:
                f.write(crypt)
            chooser = self.driver.find_element(By.ID, 'quest-file')
            self.driver.execute_script('arguments[0].hidden = false;', chooser)
            chooser.send_keys(os.path.join(incoming, 'mine.qst'))
            page.wait_until(lambda: '/player/QUESTS/MINE.QST' in page.stored_files(self.driver))
            started = self.open_page()
            page.wait_for_screen(self.driver, *menu)
            print('figure: a visit from the kept files showed the main menu after %.2f s'
                  % (time.time() - started))
            stop(server)
            started = self.open_page()
            wrong = page.wait_for_screen(self.driver, *menu)
            print('figure: with the server gone the main menu stood after %.2f s'
                  % (time.time() - started))
            self.check('with the server gone a reload reaches the main menu', wrong == 0,
                       '%d pixels differ' % wrong)
            screenshot(self.driver, 'offline')
            # A new build on the server: another page and another worker.
            with open(os.path.join(folder, 'index.html')) as f:
                html = f.read()
            with open(os.path.join(folder, 'index.html'), 'w') as f:
                f.write(html.replace('<title>', '<meta name="kw-build" content="2"><title>'))
            with open(os.path.join(folder, 'sw.js')) as f:
                worker = f.read()
            with open(os.path.join(folder, 'sw.js'), 'w') as f:
                f.write(worker.replace("var VERSION = '", "var VERSION = 'rebuilt"))
            server = serve(folder, port)
            self.open_page()
            rebuilt = page.wait_until(lambda: self.driver.execute_script(
                "return !!document.querySelector('meta[name=\"kw-build\"]')"), 15)
            wrong = page.wait_for_screen(self.driver, *menu)
            said = page.wait_until(lambda: page.notice(self.driver), 5)
            files = page.stored_files(self.driver)
            self.check('a rebuilt page is taken at the next visit and says so',
                       rebuilt and wrong == 0 and
                       said == 'A new version of the game has been taken.', said)
            self.check('the quests in storage stay across the new version',
                       files.get('/player/QUESTS/MINE.QST') == crypt and
                       'MINE.QST' in page.listed_quests(self.driver))
            self.open_page()
            page.wait_for_screen(self.driver, *menu)
            time.sleep(0.5)
            said = page.notice(self.driver)
            self.check('the new version is said only once', said == '', said)
        finally:
            stop(server)


def main():
    for needed in ('index.html', 'kryptwalk.js', 'kryptwalk.wasm', 'kryptwalk.data', 'sw.js'):
        if not os.path.exists(os.path.join(WEB_DIR, needed)):
            print('skipped: no page in %s (./kw web --no-serve builds it)' % WEB_DIR)
            return 77
    scratch = tempfile.mkdtemp(prefix='kw_tablet_')
    server = serve(WEB_DIR)
    driver = None
    try:
        downloads = os.path.join(scratch, 'downloads')
        os.makedirs(downloads)
        try:
            driver = page.start_browser(os.path.join(scratch, 'profile'), downloads)
        except WebDriverException as e:
            print('skipped: Chromium cannot start here: %s' % str(e).strip().splitlines()[0])
            return 77
        checks = Checks(driver, 'http://127.0.0.1:%d/' % server.server_address[1], scratch,
                        downloads)
        menu = page.native_screens(scratch, [([], 300)], SHIPPED)[0]
        checks.layouts(menu)
        checks.play_by_touch()
        checks.type_a_number()
        checks.editor_by_touch()
        checks.hide_the_pad(menu)
        checks.manifest()
        checks.offline_and_rebuilt(menu)
        print('%d passed, %d failed' % (checks.passed, checks.failed))
        return 1 if checks.failed else 0
    finally:
        if driver:
            driver.quit()
        stop(server)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
