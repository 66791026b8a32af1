// The page reader of browser mode. It runs in an isolated world of every page the pane shows, so the
// page's own scripts neither see it nor can change it, and it only watches: it waits on the page's own
// load event and DOM changes, and once the page shows its listing cards, its own "nothing found" or a
// hold-up, or has loaded and then stayed without a card and without a change for the quiet time, it
// reads the page as the page map says and reports once. It sleeps nowhere.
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

  function read(host, setup) {
    var map = setup.map;
    var reported = false;
    var loaded = document.readyState === 'complete';
    var quiet = null;
    var observer = null;
    var settling = false;

    function report(message) {
      if (reported) {
        return;
      }
      reported = true;
      if (observer) {
        observer.disconnect();
      }
      clearTimeout(quiet);
      message.ticket = setup.ticket;
      message.address = location.href;
      host.report(JSON.stringify(message));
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
    function find(root, prefix) {
      var quoted = JSON.stringify(prefix);
      var candidates = root.querySelectorAll('[class^=' + quoted + '],[class*=' + JSON.stringify(' ' + prefix) +
                                             '],[class*=' + JSON.stringify('--' + prefix) + ']');
      for (var i = 0; i < candidates.length; i++) {
        if (carries(candidates[i], prefix)) {
          return candidates[i];
        }
      }
      return null;
    }

    function holdUp() {
      var kinds = ['signIn', 'slider', 'refusal'];
      for (var k = 0; k < kinds.length; k++) {
        var marks = map.holdUps[kinds[k]];
        for (var i = 0; i < marks.addressHas.length; i++) {
          if (location.href.indexOf(marks.addressHas[i]) >= 0) {
            return kinds[k];
          }
        }
        if ((marks.selector && document.querySelector(marks.selector)) ||
            (marks.titleHas && document.title.indexOf(marks.titleHas) >= 0)) {
          return kinds[k];
        }
      }
      return null;
    }

    // A card is a link whose address holds an item id; a link inside such a link is part of its card.
    function cards() {
      var pattern = new RegExp(map.card.itemId);
      var found = [];
      var links = document.querySelectorAll(map.card.selector);
      for (var i = 0; i < links.length; i++) {
        var link = links[i];
        var address = link.getAttribute('href') || '';
        var id = pattern.exec(address);
        if (!id || insideCard(link, pattern)) {
          continue;
        }
        found.push({element: link, link: address, itemId: id[1]});
      }
      return found;
    }
    function insideCard(link, pattern) {
      for (var outer = link.parentElement && link.parentElement.closest(map.card.selector); outer;
           outer = outer.parentElement && outer.parentElement.closest(map.card.selector)) {
        if (pattern.test(outer.getAttribute('href') || '')) {
          return true;
        }
      }
      return false;
    }

    function fieldsOf(card) {
      var fields = {};
      map.fields.forEach(function (field) {
        var element = find(card, field.classPrefix);
        if (!element) {
          return;
        }
        if (field.take === 'presence') {
          fields[field.name] = '1';
        } else if (field.take === 'href' || field.take === 'src') {
          fields[field.name] = element.getAttribute(field.take) || '';
        } else {
          fields[field.name] = (element.textContent || '').trim();
        }
      });
      return fields;
    }

    function nextPage() {
      if (!map.nextPage.classPrefix) {
        return 'absent';
      }
      var control = find(document, map.nextPage.classPrefix);
      if (!control) {
        return 'absent';
      }
      var attribute = map.nextPage.disabledAttribute;
      return control.hasAttribute(attribute) && control.getAttribute(attribute) !== 'false' ? 'disabled' : 'enabled';
    }

    function readCards() {
      report({state: 'cards', nextPage: nextPage(), cards: cards().map(function (card) {
        return {link: card.link, itemId: card.itemId, fields: fieldsOf(card.element)};
      })});
    }

    function look() {
      if (reported) {
        return;
      }
      var kind = holdUp();
      if (kind) {
        return report({state: 'holdUp', holdUp: kind});
      }
      if (cards().length) {
        // The cards came with this change; what the same task still adds (the pager) is read too, once
        // the task is over. A message to ourselves runs right after it, without waiting for any time.
        if (!settling) {
          settling = true;
          var next = new MessageChannel();
          next.port1.onmessage = function () {
            run(readCards);
          };
          next.port2.postMessage(null);
        }
        return;
      }
      if (map.noResults.classPrefix && find(document, map.noResults.classPrefix)) {
        return report({state: 'noResults'});
      }
      if (loaded) {
        // The listings come after the load event: only a page that stays without a card and without
        // a change for the quiet time counts as empty.
        clearTimeout(quiet);
        quiet = setTimeout(function () {
          report({state: 'empty'});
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
