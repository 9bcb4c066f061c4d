// The landing page's behaviour: the narrow-layout menu, the scene tabs, the
// footer year and the fade-in of `reveal` blocks. Everything else on the page
// works without this script.
(function () {
  'use strict';

  // The only scenes there are: nothing from the address or the page picks others.
  var SCENES = {
    friends: {
      label: '01 / THE PEOPLE YOU LOVE',
      heading: ['The group chat, but make it ', 'a whole place.'],
      copy: 'The inside jokes, the last-minute plans, the conversations that could go on forever. Give your favorite people a place to land.',
      room: 'the usual suspects', sender: 'Maya',
      message: 'It is officially movie night 🍿', reply: "Say less. I'll bring the snacks.", emoji: '♥'
    },
    teams: {
      label: '02 / BIG IDEAS, BETTER TOGETHER',
      heading: ['Your next big idea has ', 'good company.'],
      copy: 'Give your projects some structure without losing the human side. Conversations, channels, and the people who make things happen—together.',
      room: 'studio north / designs', sender: 'Theo',
      message: 'Just dropped the latest concepts ✨', reply: "These look incredible. Let's build!", emoji: '✳'
    },
    gaming: {
      label: '03 / THE CREW IS ONLINE',
      heading: ['All the best nights start with ', '“you on?”'],
      copy: 'The spontaneous hangout, the late-night plans, the group that always comes back. Make your corner of the internet feel like the crew.',
      room: 'night shift / general', sender: 'Rin',
      message: 'One more round? 🎮', reply: "We all know it's never one more.", emoji: '★'
    }
  };
  var $ = function (id) { return document.getElementById(id); };

  // ---------- Menu ----------
  var toggle = $('navToggle');
  var links = $('siteLinks');
  function setMenu(open) {
    links.classList.toggle('open', open);
    toggle.setAttribute('aria-expanded', String(open));
    toggle.setAttribute('aria-label', open ? 'Close menu' : 'Open menu');
  }
  toggle.addEventListener('click', function () { setMenu(!links.classList.contains('open')); });
  links.addEventListener('click', function (event) {
    if (event.target.closest('a')) setMenu(false);
  });
  document.addEventListener('click', function (event) {
    if (links.classList.contains('open') && !links.contains(event.target) && !toggle.contains(event.target)) setMenu(false);
  });
  document.addEventListener('keydown', function (event) {
    if (event.key !== 'Escape' || !links.classList.contains('open')) return;
    setMenu(false);
    toggle.focus();
  });

  // ---------- Scene tabs ----------
  var panel = $('switchPanel');
  var tabs = Array.prototype.slice.call(document.querySelectorAll('.switch-tab'));
  function selectScene(name) {
    if (!Object.prototype.hasOwnProperty.call(SCENES, name)) return;
    var scene = SCENES[name];
    panel.dataset.scene = name;
    $('sceneLabel').textContent = scene.label;
    $('sceneCopy').textContent = scene.copy;
    $('sceneRoom').textContent = scene.room;
    $('sceneSender').textContent = scene.sender;
    $('sceneMessage').textContent = scene.message;
    $('sceneReply').textContent = scene.reply;
    $('sceneEmoji').textContent = scene.emoji;
    var heading = $('sceneHeading');
    var emphasis = document.createElement('em');
    emphasis.textContent = scene.heading[1];
    heading.textContent = scene.heading[0];
    heading.append(emphasis);
    tabs.forEach(function (tab) {
      var selected = tab.dataset.scene === name;
      tab.classList.toggle('active', selected);
      tab.setAttribute('aria-selected', String(selected));
      tab.tabIndex = selected ? 0 : -1;
      if (selected) panel.setAttribute('aria-labelledby', tab.id);
    });
  }
  tabs.forEach(function (tab, index) {
    tab.addEventListener('click', function () { selectScene(tab.dataset.scene); });
    tab.addEventListener('keydown', function (event) {
      var next = { ArrowRight: index + 1, ArrowLeft: index - 1, Home: 0, End: tabs.length - 1 }[event.key];
      if (next === undefined) return;
      event.preventDefault();
      var target = tabs[(next + tabs.length) % tabs.length];
      selectScene(target.dataset.scene);
      target.focus();
    });
  });

  // ---------- Year ----------
  $('year').textContent = String(new Date().getFullYear());

  // ---------- Reveal ----------
  var reveals = document.querySelectorAll('.reveal');
  var reduced = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  if (!('IntersectionObserver' in window) || reduced) {
    reveals.forEach(function (node) { node.classList.add('show'); });
  } else {
    var observer = new IntersectionObserver(function (entries) {
      entries.forEach(function (entry) {
        if (!entry.isIntersecting) return;
        entry.target.classList.add('show');
        observer.unobserve(entry.target);
      });
    }, { rootMargin: '0px 0px -28px 0px', threshold: 0.08 });
    reveals.forEach(function (node) { observer.observe(node); });
  }
})();
