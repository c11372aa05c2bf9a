// The keys under the finger: on a touch screen, a pad of the game's keys beside the canvas (in
// landscape) or below it (in portrait), never over it. A key of the pad sends the very key press
// the keyboard sends, through the page's own keyboard handler, and repeats while held as a key
// does. In the editor a finger is the mouse, and a long press is its right button.
(function() {
  'use strict';

  // What each key of the pad presses: its KeyboardEvent code and key, its name for those who
  // listen to the page, the label it shows.
  var CROSS = [
    { name: 'Up', code: 'ArrowUp', key: 'ArrowUp', label: '\u25b2', place: 'up' },
    { name: 'Left', code: 'ArrowLeft', key: 'ArrowLeft', label: '\u25c0', place: 'left' },
    { name: 'Right', code: 'ArrowRight', key: 'ArrowRight', label: '\u25b6', place: 'right' },
    { name: 'Down', code: 'ArrowDown', key: 'ArrowDown', label: '\u25bc', place: 'down' }
  ];
  var ACTIONS = [
    { name: 'Enter', code: 'Enter', key: 'Enter', label: 'Enter' },
    { name: 'Backspace', code: 'Backspace', key: 'Backspace', label: '\u232b' },
    { name: 'Escape', code: 'Escape', key: 'Escape', label: 'Esc' },
    { name: 'Space', code: 'Space', key: ' ', label: 'Space' }
  ];
  var MOVES = [
    { name: 'Page Up', code: 'PageUp', key: 'PageUp', label: 'PgUp' },
    { name: 'Page Down', code: 'PageDown', key: 'PageDown', label: 'PgDn' },
    { name: 'Home', code: 'Home', key: 'Home', label: 'Home' },
    { name: 'End', code: 'End', key: 'End', label: 'End' }
  ];
  // The keypad's digits, typed as with NumLock on: the editor's door keys (8 2 4 6) and the
  // numbers the options ask for.
  var DIGITS = [1, 2, 3, 4, 5, 6, 7, 8, 9, 0].map(function(d) {
    return { name: String(d), code: 'Numpad' + d, key: String(d), label: String(d) };
  });
  var LETTERS = 'ebmrdsyn'.split('').map(function(c) {
    return { name: c.toUpperCase(), code: 'Key' + c.toUpperCase(), key: c, label: c };
  });

  var REPEAT_DELAY = 400, REPEAT_RATE = 100;  // milliseconds, as the window repeats a held key
  var SHORTEST_PRESS = 120;                   // how long a tap shows pressed
  var LONG_PRESS = 500, SLOP = 10;            // the editor's long press: time, CSS pixels
  var STORE = 'kryptwalk.pad';                // 'hidden' or 'shown', as the player chose

  var pad = null, toggle = null, touched = false;
  var lastPointer = 0;  // when a finger or the mouse last pressed or left a key of the pad

  function remembered() {
    try { return window.localStorage.getItem(STORE); } catch (e) { return null; }
  }
  function remember(choice) {
    try { window.localStorage.setItem(STORE, choice); } catch (e) {}
  }

  function send(type, k, repeat) {
    window.dispatchEvent(new KeyboardEvent(type, {
      key: k.key, code: k.code, repeat: !!repeat, bubbles: true, cancelable: true
    }));
  }

  // --- the keys ---------------------------------------------------------------------------

  function makeKey(k) {
    var button = document.createElement('button');
    button.type = 'button';
    button.className = 'kw-key' + (k.place ? ' kw-' + k.place : '');
    button.tabIndex = -1;  // a key of the keyboard never lands on the pad
    button.setAttribute('aria-label', k.name);
    button.textContent = k.label;
    var held = null;  // {id, timer, since}

    function release() {
      if (!held) return;
      lastPointer = Date.now();
      clearTimeout(held.timer);
      var since = held.since;
      held = null;
      send('keyup', k);
      var left = SHORTEST_PRESS - (Date.now() - since);
      setTimeout(function() { if (!held) button.classList.remove('kw-pressed'); },
                 Math.max(0, left));
    }
    function repeat() {
      if (!held) return;
      send('keydown', k, true);
      held.timer = setTimeout(repeat, REPEAT_RATE);
    }
    button.addEventListener('pointerdown', function(e) {
      e.preventDefault();
      if (held) return;
      lastPointer = Date.now();
      if (button.setPointerCapture) {
        try { button.setPointerCapture(e.pointerId); } catch (err) {}
      }
      button.classList.add('kw-pressed');
      held = { id: e.pointerId, since: Date.now(), timer: 0 };
      send('keydown', k, false);
      if (held) held.timer = setTimeout(repeat, REPEAT_DELAY);
    });
    ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function(type) {
      button.addEventListener(type, function(e) {
        if (held && e.pointerId === held.id) release();
      });
    });
    // A press without a pointer (a screen reader's activation): one key press. The click that
    // follows a finger's press, wherever the browser puts it, is no second press.
    button.addEventListener('click', function(e) {
      e.preventDefault();
      if (Date.now() - lastPointer < 1000) return;
      button.classList.add('kw-pressed');
      send('keydown', k, false);
      send('keyup', k);
      setTimeout(function() { if (!held) button.classList.remove('kw-pressed'); }, SHORTEST_PRESS);
    });
    button.addEventListener('contextmenu', function(e) { e.preventDefault(); });
    return button;
  }

  function group(name, keys) {
    var box = document.createElement('div');
    box.className = 'kw-group kw-' + name;
    keys.forEach(function(k) { box.appendChild(makeKey(k)); });
    return box;
  }

  function build() {
    pad = document.createElement('div');
    pad.id = 'pad';
    pad.setAttribute('role', 'group');
    pad.setAttribute('aria-label', 'Keys');
    var keys = document.createElement('div');
    keys.className = 'kw-keys';
    keys.appendChild(group('cross', CROSS));
    keys.appendChild(group('actions', ACTIONS));
    keys.appendChild(group('moves', MOVES));
    keys.appendChild(group('digits', DIGITS));
    keys.appendChild(group('letters', LETTERS));
    pad.appendChild(keys);
    document.body.appendChild(pad);

    toggle = document.createElement('button');
    toggle.id = 'pad-toggle';
    toggle.type = 'button';
    toggle.tabIndex = -1;
    toggle.textContent = 'Keys';
    toggle.title = 'Show or hide the keys on the screen';
    toggle.addEventListener('click', function() {
      toggle.blur();
      remember(document.body.classList.contains('kw-pad') ? 'hidden' : 'shown');
      layout();
    });
    // Beside the Fullscreen button, where a narrow screen still shows it.
    var bar = document.getElementById('bar');
    var full = document.getElementById('fullscreen');
    if (bar) bar.insertBefore(toggle, full ? full.nextSibling : bar.firstChild);
  }

  // --- the layout -------------------------------------------------------------------------

  // The canvas's size on the page in a stage of w x h CSS pixels, as the page scales it: the
  // largest whole factor that fits, else (and on a dense screen below one page pixel a screen
  // pixel) filling the stage.
  function fitted(w, h) {
    var canvas = document.getElementById('screen');
    var sw = canvas ? canvas.width : 800, sh = canvas ? canvas.height : 600;
    var ratio = window.devicePixelRatio || 1;
    var factor = Math.floor(Math.min(w * ratio / sw, h * ratio / sh));
    if (factor >= Math.max(1, Math.floor(ratio))) {
      return { w: sw * factor / ratio, h: sh * factor / ratio };
    }
    var shrink = Math.min(w / sw, h / sh);
    return { w: sw * shrink, h: sh * shrink };
  }

  function layout() {
    if (!pad) return;
    var wanted = touched && remembered() !== 'hidden';
    toggle.hidden = !touched;
    toggle.setAttribute('aria-pressed', wanted ? 'true' : 'false');
    var body = document.body, stage = document.getElementById('stage');
    var bar = document.getElementById('bar');
    var top = bar ? bar.offsetHeight : 0;
    var w = window.innerWidth, h = window.innerHeight - top;
    body.classList.toggle('kw-pad', wanted);
    if (!wanted) {
      stage.style.right = stage.style.bottom = '';
      window.dispatchEvent(new Event('resize'));
      return;
    }
    var portrait = h > w;
    body.classList.toggle('kw-portrait', portrait);
    body.classList.toggle('kw-landscape', !portrait);
    // The pad takes what the picture leaves, within limits: a small pad shrinks the picture.
    var size;
    if (portrait) {
      size = Math.min(Math.max(h - fitted(w, h).h, 230), h * 0.6, 420);
      size = Math.max(size, h - fitted(w, h - size).h);
      size = Math.min(size, 420);
      stage.style.right = '';
      stage.style.bottom = size + 'px';
      pad.style.cssText = 'left:0;right:0;bottom:0;top:auto;height:' + size + 'px;width:auto';
    } else {
      size = Math.min(Math.max(w - fitted(w, h).w, 200), w * 0.5, 380);
      size = Math.max(size, w - fitted(w - size, h).w);
      size = Math.min(size, 380);
      stage.style.bottom = '';
      stage.style.right = size + 'px';
      pad.style.cssText = 'top:' + top + 'px;right:0;bottom:0;left:auto;width:' + size +
                          'px;height:auto';
    }
    // The size of a key: the largest with which every key fits.
    var keys = pad.firstChild;
    for (var key = 64; key > 26; key -= 2) {
      pad.style.setProperty('--kw-key', key + 'px');
      if (keys.scrollHeight <= pad.clientHeight - 16 && keys.scrollWidth <= pad.clientWidth - 16) {
        break;
      }
    }
    window.dispatchEvent(new Event('resize'));
  }

  // --- touch in the editor ----------------------------------------------------------------

  // While the editor is open a finger is the mouse as it was, a tap painting once and a drag
  // painting along, except that a finger held still is the right button (sampling the cell).
  // The press waits until the finger moves, lifts or is held.
  function editing() {
    try {
      return typeof Module === 'object' && Module._kw_close_guarded &&
             Module._kw_close_guarded() === 1;
    } catch (e) {
      return false;
    }
  }

  function watchTheBoard() {
    var canvas = document.getElementById('screen');
    var stage = document.getElementById('stage');
    if (!canvas || !stage) return;
    var finger = null;  // {id, x, y, state: 'waiting' | 'left' | 'right', timer}

    function mouse(x, y, buttons) {
      canvas.dispatchEvent(new PointerEvent('pointermove', {
        clientX: x, clientY: y, buttons: buttons, pointerType: 'mouse', bubbles: true
      }));
    }
    function mine(e) {
      return e.isTrusted && e.target === canvas && e.pointerType === 'touch';
    }

    stage.addEventListener('pointerdown', function(e) {
      if (!mine(e) || !editing()) return;
      e.stopPropagation();
      e.preventDefault();
      if (finger) return;  // one finger at a time is the mouse
      try { canvas.setPointerCapture(e.pointerId); } catch (err) {}
      finger = { id: e.pointerId, x: e.clientX, y: e.clientY, state: 'waiting', timer: 0 };
      mouse(e.clientX, e.clientY, 0);
      finger.timer = setTimeout(function() {
        if (!finger || finger.state !== 'waiting') return;
        finger.state = 'right';
        if (navigator.vibrate) navigator.vibrate(15);
        mouse(finger.x, finger.y, 2);
      }, LONG_PRESS);
    }, true);

    // Another finger's moves and lifts while one is the mouse go nowhere.
    function other(e) {
      return mine(e) && finger && e.pointerId !== finger.id;
    }

    stage.addEventListener('pointermove', function(e) {
      if (other(e)) e.stopPropagation();
      if (!mine(e) || !finger || e.pointerId !== finger.id) return;
      e.stopPropagation();
      if (finger.state === 'waiting') {
        if (Math.hypot(e.clientX - finger.x, e.clientY - finger.y) < SLOP) return;
        clearTimeout(finger.timer);
        finger.state = 'left';
        mouse(finger.x, finger.y, 1);
      }
      mouse(e.clientX, e.clientY, finger.state === 'right' ? 2 : 1);
    }, true);

    function lift(e) {
      if (other(e)) e.stopPropagation();
      if (!mine(e) || !finger || e.pointerId !== finger.id) return;
      e.stopPropagation();
      clearTimeout(finger.timer);
      var was = finger;
      finger = null;
      if (was.state === 'waiting' && e.type === 'pointerup') {
        // A tap: the button goes down, and up a moment later, as a click.
        mouse(was.x, was.y, 1);
        setTimeout(function() { mouse(was.x, was.y, 0); }, 60);
      } else {
        mouse(e.clientX, e.clientY, 0);
      }
    }
    stage.addEventListener('pointerup', lift, true);
    stage.addEventListener('pointercancel', lift, true);
  }

  // --- start ------------------------------------------------------------------------------

  function touchSeen() {
    if (touched) return;
    touched = true;
    layout();
  }

  function start() {
    build();
    watchTheBoard();
    var coarse = window.matchMedia && window.matchMedia('(pointer: coarse)');
    if ((coarse && coarse.matches) || navigator.maxTouchPoints > 0) touched = true;
    window.addEventListener('pointerdown', function(e) {
      if (e.pointerType === 'touch') touchSeen();
    }, true);
    window.addEventListener('touchstart', touchSeen, { capture: true, passive: true });
    window.addEventListener('resize', function(e) {
      if (e.isTrusted) layout();
    });
    window.addEventListener('orientationchange', layout);
    layout();
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
