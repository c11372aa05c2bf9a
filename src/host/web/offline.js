// The page as an app that works without a network: its service worker (sw.js) keeps the files
// of the build last taken. Before the game loads, the page asks whether a new build is there;
// one that is replaces the old files, and the page starts again on them (nothing has been
// played yet). The notice line says once that a new version has been taken.
var kryptwalkOffline = (function() {
  'use strict';

  var STORE = 'kryptwalk.version';  // the build this browser last ran
  var CHECK_LIMIT = 4000;           // milliseconds: a slow network does not hold the game back

  function stored(name, value) {
    try {
      if (value === undefined) return window.localStorage.getItem(name);
      window.localStorage.setItem(name, value);
    } catch (e) {}
    return null;
  }

  function within(promise, ms) {
    return Promise.race([promise, new Promise(function(resolve) { setTimeout(resolve, ms); })]);
  }

  // Resolves with the worker's state once it is 'activated' or 'redundant' (it failed).
  function settled(worker) {
    return new Promise(function(resolve) {
      if (worker.state === 'activated' || worker.state === 'redundant') {
        resolve(worker.state);
        return;
      }
      worker.addEventListener('statechange', function() {
        if (worker.state === 'activated' || worker.state === 'redundant') resolve(worker.state);
      });
    });
  }

  // The build kept in the browser, from the name of the worker's cache.
  function keptVersion() {
    if (!window.caches) return Promise.resolve(null);
    return caches.keys().then(function(names) {
      var mine = names.filter(function(n) { return n.indexOf('kryptwalk-') === 0; });
      return mine.length === 1 ? mine[0].substring('kryptwalk-'.length) : null;
    }, function() { return null; });
  }

  // What the notice line says as the game starts ('' for nothing).
  function noteVersion() {
    return keptVersion().then(function(version) {
      if (!version) return '';
      var last = stored(STORE);
      stored(STORE, version);
      return last && last !== version ? 'A new version of the game has been taken.' : '';
    });
  }

  // Resolves with the notice once the game may load.
  function ready() {
    var workers = navigator.serviceWorker;
    if (!workers || !window.isSecureContext || location.protocol === 'file:') {
      return Promise.resolve('');
    }
    var fromKept = !!workers.controller;  // this page came from the kept files
    var check = workers.register('sw.js', { updateViaCache: 'none' }).then(function(reg) {
      return reg.update().catch(function() {}).then(function() { return reg; });
    }).then(function(reg) {
      var incoming = reg.installing || reg.waiting;
      // The first visit came from the network: the worker keeps its files meanwhile.
      if (!incoming || !fromKept) return 'go';
      return settled(incoming).then(function(state) {
        return state === 'activated' ? 'again' : 'go';
      });
    }).catch(function() { return 'go'; });
    return within(check, CHECK_LIMIT).then(function(next) {
      if (next === 'again') {
        location.reload();
        return new Promise(function() {});  // the page starts again
      }
      return noteVersion();
    });
  }

  return { ready: ready };
})();
