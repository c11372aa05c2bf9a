// The page's side of the web backend: the canvas, the page's events, Web Audio, the browser's
// storage and the quest files that come and go. The program calls the kw_js_* functions; the
// page's events call the program's kw_* exports, always while the program waits at a poll
// point (the page's script and the program share one thread).
mergeInto(LibraryManager.library, {
  $KW: {
    // The places of the keys (USB keyboard usages, as the program's keyboard table numbers
    // them) by KeyboardEvent.code.
    places: (function() {
      var p = {
        Enter: 40, Escape: 41, Backspace: 42, Tab: 43, Space: 44, Minus: 45, Equal: 46,
        BracketLeft: 47, BracketRight: 48, Backslash: 49, Semicolon: 51, Quote: 52,
        Backquote: 53, Comma: 54, Period: 55, Slash: 56, CapsLock: 57,
        Insert: 73, Home: 74, PageUp: 75, Delete: 76, End: 77, PageDown: 78,
        ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82, NumLock: 83,
        NumpadDivide: 84, NumpadMultiply: 85, NumpadSubtract: 86, NumpadAdd: 87,
        NumpadEnter: 88, Numpad0: 98, NumpadDecimal: 99, IntlBackslash: 100
      };
      for (var i = 0; i < 26; ++i) p['Key' + String.fromCharCode(65 + i)] = 4 + i;
      for (var d = 1; d <= 9; ++d) p['Digit' + d] = 29 + d;
      p.Digit0 = 39;
      for (var f = 1; f <= 12; ++f) p['F' + f] = 57 + f;
      for (var n = 1; n <= 9; ++n) p['Numpad' + n] = 88 + n;
      return p;
    })(),
    wake: null,  // ends the program's current wait
    waitTimer: 0,
    storage: false,  // the player's folder lives in the browser's storage
    audio: null,
    canvas: null,
    context: null,
    image: null,
    framePending: false,
    ended: false,
    restart: null,  // starts the program again, while it waits after a plain end
    held: '',       // the key that started it again, until it is let go

    element: function(id) { return document.getElementById(id); },

    say: function(sentence) {
      var notice = KW.element('notice');
      if (!notice) return;
      notice.textContent = sentence;
      notice.hidden = !sentence;
    },

    wakeProgram: function() {
      var wake = KW.wake;
      if (!wake) return;
      KW.wake = null;
      clearTimeout(KW.waitTimer);
      wake();
    },

    // The largest whole factor of the screen that fits the stage, in the screen's own pixels
    // (so that every screen pixel is the same number of device pixels); a stage smaller than
    // the screen shrinks it. On a dense screen (a tablet's, a phone's), where one device pixel
    // more or less is not seen, a whole factor smaller than one page pixel a screen pixel
    // would leave the picture tiny: there the picture fills the stage instead.
    fit: function() {
      var canvas = KW.canvas, stage = KW.element('stage');
      if (!canvas || !stage) return;
      var ratio = window.devicePixelRatio || 1;
      var w = canvas.width, h = canvas.height;
      var availW = stage.clientWidth * ratio, availH = stage.clientHeight * ratio;
      var factor = Math.floor(Math.min(availW / w, availH / h));
      var cssW, cssH;
      if (factor >= Math.max(1, Math.floor(ratio))) {
        cssW = w * factor / ratio;
        cssH = h * factor / ratio;
      } else {
        var shrink = Math.min(availW / w, availH / h);
        cssW = Math.max(1, Math.floor(w * shrink)) / ratio;
        cssH = Math.max(1, Math.floor(h * shrink)) / ratio;
      }
      canvas.style.width = cssW + 'px';
      canvas.style.height = cssH + 'px';
    },

    toggleFullscreen: function() {
      var stage = KW.element('stage');
      if (document.fullscreenElement) {
        document.exitFullscreen();
      } else if (stage && stage.requestFullscreen) {
        // With the keys on the screen the whole page goes fullscreen, keeping them.
        var whole = document.body.classList.contains('kw-pad');
        (whole ? document.documentElement : stage).requestFullscreen().catch(function() {});
      }
    },

    // The first key or click: the browser lets the page make sound from now on.
    startAudio: function() {
      if (KW.audio) {
        // A finger's press comes before the browser allows sound (at its lift): the output
        // made then starts at the next event that allows it.
        if (KW.audio.context && !KW.audio.ran) KW.audio.context.resume();
        return;
      }
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) {
        KW.audio = 'none';
        return;
      }
      try {
        var context = new Context();
        var frames = 2048;
        var node = context.createScriptProcessor(frames, 0, 2);
        _kw_audio_begin(context.sampleRate, frames);
        node.onaudioprocess = function(e) {
          if (KW.audio) KW.audio.ran = true;
          var out = e.outputBuffer, n = out.length;
          var left = out.getChannelData(0), right = out.getChannelData(1);
          var at = _kw_audio_render(n) >> 1;
          if (!at) {
            left.fill(0);
            right.fill(0);
            return;
          }
          var heap = HEAP16;
          for (var i = 0; i < n; ++i) {
            left[i] = heap[at + 2 * i] / 32768;
            right[i] = heap[at + 2 * i + 1] / 32768;
          }
          // Long silence: the output rests until the program queues a sound.
          if (_kw_audio_pause_wanted()) context.suspend();
        };
        node.connect(context.destination);
        if (context.resume) context.resume();
        KW.audio = { context: context, node: node };
      } catch (e) {
        KW.audio = 'none';
      }
    },

    // Play again: the program runs afresh. The key that asked for it reaches only this page,
    // never the new run (where Enter would choose NEW QUEST), not even as it repeats.
    playAgain: function(code) {
      var restart = KW.restart;
      if (!restart) return;
      KW.restart = null;
      KW.held = code || '';
      KW.ended = false;
      var again = KW.element('again'), stage = KW.element('stage');
      if (again) again.hidden = true;
      if (stage) stage.classList.remove('ended');
      KW.say('');
      setTimeout(restart, 0);
    },

    onKey: function(e) {
      if (KW.held && e.code === KW.held && e.repeat) {
        e.preventDefault();
        return;
      }
      KW.held = '';
      if (KW.asking) {
        // The question over the canvas takes Enter (Continue) and Esc (Start afresh); no key
        // of it reaches the game, nor its repeats.
        var answer = e.code === 'Enter' || e.code === 'NumpadEnter' ? 1 :
                     e.code === 'Escape' ? 0 : -1;
        if (answer >= 0 && !e.repeat && !e.altKey) KW.asking(answer, e.code);
        if (answer >= 0 || !(e.ctrlKey || e.metaKey)) e.preventDefault();
        return;
      }
      if (KW.ended) {
        if (KW.restart && (e.code === 'Enter' || e.code === 'NumpadEnter') && !e.repeat &&
            !e.altKey) {
          e.preventDefault();
          KW.playAgain(e.code);
        }
        return;
      }
      var target = e.target;
      if (target && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' ||
                     target.tagName === 'SELECT')) {
        return;
      }
      KW.startAudio();
      if (e.code === 'F11' || (e.code === 'Enter' && e.altKey)) {
        e.preventDefault();
        if (!e.repeat) KW.toggleFullscreen();
        return;
      }
      if (e.code === 'F12' || e.isComposing || e.key === 'Dead' || e.key === 'Process') return;
      var place = KW.places[e.code] || 0;
      var key = e.key || '';
      var codePoint = key.length > 0 ? key.codePointAt(0) : 0;
      if (String.fromCodePoint(codePoint) !== key) codePoint = 0;  // a name such as "Shift"
      if (!place && !codePoint) return;
      var letter = /^[a-zA-Z]$/.test(key) ? key.toLowerCase().charCodeAt(0) : 0;
      var modifiers = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey || e.metaKey ? 4 : 0);
      _kw_key(place, modifiers, codePoint, letter);
      // The page keeps the keys the game uses (scrolling, going back, moving the focus, the
      // function keys); the browser's own shortcuts with Control or Meta stay the browser's.
      if (!(e.ctrlKey || e.metaKey) || place === 0 || !/^Key|^Digit/.test(e.code)) {
        e.preventDefault();
      }
      KW.wakeProgram();
    },

    onPointer: function(e) {
      if (KW.ended || KW.asking) return;
      var rect = KW.canvas.getBoundingClientRect();
      _kw_pointer(e.clientX - rect.left, e.clientY - rect.top, rect.width, rect.height,
                  e.buttons & 7);
      KW.wakeProgram();
    },

    listQuests: function() {
      var list = KW.element('quest-list');
      if (!list) return;
      var names = [];
      try {
        names = FS.readdir('/player/QUESTS').filter(function(n) {
          return n !== '.' && n !== '..' && FS.isFile(FS.stat('/player/QUESTS/' + n).mode);
        });
      } catch (e) {
      }
      names.sort();
      list.textContent = '';
      names.forEach(function(name) {
        var item = document.createElement('li');
        var link = document.createElement('a');
        link.href = '#';
        link.textContent = name;
        link.title = 'Download ' + name;
        link.addEventListener('click', function(e) {
          e.preventDefault();
          KW.download('/player/QUESTS/' + name, name);
        });
        item.appendChild(link);
        list.appendChild(item);
      });
    },

    download: function(path, name) {
      var bytes;
      try {
        bytes = FS.readFile(path);
      } catch (e) {
        return;
      }
      var url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      var link = document.createElement('a');
      link.href = url;
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(function() { URL.revokeObjectURL(url); }, 10000);
    },

    // The session's recording lives in a store of its own, as the pieces it grew by: a sync
    // adds only what is new. A file emptied or cut (a fresh start, a continue) is stored whole
    // in place of its pieces, in one transaction.
    session: { db: null, pieces: 0, stored: 0, whole: false },
    sessionPath: '/player/LASTRUN.REC',

    // The page that holds the session's lock records; a second tab of the game on the same
    // browser neither continues nor overwrites the first one's session, and says so.
    openSession: function(done) {
      if (!navigator.locks) {
        KW.openSessionStore(done);
        return;
      }
      navigator.locks.request('kryptwalk-session', { ifAvailable: true }, function(lock) {
        if (!lock) {
          KW.sessionNotice = 'The game runs in another tab too: this one\'s session is not kept.';
          done();
          return;
        }
        KW.openSessionStore(done);
        return new Promise(function() {});  // held as long as the page lives
      });
    },

    openSessionStore: function(done) {
      var request;
      try {
        request = window.indexedDB.open('kryptwalk-session', 1);
      } catch (e) {
        done();
        return;
      }
      request.onupgradeneeded = function() { request.result.createObjectStore('pieces'); };
      request.onerror = function(e) {
        e.preventDefault();
        done();
      };
      request.onsuccess = function() {
        var db = request.result;
        var got = db.transaction('pieces', 'readonly').objectStore('pieces').getAll();
        got.onerror = function(e) {
          e.preventDefault();
          done();
        };
        got.onsuccess = function() {
          var pieces = got.result || [], size = 0;
          pieces.forEach(function(p) { size += p.length; });
          var bytes = new Uint8Array(size), at = 0;
          pieces.forEach(function(p) {
            bytes.set(p, at);
            at += p.length;
          });
          try {
            FS.writeFile(KW.sessionPath, bytes);
            KW.session = { db: db, pieces: pieces.length, stored: size, whole: false };
          } catch (e) {
          }
          done();
        };
      };
    },

    syncSession: function() {
      var s = KW.session;
      if (!s.db) return;
      var bytes;
      try {
        bytes = FS.readFile(KW.sessionPath);
      } catch (e) {
        return;
      }
      if (!s.whole && bytes.length === s.stored) return;
      try {
        var store = s.db.transaction('pieces', 'readwrite').objectStore('pieces');
        if (s.whole || bytes.length < s.stored) {
          store.clear();
          store.put(bytes, 0);
          s.pieces = 1;
        } else {
          store.put(bytes.slice(s.stored), s.pieces++);
        }
        s.stored = bytes.length;
        s.whole = false;
      } catch (e) {
      }
    },

    // Continue or Start afresh, over the canvas (Enter or Esc, or a click).
    ask: function(question, answered) {
      var box = KW.element('resume'), stage = KW.element('stage');
      var text = KW.element('resume-question');
      if (!box) {
        answered(0);
        return;
      }
      if (text) text.textContent = question;
      box.hidden = false;
      if (stage) stage.classList.add('asking');
      KW.asking = function(answer, code) {
        KW.asking = null;
        KW.held = code || '';
        box.hidden = true;
        if (stage) stage.classList.remove('asking');
        answered(answer);
      };
    },

    saveInBackground: function() {
      if (!KW.storage) return;
      FS.syncfs(false, function(err) {
        if (err) KW.say('The browser\'s storage refused the quest; it lasts only as long as this page.');
      });
    },

    importFiles: function(files) {
      var answers = [];
      var pending = files.length;
      Array.prototype.forEach.call(files, function(file) {
        file.arrayBuffer().then(function(buffer) {
          var bytes = new Uint8Array(buffer);
          var data = _malloc(Math.max(1, bytes.length));
          HEAPU8.set(bytes, data);
          var name = allocateUTF8(file.name);
          answers.push(UTF8ToString(_kw_import_quest(name, data, bytes.length)));
          _free(name);
          _free(data);
        }, function() {
          answers.push(file.name + ' was not taken: the browser could not read it.');
        }).then(function() {
          if (--pending > 0) return;
          KW.saveInBackground();
          KW.listQuests();
          KW.say(answers.join(' '));
        });
      });
    },

    start: function() {
      KW.say(Module.startNotice || '');
      KW.canvas = KW.element('screen');
      KW.context = KW.canvas.getContext('2d', { alpha: false });
      window.addEventListener('resize', KW.fit);
      document.addEventListener('fullscreenchange', function() { KW.fit(); });
      window.addEventListener('keydown', KW.onKey);
      window.addEventListener('pointerup', KW.startAudio, true);
      window.addEventListener('keyup', function(e) {
        if (e.code === KW.held) KW.held = '';
      });
      var again = KW.element('again');
      if (again)
        again.addEventListener('click', function() {
          again.blur();
          KW.playAgain('');
        });
      var manual = KW.element('manual'), reader = KW.element('reader');
      if (manual && reader) {
        manual.addEventListener('click', function() {
          manual.blur();
          var frame = KW.element('reader-page');
          if (frame && !frame.getAttribute('src')) frame.setAttribute('src', 'manual.html');
          reader.hidden = !reader.hidden;
        });
        var close = KW.element('reader-close');
        if (close)
          close.addEventListener('click', function() {
            close.blur();
            reader.hidden = true;
          });
      }
      var canvas = KW.canvas;
      canvas.addEventListener('pointerdown', function(e) {
        KW.startAudio();
        if (canvas.setPointerCapture) canvas.setPointerCapture(e.pointerId);
        e.preventDefault();
        KW.onPointer(e);
      });
      canvas.addEventListener('pointermove', KW.onPointer);
      canvas.addEventListener('pointerup', KW.onPointer);
      canvas.addEventListener('pointercancel', KW.onPointer);
      canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });
      var go = KW.element('continue'), afresh = KW.element('afresh');
      if (go)
        go.addEventListener('click', function() {
          go.blur();
          if (KW.asking) KW.asking(1, '');
        });
      if (afresh)
        afresh.addEventListener('click', function() {
          afresh.blur();
          if (KW.asking) KW.asking(0, '');
        });
      // What the session's recording gained goes into storage before the page goes.
      window.addEventListener('pagehide', KW.syncSession);
      document.addEventListener('visibilitychange', function() {
        if (document.visibilityState === 'hidden') KW.syncSession();
      });
      window.addEventListener('beforeunload', function(e) {
        KW.syncSession();
        // The editor asks before it closes; a page can only ask through the browser.
        if (!KW.ended && _kw_close_guarded()) {
          e.preventDefault();
          e.returnValue = '';
        }
      });
      document.addEventListener('dragover', function(e) { e.preventDefault(); });
      document.addEventListener('drop', function(e) {
        e.preventDefault();
        if (e.dataTransfer && e.dataTransfer.files.length) KW.importFiles(e.dataTransfer.files);
      });
      var chooser = KW.element('quest-file');
      if (chooser) {
        chooser.addEventListener('change', function() {
          if (chooser.files.length) KW.importFiles(chooser.files);
          chooser.value = '';
          chooser.blur();
        });
      }
      var open = KW.element('open-quest');
      if (open)
        open.addEventListener('click', function() {
          open.blur();
          chooser.click();
        });
      var full = KW.element('fullscreen');
      if (full)
        full.addEventListener('click', function() {
          full.blur();
          KW.toggleFullscreen();
        });
      KW.fit();
    }
  },

  kw_js_start__deps: ['$KW'],
  kw_js_start: function() { KW.start(); },

  // The program waits at most `ms` milliseconds; an event of the page ends the wait early.
  kw_js_wait__deps: ['$KW'],
  kw_js_wait: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      KW.wake = wakeUp;
      KW.waitTimer = setTimeout(KW.wakeProgram, ms);
    });
  },

  kw_js_request_frame__deps: ['$KW'],
  kw_js_request_frame: function() {
    if (KW.framePending) return;
    KW.framePending = true;
    requestAnimationFrame(function() {
      KW.framePending = false;
      _kw_present();
    });
  },

  kw_js_put_image__deps: ['$KW'],
  kw_js_put_image: function(rgba, width, height, left, top, right, bottom) {
    var canvas = KW.canvas;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      KW.fit();
    }
    // The changed rectangle goes into the page's own copy of the picture and from there into
    // the canvas: nothing else is copied.
    var image = KW.image;
    if (!image || image.width !== width || image.height !== height) {
      image = KW.image = KW.context.createImageData(width, height);
    }
    var rowBytes = (right - left + 1) * 4;
    for (var y = top; y <= bottom; ++y) {
      var at = (y * width + left) * 4;
      image.data.set(HEAPU8.subarray(rgba + at, rgba + at + rowBytes), at);
    }
    KW.context.putImageData(image, 0, 0, left, top, right - left + 1, bottom - top + 1);
  },

  kw_js_notice__deps: ['$KW'],
  kw_js_notice: function(sentence) { KW.say(UTF8ToString(sentence)); },

  kw_js_mount__deps: ['$KW', '$IDBFS'],
  kw_js_mount: function(folder) {
    return Asyncify.handleSleep(function(wakeUp) {
      var path = UTF8ToString(folder);
      try { FS.mkdir(path); } catch (e) {}
      var indexedDB = null;
      try { indexedDB = window.indexedDB; } catch (e) {}
      if (!indexedDB) {
        wakeUp(0);
        return;
      }
      // The session's recording is stored in pieces of its own, never whole with the folder.
      var localSet = IDBFS.getLocalSet;
      IDBFS.getLocalSet = function(mount, callback) {
        localSet(mount, function(err, set) {
          if (set && set.entries) delete set.entries[KW.sessionPath];
          callback(err, set);
        });
      };
      try {
        FS.mount(IDBFS, {}, path);
      } catch (e) {
        wakeUp(0);
        return;
      }
      FS.syncfs(true, function(err) {
        KW.storage = !err;
        KW.listQuests();
        KW.openSession(function() {
          if (KW.sessionNotice) KW.say(KW.sessionNotice);
          wakeUp(err ? 0 : 1);
        });
      });
    });
  },

  // Saves the player's folder; 0 when the storage refused (a page without storage keeps its
  // files in memory, which never refuses).
  kw_js_save__deps: ['$KW'],
  kw_js_save: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      if (!KW.storage) {
        wakeUp(1);
        return;
      }
      FS.syncfs(false, function(err) { wakeUp(err ? 0 : 1); });
    });
  },

  kw_js_session_sync__deps: ['$KW'],
  kw_js_session_sync: function(restarted) {
    if (restarted) KW.session.whole = true;
    KW.syncSession();
  },

  // The offer to continue the last session: 1 for Continue, 0 for Start afresh.
  kw_js_ask_continue__deps: ['$KW'],
  kw_js_ask_continue: function(question) {
    var text = UTF8ToString(question);
    return Asyncify.handleSleep(function(wakeUp) {
      KW.ask(text, function(answer) { wakeUp(answer); });
    });
  },

  kw_js_storage_changed__deps: ['$KW'],
  kw_js_storage_changed: function() { KW.listQuests(); },

  kw_js_offer_download__deps: ['$KW'],
  kw_js_offer_download: function(path) {
    var full = UTF8ToString(path);
    var name = full.substring(full.lastIndexOf('/') + 1);
    KW.download(full, name);
    KW.say('Screenshot ' + name + ' saved; the browser offers it as a download.');
  },

  kw_js_audio_resume__deps: ['$KW'],
  kw_js_audio_resume: function() {
    if (KW.audio && KW.audio.context) KW.audio.context.resume();
  },

  // The program's end: a plain one offers Play again over the last picture; a stop with a
  // message (on the text screen, whatever its exit code) keeps it, with the way back.
  kw_js_ended__deps: ['$KW'],
  kw_js_ended: function(status, quietly) {
    KW.ended = true;
    if (quietly) {
      KW.say('The game has ended.');
      var again = KW.element('again'), stage = KW.element('stage');
      if (again) again.hidden = false;
      if (stage) stage.classList.add('ended');
    } else {
      KW.say(
          status === 0 ?
              'The game stopped with the message on its screen. Reload the page to start it again.' :
              'The game stopped (exit code ' + status + '). Reload the page to start it again.');
    }
  },

  // After a plain end: waits for Play again (its button, or Enter).
  kw_js_wait_restart__deps: ['$KW'],
  kw_js_wait_restart: function() {
    return Asyncify.handleSleep(function(wakeUp) { KW.restart = function() { wakeUp(); }; });
  }
});
