// The page reader of browser mode. It runs in an isolated world of every page the pane shows, so the
// page's own scripts neither see it nor can change it, and it only watches: it waits on the page's own
// load event and DOM changes, and once the page shows its own "nothing found" or a hold-up, or its
// listing cards have stopped coming for the map's settle time, it reads the page as the page map says
// and reports once. A page that shows neither cards nor any link to an item has not come yet (its data
// answer is late or failed): the reader keeps waiting, and the driver's time limit ends the wait. It
// sleeps nowhere.
(function () {
  'use strict';
  if (window.top !== window) {
    return;
  }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var host = channel.objects.velmoraReader;
    host.begin(performance.timeOrigin, function (setup) {
      if (setup) {
        read(host, JSON.parse(setup));
      }
    });
  });

  // A text with a UTF-16 unit that is half of no pair (a title cut in the middle of an emoji) has that
  // unit as U+FFFD: the report is read as UTF-8, which has no form for such a unit.
  var halfPair = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
  function wellFormed(key, value) {
    return typeof value === 'string' ? value.replace(halfPair, '\uFFFD') : value;
  }

  function read(host, setup) {
    var map = setup.map;
    var itemId = new RegExp(map.card.itemId);
    var reported = false;
    var loaded = document.readyState === 'complete';
    var quiet = null;
    var settle = null;
    var cardCount = 0;
    var observer = null;

    function report(message) {
      if (reported) {
        return;
      }
      reported = true;
      if (observer) {
        observer.disconnect();
      }
      clearTimeout(quiet);
      clearTimeout(settle);
      message.ticket = setup.ticket;
      message.address = location.href;
      host.report(JSON.stringify(message, wellFormed));
    }

    // A class is a prefix and a build hash ("title--3fxA"), maybe after a module name
    // ("Title--title--3fxA"): either way the prefix begins a class or follows its "--".
    function carries(element, prefix) {
      var classes = element.classList;
      for (var i = 0; i < classes.length; i++) {
        if (classes[i].indexOf(prefix) === 0 || classes[i].indexOf('--' + prefix) > 0) {
          return true;
        }
      }
      return false;
    }

    // Every element a way finds under `root`, in document order. A selector's way counts `root`
    // itself when it matches: a card's own address may say what it is.
    function findAll(root, way) {
      var found = [];
      var candidates;
      if (way.locate === 'prefix') {
        var quoted = JSON.stringify(way.target);
        candidates = root.querySelectorAll('[class^=' + quoted + '],[class*=' + JSON.stringify(' ' + way.target) +
                                           '],[class*=' + JSON.stringify('--' + way.target) + ']');
        for (var i = 0; i < candidates.length; i++) {
          if (carries(candidates[i], way.target)) {
            found.push(candidates[i]);
          }
        }
        return found;
      }
      if (way.locate === 'class') {
        return Array.prototype.slice.call(root.getElementsByClassName(way.target));
      }
      if (root.matches && root.matches(way.target)) {
        found.push(root);
      }
      return found.concat(Array.prototype.slice.call(root.querySelectorAll(way.target)));
    }
    function findFirst(root, way) {
      return findAll(root, way)[0] || null;
    }

    function textOf(element) {
      return (element.textContent || '').trim();
    }
    function resolved(written) {
      if (!written) {
        return '';
      }
      try {
        return new URL(written, location.href).href;
      } catch (error) {
        return written;
      }
    }

    // The value a way gives in `root`: '' when its element is missing or holds nothing.
    function valueOf(root, way) {
      if (way.take === 'all') {
        return findAll(root, way).map(textOf).filter(function (text) {
          return text !== '';
        }).join(' ');
      }
      var element = findFirst(root, way);
      if (!element) {
        return '';
      }
      if (way.take === 'presence') {
        return '1';
      }
      if (way.take === 'href' || way.take === 'src') {
        return resolved(element.getAttribute(way.take));
      }
      if (way.take.indexOf('attr:') === 0) {
        return element.getAttribute(way.take.slice(5)) || '';
      }
      return textOf(element);
    }

    function holdUp() {
      var kinds = ['refusal', 'signIn', 'slider'];
      // The address first: a deny address may show the slider's own page.
      for (var k = 0; k < kinds.length; k++) {
        var addressHas = map.holdUps[kinds[k]].addressHas;
        for (var i = 0; i < addressHas.length; i++) {
          if (location.href.indexOf(addressHas[i]) >= 0) {
            return kinds[k];
          }
        }
      }
      var scripts = null;
      for (k = 0; k < kinds.length; k++) {
        var marks = map.holdUps[kinds[k]];
        if ((marks.selector && document.querySelector(marks.selector)) ||
            (marks.titleHas && document.title.indexOf(marks.titleHas) >= 0)) {
          return kinds[k];
        }
        if (marks.scriptHas.length) {
          scripts = scripts || inlineScripts();
          for (i = 0; i < marks.scriptHas.length; i++) {
            if (scripts.indexOf(marks.scriptHas[i]) >= 0) {
              return kinds[k];
            }
          }
        }
      }
      return null;
    }
    // Block pages keep their configuration in a script of the page itself. The texts are gathered again
    // only when the page's scripts changed in number: a results page changes often, its scripts seldom.
    var scriptCount = -1;
    var scriptTexts = '';
    function inlineScripts() {
      if (document.scripts.length !== scriptCount) {
        scriptCount = document.scripts.length;
        scriptTexts = '';
        for (var i = 0; i < scriptCount; i++) {
          if (!document.scripts[i].src) {
            scriptTexts += document.scripts[i].text + '\n';
          }
        }
      }
      return scriptTexts;
    }

    // A card is a link whose address holds an item id; a link inside such a link is part of its card.
    function cards() {
      var found = [];
      var links = document.querySelectorAll(map.card.selector);
      for (var i = 0; i < links.length; i++) {
        var link = links[i];
        var address = link.getAttribute('href') || '';
        var id = itemId.exec(address);
        if (!id || insideCard(link)) {
          continue;
        }
        found.push({element: link, link: address, itemId: id[1]});
      }
      return found;
    }
    function insideCard(link) {
      for (var outer = link.parentElement && link.parentElement.closest(map.card.selector); outer;
           outer = outer.parentElement && outer.parentElement.closest(map.card.selector)) {
        if (itemId.test(outer.getAttribute('href') || '')) {
          return true;
        }
      }
      return false;
    }
    // Links to items wherever they stand: a page that shows them and no card is one the map no longer
    // reads.
    function showsItemLinks() {
      var links = document.querySelectorAll('a[href]');
      for (var i = 0; i < links.length; i++) {
        if (itemId.test(links[i].getAttribute('href'))) {
          return true;
        }
      }
      return false;
    }

    function fieldsOf(card) {
      var fields = {};
      map.fields.forEach(function (field) {
        for (var i = 0; i < field.ways.length; i++) {
          var value = valueOf(card, field.ways[i]);
          if (value !== '') {
            fields[field.name] = value;
            return;
          }
        }
      });
      return fields;
    }

    function nextPage() {
      var control = map.nextPage && findFirst(document, map.nextPage.way);
      if (!control) {
        return 'absent';
      }
      var attribute = map.nextPage.disabledAttribute;
      return control.hasAttribute(attribute) && control.getAttribute(attribute) !== 'false' ? 'disabled' : 'enabled';
    }
    function pageCount() {
      var element = map.pageCount && findFirst(document, map.pageCount.way);
      var count = element && new RegExp(map.pageCount.pattern).exec(textOf(element));
      return count ? parseInt(count[1], 10) || 0 : 0;
    }

    function readCards() {
      var message = {state: 'cards', nextPage: nextPage(), cards: cards().map(function (card) {
        return {link: card.link, itemId: card.itemId, fields: fieldsOf(card.element)};
      })};
      var count = pageCount();
      if (count > 0) {
        message.pageCount = count;
      }
      report(message);
    }

    function look() {
      if (reported) {
        return;
      }
      var kind = holdUp();
      if (kind) {
        return report({state: 'holdUp', holdUp: kind});
      }
      var count = cards().length;
      if (count) {
        // The page's script may add its cards in more than one task: they are read once their number
        // has stayed the same for the settle time.
        if (count !== cardCount) {
          cardCount = count;
          clearTimeout(settle);
          settle = setTimeout(function () {
            run(readCards);
          }, map.settleMs);
        }
        return;
      }
      if (map.noResults && findFirst(document, map.noResults)) {
        return report({state: 'noResults'});
      }
      clearTimeout(quiet);
      if (loaded && showsItemLinks()) {
        quiet = setTimeout(function () {
          report({state: 'unreadable'});
        }, map.quietMs);
      }
    }

    function run(step) {
      try {
        step();
      } catch (error) {
        report({state: 'mapError', problem: String(error && error.message || error)});
      }
    }

    observer = new MutationObserver(function () {
      run(look);
    });
    observer.observe(document, {childList: true, subtree: true, attributes: true, characterData: true});
    window.addEventListener('load', function () {
      loaded = true;
      run(look);
    });
    run(look);
  }
})();
