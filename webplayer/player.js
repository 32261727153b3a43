// The web player: reads loggers.json, the folder listings and the day's
// ledger that the web server already serves, and plays the recordings by
// their own addresses. Times are the station's wall clock in milliseconds,
// held as if they were UTC, so the browser's own time zone never enters.
'use strict';
(function () {
  const MONTHS = ['Januari', 'Februari', 'Maret', 'April', 'Mei', 'Juni', 'Juli', 'Agustus', 'September',
    'Oktober', 'November', 'Desember'];
  const REASONS = {
    stop: 'dihentikan dengan STOP',
    'encoder-died': 'ENCODER GAGAL',
    'source-lost': 'SUMBER HILANG',
    shutdown: 'program ditutup',
    recovered: 'program berhenti mendadak',
    hour: 'pergantian jam'
  };
  const DAY = 86400000;
  const MAX_CLIP = 3 * 3600000;
  const TICKS = { 86400: 3 * 3600, 3600: 600, 600: 120 };
  const $ = (id) => document.getElementById(id);
  const pad = (n, w) => String(n).padStart(w || 2, '0');

  // ---- time -------------------------------------------------------------
  function parseMoment(text) {
    const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$/.exec(text || '');
    if (!m) return null;
    const ms = Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]);
    // A date that does not exist rolls over; the round trip catches it.
    return fmtMoment(ms) === text ? ms : null;
  }
  function parseFirstSample(text) {
    const m = /^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})(?:\.(\d{1,3}))?(Z|[+-]\d{2}:\d{2})$/.exec(text || '');
    if (!m) return null;
    const ms = parseMoment(m[1]);
    if (ms === null) return null;
    return { ms: ms + (m[2] ? +m[2].padEnd(3, '0') : 0), offset: m[3] === 'Z' ? '+00:00' : m[3] };
  }
  function offsetMs(offset) {
    const m = /^([+-])(\d{2}):(\d{2})$/.exec(offset || '');
    return m ? (m[1] === '-' ? -1 : 1) * (+m[2] * 60 + +m[3]) * 60000 : 0;
  }
  const d = (ms) => new Date(ms);
  const fmtDate = (ms) => `${d(ms).getUTCFullYear()}-${pad(d(ms).getUTCMonth() + 1)}-${pad(d(ms).getUTCDate())}`;
  const fmtTime = (ms) => `${pad(d(ms).getUTCHours())}:${pad(d(ms).getUTCMinutes())}:${pad(d(ms).getUTCSeconds())}`;
  const fmtMoment = (ms) => `${fmtDate(ms)}T${fmtTime(ms)}`;
  const longDate = (ms) => `${d(ms).getUTCDate()} ${MONTHS[d(ms).getUTCMonth()]} ${d(ms).getUTCFullYear()}`;
  const dayOf = (ms) => Math.floor(ms / DAY) * DAY;

  // ---- state ------------------------------------------------------------
  const state = {
    config: null,
    logger: null, // entry of loggers.json
    rootNames: [],
    month: null, // ms of the 1st
    day: null, // ms of 00:00
    recordedDays: new Set(),
    segments: [], // every file of the day
    playable: [], // served files with a length, by start
    loudness: new Map(), // minute start (ms) -> its highest short-term loudness (null: silent), from the loudness log
    offset: '+00:00',
    span: 3600,
    cursor: null,
    index: -1,
    active: 0,
    generation: 0,
    handover: null, // timer that starts the next file where this one's sound ends
    startLatency: 0.1, // seconds from play() until an element sounds, as last measured
    startedAt: null, // when the last hand-over called play()
    clipping: false // a clip is on its way
  };
  const audios = [$('audio-a'), $('audio-b')];

  function note(text) { $('note').textContent = text || ''; }

  // ---- what the server holds --------------------------------------------
  async function listing(url) {
    try {
      const reply = await fetch(url, { cache: 'no-store' });
      if (!reply.ok) return null;
      const doc = new DOMParser().parseFromString(await reply.text(), 'text/html');
      return [...doc.querySelectorAll('a[href]')].map((a) => a.getAttribute('href'))
        .filter((h) => !h.startsWith('?') && !h.startsWith('/') && !h.includes(':'))
        .map((h) => decodeURIComponent(h));
    } catch (e) {
      return null;
    }
  }
  async function text(url) {
    try {
      const reply = await fetch(url, { cache: 'no-store' });
      return reply.ok ? await reply.text() : null;
    } catch (e) {
      return null;
    }
  }
  async function served(url) {
    try {
      return (await fetch(url, { method: 'HEAD', cache: 'no-store' })).ok;
    } catch (e) {
      return false;
    }
  }
  function mediaLength(url) {
    return new Promise((resolve) => {
      const probe = new Audio();
      probe.preload = 'metadata';
      probe.onloadedmetadata = () => resolve(isFinite(probe.duration) ? probe.duration : null);
      probe.onerror = () => resolve(null);
      probe.src = url;
    });
  }
  function filePattern(folderIsMonth, dayMs) {
    const n = state.logger.logger;
    const dd = folderIsMonth ? `${pad(d(dayMs).getUTCDate())}_` : '';
    return new RegExp(`^${n}_${dd}(\\d\\d)-(\\d\\d)-(\\d\\d)(?:-\\d+)?\\.(?:mp3|m4a)$`);
  }

  // Days of a month with a day folder, or with files in the month's folder.
  async function recordedDays(monthMs) {
    const days = new Set();
    const monthName = fmtDate(monthMs).slice(0, 7);
    for (const name of state.rootNames) {
      const m = /^(\d{4}-\d{2})-(\d{2})\/$/.exec(name);
      if (m && m[1] === monthName) days.add(+m[2]);
    }
    if (state.rootNames.includes(monthName + '/')) {
      const pattern = new RegExp(`^${state.logger.logger}_(\\d\\d)_\\d\\d-\\d\\d-\\d\\d(?:-\\d+)?\\.(?:mp3|m4a)$`);
      for (const name of (await listing(state.logger.path + monthName + '/')) || []) {
        const m = pattern.exec(name);
        if (m) days.add(+m[1]);
      }
    }
    return days;
  }

  // The day's files from the ledger where there is one, else from the names;
  // a file the ledger names that the server does not give becomes a gap.
  async function daySegments(dayMs) {
    const dayName = fmtDate(dayMs);
    const segments = new Map();
    for (const [folder, isMonth] of [[dayName, false], [dayName.slice(0, 7), true]]) {
      const base = state.logger.path + folder + '/';
      const names = await listing(base);
      if (names === null) continue;
      const ledger = await text(base + `ledger-${dayName}.jsonl`);
      for (const line of (ledger || '').split('\n')) {
        let entry;
        try {
          entry = JSON.parse(line);
        } catch (e) {
          continue; // a line cut short by a crash, or an empty one
        }
        if (!entry || typeof entry.file !== 'string' || !entry.file.startsWith(folder + '/')) continue;
        if (entry.logger !== undefined && entry.logger !== state.logger.logger) continue;
        const name = entry.file.slice(folder.length + 1);
        const seg = segments.get(entry.file) || { file: entry.file, name, url: base + encodeURIComponent(name), ledger: true };
        const first = parseFirstSample(entry.first_sample);
        if (first) {
          seg.start = first.ms;
          state.offset = first.offset;
        }
        if (entry.event === 'close') {
          if (entry.frames > 0 && entry.rate > 0) seg.length = entry.frames / entry.rate;
          seg.ended = entry.ended;
          seg.silent = Array.isArray(entry.silent) ? entry.silent : [];
        }
        segments.set(entry.file, seg);
      }
      const pattern = filePattern(isMonth, dayMs);
      for (const name of names) {
        const m = pattern.exec(name);
        const file = folder + '/' + name;
        if (!m || segments.has(file)) continue;
        segments.set(file, {
          file, name, url: base + encodeURIComponent(name), ledger: false,
          start: dayMs + ((+m[1] * 60 + +m[2]) * 60 + +m[3]) * 1000, servedInListing: true
        });
      }
    }
    const list = [...segments.values()].filter((s) => s.start !== undefined);
    await Promise.all(list.map(async (s) => {
      s.served = s.servedInListing || await served(s.url);
    }));
    for (const s of list) {
      if (s.served && !(s.length > 0)) s.length = await mediaLength(s.url);
    }
    return list.sort((a, b) => a.start - b.start);
  }

  // The day's loudness log: each minute's highest short-term loudness (the
  // higher where the minute is split between two files).
  async function dayLoudness(dayMs) {
    const dayName = fmtDate(dayMs);
    const minutes = new Map();
    for (const folder of [dayName, dayName.slice(0, 7)]) {
      const log = await text(state.logger.path + folder + `/loudness-${dayName}.jsonl`);
      for (const line of (log || '').split('\n')) {
        let entry;
        try {
          entry = JSON.parse(line);
        } catch (e) {
          continue; // a line cut short by a crash, or an empty one
        }
        if (!entry || entry.logger !== state.logger.logger) continue;
        const minute = parseFirstSample(entry.minute);
        if (!minute) continue;
        const known = minutes.has(minute.ms) ? minutes.get(minute.ms) : null;
        const value = typeof entry.short_term_max === 'number' ? entry.short_term_max : null;
        minutes.set(minute.ms, known === null || (value !== null && value > known) ? value : known);
      }
    }
    return minutes;
  }

  // How a minute stands against the station's target band.
  function loudnessClass(value) {
    const band = (state.config && state.config.loudness) || {};
    const target = typeof band.target === 'number' ? band.target : -23;
    const tolerance = typeof band.tolerance === 'number' ? band.tolerance : 2;
    if (value === null) return 'silent';
    if (value > target + tolerance) return 'above';
    if (value < target - tolerance) return 'below';
    return 'within';
  }

  function loudnessAt(ms) {
    const minute = Math.floor(ms / 60000) * 60000;
    if (!state.loudness.has(minute)) return 'loudness tidak tercatat';
    const value = state.loudness.get(minute);
    if (value === null) return 'loudness: senyap';
    return `loudness ${value.toFixed(1)} LUFS (jangka pendek tertinggi menit ini)`;
  }

  // Recorded stretches, the gaps between them with their reason, silences.
  function stretches(segments) {
    const items = [];
    let previous = null;
    let previousEnd = null;
    for (const s of segments) {
      const end = s.start + (s.length || 0) * 1000;
      if (previous && s.start - previousEnd > 1000) {
        const reason = previous.served === false ? 'file sebelumnya tidak tersedia'
          : REASONS[previous.ended] || (previous.ledger ? 'tanpa keterangan' : 'tanpa ledger, alasan tidak diketahui');
        items.push({ kind: 'gap', start: previousEnd, end: s.start, reason });
      }
      if (!s.served) {
        items.push({ kind: 'gap', start: s.start, end: Math.max(end, s.start + 1000), reason: `file ${s.name} tidak dapat diambil dari server` });
      } else if (s.length > 0) {
        items.push({ kind: 'rec', start: s.start, end, segment: s });
        for (const [at, length] of s.silent || []) {
          items.push({ kind: 'silent', start: s.start + at * 1000, end: s.start + (at + length) * 1000 });
        }
      }
      previous = s;
      previousEnd = Math.max(end, previousEnd || 0);
    }
    return items;
  }

  // ---- calendar -----------------------------------------------------------
  async function showMonth(monthMs) {
    state.month = monthMs;
    const title = `${MONTHS[d(monthMs).getUTCMonth()]} ${d(monthMs).getUTCFullYear()}`;
    $('month-title').textContent = title;
    state.recordedDays = await recordedDays(monthMs);
    const body = $('days').tBodies[0];
    body.textContent = '';
    const first = (d(monthMs).getUTCDay() + 6) % 7; // Monday first
    const y = d(monthMs).getUTCFullYear();
    const m = d(monthMs).getUTCMonth();
    const count = new Date(Date.UTC(y, m + 1, 0)).getUTCDate();
    let row = null;
    for (let cell = 0; cell < first + count; ++cell) {
      if (cell % 7 === 0) row = body.insertRow();
      const td = row.insertCell();
      if (cell < first) continue;
      const day = cell - first + 1;
      const dayMs = Date.UTC(y, m, day);
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = day;
      button.dataset.day = fmtDate(dayMs);
      const recorded = state.recordedDays.has(day);
      button.className = recorded ? 'recorded' : '';
      button.setAttribute('aria-label', `${longDate(dayMs)}${recorded ? ', ada rekaman' : ''}`);
      button.setAttribute('aria-pressed', String(dayMs === state.day));
      button.addEventListener('click', () => selectDay(dayMs, null));
      td.appendChild(button);
    }
  }
  function stepMonth(step) {
    const y = d(state.month).getUTCFullYear();
    const m = d(state.month).getUTCMonth();
    showMonth(Date.UTC(y, m + step, 1));
  }

  // ---- day and timeline ---------------------------------------------------
  async function selectDay(dayMs, moment) {
    stopPlaying();
    state.day = dayMs;
    if (state.month === null || fmtDate(state.month).slice(0, 7) !== fmtDate(dayMs).slice(0, 7)) {
      await showMonth(Date.UTC(d(dayMs).getUTCFullYear(), d(dayMs).getUTCMonth(), 1));
    }
    for (const b of $('days').querySelectorAll('button')) b.setAttribute('aria-pressed', String(b.dataset.day === fmtDate(dayMs)));
    $('day-title').textContent = `Rekaman ${longDate(dayMs)} — memuat…`;
    state.offset = state.config.utc_offset || '+00:00';
    state.segments = await daySegments(dayMs);
    state.loudness = await dayLoudness(dayMs);
    state.playable = state.segments.filter((s) => s.served && s.length > 0);
    const any = state.playable.length > 0;
    $('day-title').textContent = `Rekaman ${longDate(dayMs)}` + (any ? '' : ': tidak ada rekaman');
    setCursor(moment !== null ? moment : (any ? state.playable[0].start : dayMs));
    renderDay();
  }

  function window_() {
    const span = state.span * 1000;
    const centre = state.cursor === null ? state.day + DAY / 2 : state.cursor;
    const start = Math.min(Math.max(state.day, Math.floor((centre - span / 2) / 60000) * 60000), state.day + DAY - span);
    return { start, span };
  }

  function renderDay() {
    const { start, span } = window_();
    const track = $('track');
    track.textContent = '';
    const list = $('stretches');
    list.textContent = '';
    for (const item of stretches(state.segments)) {
      const left = Math.max(item.start, start);
      const right = Math.min(item.end, start + span);
      if (right > left) {
        const bar = document.createElement('div');
        bar.className = item.kind;
        bar.style.left = `${((left - start) / span) * 100}%`;
        bar.style.width = `max(2px, ${((right - left) / span) * 100}%)`;
        bar.title = describe(item);
        track.appendChild(bar);
      }
      const li = document.createElement('li');
      li.className = item.kind;
      li.textContent = describe(item) + ' ';
      if (item.kind === 'rec') {
        const play = document.createElement('button');
        play.type = 'button';
        play.textContent = 'Putar';
        play.setAttribute('aria-label', `Putar dari ${fmtTime(item.start)}`);
        play.addEventListener('click', () => seekTo(item.start, true));
        li.appendChild(play);
      }
      list.appendChild(li);
    }
    const strip = $('loudness-track');
    strip.textContent = '';
    for (const [minute, value] of state.loudness) {
      const left = Math.max(minute, start);
      const right = Math.min(minute + 60000, start + span);
      if (right <= left) continue;
      const bar = document.createElement('div');
      bar.className = loudnessClass(value);
      bar.dataset.minute = fmtTime(minute).slice(0, 5);
      bar.style.left = `${((left - start) / span) * 100}%`;
      bar.style.width = `max(1px, ${((right - left) / span) * 100}%)`;
      bar.title = `${fmtTime(minute).slice(0, 5)} ` + (value === null ? 'senyap'
        : `jangka pendek tertinggi ${value.toFixed(1)} LUFS`);
      strip.appendChild(bar);
    }
    $('loudness-note').textContent = state.loudness.size === 0 ? 'Loudness tidak tercatat untuk hari ini.' : '';
    const ticks = $('ticks');
    ticks.textContent = '';
    const step = TICKS[state.span] * 1000;
    for (let t = Math.ceil(start / step) * step; t < start + span; t += step) {
      const tick = document.createElement('span');
      tick.style.left = `${((t - start) / span) * 100}%`;
      tick.textContent = fmtTime(t).slice(0, state.span === 600 ? 8 : 5);
      ticks.appendChild(tick);
    }
    for (const b of document.querySelectorAll('.zoom button')) b.setAttribute('aria-pressed', String(+b.dataset.span === state.span));
    drawCursor();
  }

  function describe(item) {
    const range = `${fmtTime(item.start)}–${fmtTime(item.end)}`;
    if (item.kind === 'rec') return `${range} rekaman ${item.segment.name}`;
    if (item.kind === 'silent') return `${range} senyap`;
    return `${range} tidak merekam: ${item.reason}`;
  }

  function drawCursor() {
    const { start, span } = window_();
    const cursor = $('cursor');
    const inside = state.cursor !== null && state.cursor >= start && state.cursor <= start + span;
    cursor.style.display = inside ? 'block' : 'none';
    if (inside) cursor.style.left = `${((state.cursor - start) / span) * 100}%`;
    $('timeline').setAttribute('aria-valuenow', String(state.cursor === null ? 0 : Math.round((state.cursor - state.day) / 1000)));
    $('timeline').setAttribute('aria-valuetext', state.cursor === null ? '' : fmtTime(state.cursor));
  }

  function setCursor(ms) {
    const before = window_().start;
    state.cursor = ms;
    $('position').textContent = fmtTime(ms);
    $('position-loudness').textContent = loudnessAt(ms);
    $('time').value = fmtTime(ms);
    const link = `?logger=${state.logger.logger}&t=${fmtMoment(ms)}`;
    $('share').value = location.origin + location.pathname + link;
    if ($('clip-from').value === '') {
      $('clip-from').value = fmtMoment(ms);
      $('clip-to').value = fmtMoment(ms + 60000);
      updateClip();
    }
    if (window_().start !== before) renderDay();
    else drawCursor();
  }

  // ---- playing ------------------------------------------------------------
  const current = () => audios[state.active];
  const other = () => audios[1 - state.active];

  function load(element, segment, offset) {
    return new Promise((resolve) => {
      const seek = () => {
        element.currentTime = offset;
        resolve(true);
      };
      if (element.dataset.url === segment.url && element.readyState >= 1) {
        seek();
        return;
      }
      element.dataset.url = segment.url;
      element.onloadedmetadata = seek;
      element.onerror = () => resolve(false);
      element.src = segment.url;
      element.load();
    });
  }

  function stopPlaying() {
    state.generation += 1;
    cancelHandover();
    for (const a of audios) a.pause();
    state.index = -1;
    $('play').textContent = 'Putar';
  }

  function markActive() {
    audios.forEach((a, i) => {
      if (i === state.active) a.dataset.active = '1';
      else delete a.dataset.active;
    });
  }

  function gapNote(previous, next) {
    const end = previous.start + previous.length * 1000;
    const reason = REASONS[previous.ended] || (previous.ledger ? 'tanpa keterangan' : 'tanpa ledger');
    return `Tidak merekam ${fmtTime(end)}–${fmtTime(next.start)} (${reason}); dilanjutkan dengan rekaman berikutnya pukul ${fmtTime(next.start)}.`;
  }

  async function seekTo(ms, play) {
    const generation = ++state.generation;
    cancelHandover();
    for (const a of audios) a.pause();
    let index = state.playable.findIndex((s) => ms < s.start + s.length * 1000);
    if (index < 0) {
      setCursor(ms);
      note(`Tidak ada rekaman pada atau sesudah ${fmtTime(ms)} hari ini.`);
      return;
    }
    const segment = state.playable[index];
    let offset = (ms - segment.start) / 1000;
    if (offset < 0) {
      note(`Tidak ada rekaman pada ${fmtTime(ms)}; diputar dari rekaman berikutnya pukul ${fmtTime(segment.start)}.`);
      offset = 0;
    } else {
      note('');
    }
    state.index = index;
    setCursor(segment.start + offset * 1000);
    const ok = await load(current(), segment, offset);
    if (generation !== state.generation) return;
    markActive();
    if (!ok) {
      note(`File ${segment.name} tidak dapat diputar dari server.`);
      return;
    }
    preloadNext();
    history.replaceState(null, '', `?logger=${state.logger.logger}&t=${fmtMoment(segment.start + offset * 1000)}`);
    if (play) resume();
    else ready();
  }

  function ready() {
    $('play').textContent = 'Putar';
    note(`Siap diputar dari ${fmtTime(state.cursor)}: tekan Putar.`);
    $('play').focus();
  }

  function resume() {
    current().play().then(() => {
      $('play').textContent = 'Jeda';
      if ($('note').textContent.startsWith('Siap diputar')) note('');
    }, (error) => {
      // A browser that plays only after a click stands ready at the moment.
      if (error && error.name === 'NotAllowedError') ready();
    });
  }

  function preloadNext() {
    const next = state.playable[state.index + 1];
    if (next) load(other(), next, 0);
  }

  function cancelHandover() {
    clearTimeout(state.handover);
    state.handover = null;
  }

  // Waiting for "ended" and then starting the next element leaves a silence a
  // listener hears; so the next file, loaded at its start, is started by a
  // timer early enough to sound when the current one's samples end (the
  // ledger's length: the encoder's padding after it is silence anyway).
  function scheduleHandover() {
    const segment = state.playable[state.index];
    const next = state.playable[state.index + 1];
    const element = current();
    if (state.handover !== null || element.paused || !next) return;
    const end = Math.min(segment.length, isFinite(element.duration) ? element.duration : segment.length);
    const remaining = (end - element.currentTime) / (element.playbackRate || 1);
    if (remaining > 0.4 + state.startLatency || other().dataset.url !== next.url || other().readyState < 3) return;
    const generation = state.generation;
    state.handover = setTimeout(() => {
      state.handover = null;
      if (generation === state.generation) advance();
    }, Math.max(0, (remaining - state.startLatency) * 1000));
  }

  async function advance() {
    const previous = state.playable[state.index];
    const next = state.playable[state.index + 1];
    if (!next) {
      $('play').textContent = 'Putar';
      note('Rekaman hari ini sudah habis.');
      return;
    }
    const generation = state.generation;
    const gap = next.start - (previous.start + previous.length * 1000);
    note(gap > 1000 ? gapNote(previous, next) : '');
    state.active = 1 - state.active;
    state.index += 1;
    markActive();
    // Normally already loaded at its start by preloadNext, so it starts at once.
    const element = current();
    if (element.dataset.url !== next.url || element.currentTime !== 0) {
      if (!(await load(element, next, 0)) || generation !== state.generation) return;
    }
    // The file before plays out its last moment meanwhile.
    state.startedAt = performance.now();
    element.play().catch(() => ready());
    preloadNext();
  }

  for (const a of audios) {
    a.addEventListener('ended', () => {
      if (a !== current() || state.index < 0) return;
      cancelHandover();
      advance();
    });
    a.addEventListener('timeupdate', () => {
      if (a !== current() || state.index < 0) return;
      setCursor(state.playable[state.index].start + a.currentTime * 1000);
      if (state.startedAt !== null && a.currentTime > 0) {
        const latency = (performance.now() - state.startedAt) / 1000 - a.currentTime;
        state.startLatency = Math.min(0.3, Math.max(0, latency));
        state.startedAt = null;
      }
      scheduleHandover();
    });
    a.addEventListener('pause', () => {
      if (a === current() && !a.ended) {
        $('play').textContent = 'Putar';
        if (state.cursor !== null) history.replaceState(null, '', `?logger=${state.logger.logger}&t=${fmtMoment(state.cursor)}`);
      }
    });
    a.addEventListener('error', () => {
      if (a === current() && state.index >= 0 && !a.paused) {
        note(`File ${state.playable[state.index].name} tidak dapat diputar dari server.`);
        advance();
      }
    });
  }

  function togglePlay() {
    if (state.index < 0) {
      seekTo(state.cursor !== null ? state.cursor : state.day, true);
    } else if (current().paused) {
      resume();
    } else {
      current().pause();
    }
  }

  function nudge(seconds) {
    if (state.cursor === null) return;
    seekTo(state.cursor + seconds * 1000, state.index >= 0 && !current().paused);
  }

  // ---- clip -----------------------------------------------------------------
  function updateClip() {
    const from = parseMoment($('clip-from').value.trim());
    const to = parseMoment($('clip-to').value.trim());
    let problem = '';
    if (from === null || to === null) problem = 'Tulis waktu sebagai YYYY-MM-DDTHH:MM:SS.';
    else if (to <= from) problem = 'Waktu akhir harus sesudah waktu mulai.';
    else if (to - from > MAX_CLIP) problem = 'Klip paling panjang 3 jam.';
    const link = $('clip-link');
    $('clip-gaps').hidden = true;
    $('clip-note').className = problem ? 'error' : '';
    if (problem) {
      link.removeAttribute('href');
      link.setAttribute('aria-disabled', 'true');
      $('clip-note').textContent = problem;
      return;
    }
    link.href = `clip.cgi?logger=${state.logger.logger}&from=${fmtMoment(from)}&to=${fmtMoment(to)}`;
    link.setAttribute('aria-disabled', 'false');
    $('clip-note').textContent = `Klip ${fmtTime(from)}–${fmtTime(to)} (${Math.round((to - from) / 1000)} detik), ` +
      'dalam format rekamannya, tanpa encode ulang.';
  }

  // The gaps of a refusal, as clip.cgi names them one a line:
  // "celah 2026-12-12T14:00:20.000 sampai 2026-12-12T14:01:00.000, stopped: rekaman dihentikan".
  function showGaps(answer) {
    const list = $('clip-gap-list');
    list.textContent = '';
    for (const line of answer.split('\n')) {
      const m = /^celah (\S+) sampai (\S+), [a-z-]+: (.+)$/.exec(line);
      const from = m && parseFirstSample(`${m[1]}Z`);
      const to = m && parseFirstSample(`${m[2]}Z`);
      if (!from || !to) continue;
      const ms = to.ms - from.ms;
      const li = document.createElement('li');
      li.textContent = `${fmtTime(from.ms)}–${fmtTime(to.ms)} ` +
        `(${ms < 1000 ? `${ms} milidetik` : `${Math.round(ms / 1000)} detik`}): ${m[3]}`;
      list.appendChild(li);
    }
    $('clip-gaps').hidden = false;
  }

  // How many gaps X-Airvault-Gaps names: "from-to reason" each, and a last "+N" for those left out.
  function gapCount(header) {
    return header.split(';').reduce((count, entry) => count + (entry.startsWith('+') ? +entry.slice(1) : 1), 0);
  }

  // The clip is fetched rather than followed as a link, so that a refusal
  // shows on the page: a range with a gap comes back 409 with its gaps, and
  // may then be had with silence in them.
  async function downloadClip(url) {
    if (state.clipping) return;
    state.clipping = true;
    const note = $('clip-note');
    note.className = '';
    note.textContent = 'Membuat klip…';
    try {
      const reply = await fetch(url, { cache: 'no-store' });
      if (reply.status === 409) {
        note.textContent = '';
        showGaps(await reply.text());
        return;
      }
      if (!reply.ok) {
        note.className = 'error';
        note.textContent = (await reply.text()).trim() || `Klip tidak dapat dibuat (HTTP ${reply.status}).`;
        return;
      }
      const name = /filename="([^"]+)"/.exec(reply.headers.get('Content-Disposition') || '');
      const save = document.createElement('a');
      save.href = URL.createObjectURL(await reply.blob());
      save.download = name ? name[1] : 'klip';
      document.body.appendChild(save);
      save.click();
      save.remove();
      setTimeout(() => URL.revokeObjectURL(save.href), 60000);
      const gaps = reply.headers.get('X-Airvault-Gaps');
      note.textContent = gaps ? `Klip diunduh; ${gapCount(gaps)} celah di dalamnya diisi hening.` : 'Klip diunduh.';
    } catch (e) {
      note.className = 'error';
      note.textContent = 'Klip tidak dapat diambil dari server.';
    } finally {
      state.clipping = false;
    }
  }

  // ---- station clock --------------------------------------------------------
  function tickClock() {
    const now = Date.now() + offsetMs(state.offset);
    $('station-clock').textContent = `Waktu stasiun: ${longDate(now)} ${fmtTime(now)} (UTC${state.offset})`;
  }

  // ---- start ------------------------------------------------------------------
  async function selectLogger(entry, moment) {
    stopPlaying();
    state.logger = entry;
    $('listing').href = entry.path;
    $('listing').textContent = `Daftar folder ${entry.path}`;
    state.rootNames = (await listing(entry.path)) || [];
    let day = moment !== null ? dayOf(moment) : null;
    if (day === null) {
      const folders = state.rootNames.filter((n) => /^\d{4}-\d{2}(-\d{2})?\/$/.test(n)).sort();
      const latest = folders.length ? folders[folders.length - 1].slice(0, -1) : null;
      if (latest && latest.length === 10) day = parseMoment(latest + 'T00:00:00');
      else if (latest) {
        const month = parseMoment(latest + '-01T00:00:00');
        const days = [...(await recordedDays(month))].sort((a, b) => a - b);
        day = month + ((days.length ? days[days.length - 1] : 1) - 1) * DAY;
      } else {
        day = dayOf(Date.now() + offsetMs(state.config.utc_offset));
      }
    }
    state.month = null;
    await selectDay(day, moment);
    if (moment !== null) seekTo(moment, true);
  }

  function wire() {
    $('logger').addEventListener('change', () => {
      const entry = state.config.loggers.find((l) => String(l.logger) === $('logger').value);
      if (entry) selectLogger(entry, null);
    });
    $('month-prev').addEventListener('click', () => stepMonth(-1));
    $('month-next').addEventListener('click', () => stepMonth(1));
    $('moment').addEventListener('submit', (event) => {
      event.preventDefault();
      const ms = parseMoment(`${fmtDate(state.day)}T${$('time').value.trim()}`);
      if (ms === null) note('Tulis jam sebagai HH:MM:SS.');
      else seekTo(ms, true);
    });
    for (const b of document.querySelectorAll('.zoom button')) {
      b.addEventListener('click', () => {
        state.span = +b.dataset.span;
        renderDay();
      });
    }
    $('timeline').addEventListener('click', (event) => {
      const box = $('timeline').getBoundingClientRect();
      const { start, span } = window_();
      seekTo(start + ((event.clientX - box.left) / box.width) * span, true);
    });
    $('timeline').addEventListener('keydown', (event) => {
      if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
        event.preventDefault();
        nudge(event.key === 'ArrowLeft' ? -10 : 10);
      } else if (event.key === 'Enter') {
        seekTo(state.cursor, true);
      }
    });
    $('play').addEventListener('click', togglePlay);
    $('back').addEventListener('click', () => nudge(-10));
    $('forward').addEventListener('click', () => nudge(10));
    $('copy').addEventListener('click', () => {
      $('share').select();
      if (navigator.clipboard) navigator.clipboard.writeText($('share').value).catch(() => document.execCommand('copy'));
      else document.execCommand('copy');
    });
    $('clip-link').addEventListener('click', (event) => {
      event.preventDefault();
      if ($('clip-link').getAttribute('aria-disabled') !== 'true') downloadClip($('clip-link').href);
    });
    $('clip-silence').addEventListener('click', () => downloadClip(`${$('clip-link').href}&gaps=silence`));
    $('clip-from').addEventListener('input', updateClip);
    $('clip-to').addEventListener('input', updateClip);
    $('clip-from-now').addEventListener('click', () => {
      $('clip-from').value = fmtMoment(state.cursor);
      updateClip();
    });
    $('clip-to-now').addEventListener('click', () => {
      $('clip-to').value = fmtMoment(state.cursor);
      updateClip();
    });
  }

  async function start() {
    const app = $('app');
    app.hidden = false;
    wire();
    try {
      const reply = await fetch('loggers.json', { cache: 'no-store' });
      state.config = await reply.json();
    } catch (e) {
      state.config = null;
    }
    if (!state.config || !Array.isArray(state.config.loggers) || state.config.loggers.length === 0) {
      app.textContent = '';
      const p = document.createElement('p');
      p.className = 'panel';
      p.textContent = 'Daftar logger (loggers.json) tidak dapat dibaca: tekan Save di Setting logger sekali lagi. ' +
        'Rekaman tetap dapat dibuka lewat daftar folder /logger1/ sampai /logger4/.';
      app.appendChild(p);
      return;
    }
    state.offset = state.config.utc_offset || '+00:00';
    tickClock();
    setInterval(tickClock, 1000);
    for (const entry of state.config.loggers) {
      const option = document.createElement('option');
      option.value = String(entry.logger);
      option.textContent = `Logger ${entry.logger}` + (entry.station ? ` — ${entry.station}` : '');
      $('logger').appendChild(option);
    }
    const params = new URLSearchParams(location.search);
    const wanted = state.config.loggers.find((l) => String(l.logger) === params.get('logger')) || state.config.loggers[0];
    const moment = parseMoment(params.get('t'));
    if (params.get('t') && moment === null) note('Waktu pada tautan tidak dikenal; tulis sebagai YYYY-MM-DDTHH:MM:SS.');
    $('logger').value = String(wanted.logger);
    await selectLogger(wanted, moment);
  }

  start();
}());
