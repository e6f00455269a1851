"use strict";
// The preview page's own script: it draws the cards the page leaves to it, plays
// each effect from its bytes, and shows a frame's values on hover. The sound chip
// here follows preview/chip.cpp step for step, with the same arithmetic, so that
// its samples are those of fx2asm-cli --wav.
(function () {
  // The effect data holds one effect a line, between its header's line and the closing
  // "]}": each is parsed when first wanted, so that no one task parses them all.
  const block = document.getElementById("fx-data").textContent;
  const firstBreak = block.indexOf("\n");
  const data = JSON.parse((firstBreak < 0 ? block : block.slice(0, firstBreak)) + "]}");
  // Where each effect's line starts, found once the page is parsed (by indexLines, some
  // thousands of lines a call; true once all are found).
  const lineStarts = [];
  let COUNT = 0;
  let parsed = [];
  let lineAt = firstBreak;
  function indexLines() {
    for (let n = 0; n < 20000; ++n) {
      if (lineAt < 0 || lineAt + 1 >= block.length || block[lineAt + 1] === "]") {
        COUNT = lineStarts.length;
        parsed = new Array(COUNT);
        return true;
      }
      lineStarts.push(lineAt + 1);
      lineAt = block.indexOf("\n", lineAt + 1);
    }
    return false;
  }
  function effectAt(i) {
    if (parsed[i] === undefined) {
      const end = i + 1 < COUNT ? lineStarts[i + 1] - 2 : block.indexOf("\n", lineStarts[i]);
      parsed[i] = JSON.parse(block.slice(lineStarts[i], end));
    }
    return parsed[i];
  }
  const RATE = 44100;
  const PER_FRAME = 882;
  const DOUBLE_CLOCK = data.doubleClock;
  const NOISE = data.noise;
  const STRIDE = NOISE ? 3 : 2;

  // ---- The sound chip (chip.cpp) ----
  const REACH = 32;
  const PHASES = 512;
  const CUTOFF = 20275.0 / RATE;
  const BETA = 9.0;
  const COUPLING = 1.0 / (1.0 + (2.0 * Math.PI * 5.0) / RATE);
  const FADE_IN = 220;
  const PEAK = 12500.0;

  function besselI0(x) {
    let sum = 1.0;
    let term = 1.0;
    const quarter = (x * x) / 4.0;
    for (let k = 1; k < 40; ++k) {
      term = (term * quarter) / (k * k);
      sum += term;
    }
    return sum;
  }

  let rise = null;
  function stepTable() {
    if (rise) return rise;
    const kernel = function (x) {
      const ratio = x / REACH;
      const window =
        besselI0(BETA * Math.sqrt(Math.max(0.0, 1.0 - ratio * ratio))) / besselI0(BETA);
      const t = 2.0 * CUTOFF * x;
      const sinc = t === 0.0 ? 1.0 : Math.sin(Math.PI * t) / (Math.PI * t);
      return 2.0 * CUTOFF * sinc * window;
    };
    rise = new Float64Array(2 * REACH * PHASES + 1);
    let previous = kernel(-REACH);
    let sum = 0.0;
    for (let j = 1; j < rise.length; ++j) {
      const here = kernel(-REACH + j / PHASES);
      sum += (previous + here) / 2.0;
      rise[j] = sum;
      previous = here;
    }
    for (let j = 0; j < rise.length; ++j) rise[j] /= sum;
    return rise;
  }

  function level(volume) {
    if (volume === 0) return 0.0;
    const down = 15 - (volume & 0x0f);
    return (down % 2 === 1 ? Math.SQRT1_2 : 1.0) * Math.pow(2, -Math.floor(down / 2));
  }

  function toSample(value) {
    const rounded = value < 0 ? -Math.floor(-value + 0.5) : Math.floor(value + 0.5);
    return Math.min(32767, Math.max(-32768, rounded));
  }

  function decodeFrames(bytes) {
    const frames = [];
    for (let i = 0; i + STRIDE <= bytes.length; i += STRIDE) {
      const noise = NOISE ? bytes[i + 2] & 0x1f : 0;
      frames.push({
        tone: bytes[i] | ((bytes[i + 1] >> 4) << 8),
        volume: bytes[i + 1] & 0x0f,
        noise: noise,
        noiseOn: noise !== 0,
        toneOn: true,
      });
    }
    return frames;
  }

  function playedFrameCount(bytes) {
    let count = 0;
    for (let i = 0; i + STRIDE <= bytes.length && bytes[i] !== 0xff; i += STRIDE) ++count;
    return count;
  }

  // Frames rendered between two pauses of a rendering made a piece at a time.
  const PIECE = 250;

  // The samples of `frames`, as a generator that pauses (yields) after each PIECE frames
  // of work and returns the samples: drained at once by render, a piece per task when
  // played, so that a long effect never holds the page up.
  function* rendering(frames) {
    const total = frames.length * PER_FRAME;
    const samples = new Int16Array(total);
    if (total === 0) return samples;
    const table = stepTable();
    const near = new Float64Array(total + 2 * REACH + 1);
    const after = new Int32Array(total + 2 * REACH + 2);
    const frameSteps = function (frame) {
      return Math.floor((frame * DOUBLE_CLOCK + 799) / 800);
    };
    let toneCount = 0;
    let toneHigh = false;
    let noiseCount = 0;
    let shift = 1;
    let value = -1;
    const tail = Math.floor(REACH / PER_FRAME) + 1;
    for (let f = 0; f < frames.length + tail; ++f) {
      if (f % PIECE === PIECE - 1) yield;
      const frame = frames[Math.min(f, frames.length - 1)];
      const tonePeriod = Math.max(frame.tone, 1);
      const noisePeriod = 2 * Math.max(frame.noise, 1);
      const last = frameSteps(f + 1);
      for (let step = frameSteps(f); step < last; ++step) {
        if (++toneCount >= tonePeriod) {
          toneCount = 0;
          toneHigh = !toneHigh;
        }
        if (++noiseCount >= noisePeriod) {
          noiseCount = 0;
          const bit = (shift ^ (shift >> 3)) & 1;
          shift = (shift >> 1) | (bit << 16);
        }
        const noiseHigh = !frame.noiseOn || (shift & 1) !== 0;
        const now = (!frame.toneOn || toneHigh) && noiseHigh ? 1 : -1;
        if (now === value) continue;
        const delta = now - value;
        value = now;
        const numerator = step * 705600;
        const whole = Math.floor(numerator / DOUBLE_CLOCK);
        if (whole >= total + REACH) break;
        const fraction = (numerator % DOUBLE_CLOCK) / DOUBLE_CLOCK;
        const phase = fraction * PHASES;
        const low = Math.floor(phase);
        const weight = phase - low;
        for (let j = 1 - REACH; j <= REACH; ++j) {
          const n = whole + j;
          if (n < 0) continue;
          const at = (j + REACH) * PHASES - low;
          near[n] += delta * (table[at] + (table[at - 1] - table[at]) * weight);
        }
        after[Math.max(whole + REACH + 1, 0)] += delta;
      }
    }
    let sum = -1;
    let previous = 0.0;
    let coupled = 0.0;
    for (let n = 0; n < total; ++n) {
      if (n % (PIECE * PER_FRAME) === PIECE * PER_FRAME - 1) yield;
      sum += after[n];
      const unit = sum + near[n];
      coupled = COUPLING * (coupled + unit - previous);
      previous = unit;
      let volume = level(frames[Math.floor(n / PER_FRAME)].volume);
      if (n < FADE_IN) volume = (volume * n) / FADE_IN;
      samples[n] = toSample(PEAK * volume * coupled);
    }
    return samples;
  }

  function render(frames) {
    const pieces = rendering(frames);
    for (;;) {
      const step = pieces.next();
      if (step.done) return step.value;
    }
  }

  // The same samples a piece per task; `going` says whether they are still wanted.
  function renderInPieces(frames, going) {
    const pieces = rendering(frames);
    return new Promise(function (done) {
      (function piece() {
        if (!going()) return done(null);
        const step = pieces.next();
        if (step.done) done(step.value);
        else setTimeout(piece, 0);
      })();
    });
  }

  function bytesOf(effect) {
    const text = atob(effect.b);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  // The frames of an effect and how many of them play: a bank's as it holds them ("f":
  // tone, volume, noise and the mixer's bits, 1 tone and 2 noise, every one played), else
  // those of its bytes up to the end mark.
  function framesOf(effect, bytes) {
    if (effect.f) {
      const frames = effect.f.map(function (f) {
        return { tone: f[0], volume: f[1], noise: f[2], toneOn: (f[3] & 1) !== 0,
          noiseOn: (f[3] & 2) !== 0 };
      });
      return { frames: frames, played: frames.length };
    }
    return { frames: decodeFrames(bytes), played: playedFrameCount(bytes) };
  }

  // The frames the player plays of effect `i`: those up to the end mark.
  function playedFrames(i) {
    const held = framesOf(effectAt(i), bytesOf(effectAt(i)));
    return held.frames.slice(0, held.played);
  }

  // The samples the player plays for effect `i`.
  function effectSamples(i) {
    return render(playedFrames(i));
  }

  // ---- Numbers, pitches and the plot (plot.cpp) ----
  function thousands(value) {
    const digits = String(value);
    let out = "";
    for (let i = 0; i < digits.length; ++i) {
      if (i > 0 && (digits.length - i) % 3 === 0) out += ",";
      out += digits[i];
    }
    return out;
  }

  function hz(frequency) {
    const tenths = Math.floor(frequency * 10 + 0.5);
    return thousands(Math.floor(tenths / 10)) + "." + (tenths % 10) + " Hz";
  }

  const NOTES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
  function note(frequency) {
    const n = Math.floor(69 + 12 * Math.log2(frequency / 440) + 0.5);
    return NOTES[((n % 12) + 12) % 12] + (Math.floor(n / 12) - 1);
  }

  function frequency(tone) {
    return DOUBLE_CLOCK / 32 / Math.max(tone, 1);
  }

  function seconds(frames) {
    const hundredths = frames * 2;
    let text = thousands(Math.floor(hundredths / 100));
    const rest = hundredths % 100;
    if (rest !== 0) text += "." + (rest < 10 ? "0" : "") + (rest % 10 === 0 ? rest / 10 : rest);
    return text + " s";
  }

  function escapeText(text) {
    return text
      .replace(/&/g, "&amp;")
      .replace(/</g, "&lt;")
      .replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;")
      .replace(/'/g, "&#39;");
  }

  const LEFT = 196;
  const WIDTH = 396;
  const VOLUME = { top: 8, height: 56, name: "volume", colour: "#2f6fb0" };
  const PITCH = { top: 80, height: 80, name: "pitch", colour: "#c0572b" };
  const NOISE_BAND = { top: 176, height: 48, name: "noise", colour: "#6b8e23" };
  const AXIS = 240;

  function text(x, y, anchor, content) {
    return '<text x="' + x + '" y="' + y + '" text-anchor="' + anchor + '">' + content + "</text>";
  }

  function bandFrame(band, top, bottom) {
    return (
      '<rect x="' + LEFT + '" y="' + band.top + '" width="' + WIDTH + '" height="' + band.height +
      '" fill="#f6f7f9" stroke="#d5d9de" stroke-width="0.5"/>' +
      text(LEFT - 6, band.top + 11, "end", top) +
      text(LEFT - 6, band.top + band.height - 2, "end", bottom) +
      '<text x="4" y="' + (band.top + band.height / 2 + 4) + '" class="band">' + band.name +
      "</text>"
    );
  }

  function inner(band, count, height, extra) {
    return (
      '<svg x="' + LEFT + '" y="' + band.top + '" width="' + WIDTH + '" height="' + band.height +
      '" viewBox="0 0 ' + count + " " + height + '" preserveAspectRatio="none"' + extra + ">"
    );
  }

  // The pitch band's edges, as log2 of the frequency: the audible frames' lowest
  // and highest pitch, at least an octave apart.
  function pitchRange(frames) {
    let low = Infinity;
    let high = -Infinity;
    const audible = frames.some(function (f) { return f.volume > 0; });
    for (const f of frames) {
      if (audible && f.volume === 0) continue;
      const p = Math.log2(frequency(f.tone));
      low = Math.min(low, p);
      high = Math.max(high, p);
    }
    if (high - low < 1) {
      const middle = (high + low) / 2;
      low = middle - 0.5;
      high = middle + 0.5;
    }
    return { low: low, high: high };
  }

  // Bars up from the band's foot as one outline along their tops.
  function bars(count, full, value, shown) {
    let path = "M0 " + full;
    let previous = full;
    let any = false;
    for (let i = 0; i < count; ++i) {
      const y = shown(i) ? full - value(i) : full;
      any = any || y !== full;
      if (y !== previous) path += "V" + y;
      path += "H" + (i + 1);
      previous = y;
    }
    if (!any) return "";
    if (previous !== full) path += "V" + full;
    return path + "Z";
  }

  function timeStep(count) {
    const steps = [5, 10, 25, 50, 100, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000];
    for (const s of steps) if (count / s <= 6) return s;
    return Math.ceil(count / 6);
  }

  function plot(frames, marks, played) {
    const count = frames.length;
    let svg =
      '<svg class="plot" viewBox="0 0 600 250" xmlns="http://www.w3.org/2000/svg" ' +
      'font-size="13" font-family="sans-serif" fill="#444" role="img" ' +
      'aria-label="Volume, pitch and noise of ' + thousands(count) + ' frames">';
    svg += bandFrame(VOLUME, "15", "0");
    let range = null;
    if (count > 0) {
      range = pitchRange(frames);
      const top = Math.pow(2, range.high);
      const bottom = Math.pow(2, range.low);
      svg += bandFrame(PITCH, hz(top) + " " + note(top), hz(bottom) + " " + note(bottom));
    } else {
      svg += bandFrame(PITCH, "", "");
    }
    svg += bandFrame(NOISE_BAND, "31", "0");
    const full = NOISE_BAND.top + NOISE_BAND.height - VOLUME.top;
    if (count > 0) {
      svg += inner({ top: VOLUME.top, height: full }, count, 1, "");
      if (played < count) {
        svg += '<rect x="' + played + '" y="0" width="' + (count - played) +
          '" height="1" fill="#000" fill-opacity="0.07"><title>not played: after the end mark' +
          "</title></rect>";
      }
      for (const mark of marks) {
        svg += '<rect class="warn" x="' + mark[0] + '" y="0" width="1" height="1" ' +
          'fill="#e0102f" fill-opacity="0.25"><title>frame ' + thousands(mark[0]) + ": " +
          escapeText(mark[1]) + "</title></rect>";
      }
      svg += "</svg>";
      let path = bars(count, 15, function (i) { return frames[i].volume; },
        function (i) { return frames[i].volume > 0; });
      svg += inner(VOLUME, count, 15, "") + (path ? '<path d="' + path + '" fill="' + VOLUME.colour + '"/>' : "") + "</svg>";
      path = "";
      let drawing = false;
      const audible = frames.some(function (f) { return f.volume > 0; });
      for (let i = 0; i < count; ++i) {
        if ((frames[i].volume === 0 && audible) || !frames[i].toneOn) {
          drawing = false;
          continue;
        }
        const y = Math.floor((1000 * (range.high - Math.log2(frequency(frames[i].tone)))) /
          (range.high - range.low) + 0.5);
        path += (drawing ? "V" + y : "M" + i + " " + y) + "H" + (i + 1);
        drawing = true;
      }
      svg += inner(PITCH, count, 1000, "") + (path ? '<path d="' + path + '" fill="none" stroke="' +
        PITCH.colour + '" stroke-width="2" vector-effect="non-scaling-stroke"/>' : "") + "</svg>";
      if (NOISE) {
        path = bars(count, 31, function (i) { return frames[i].noise; },
          function (i) { return frames[i].noiseOn; });
        svg += inner(NOISE_BAND, count, 31, "") + (path ? '<path d="' + path + '" fill="' + NOISE_BAND.colour + '"/>' : "") + "</svg>";
      }
    }
    if (!NOISE) {
      svg += text(LEFT + WIDTH / 2, NOISE_BAND.top + NOISE_BAND.height / 2 + 4, "middle", "no noise data");
    }
    if (count === 0) {
      svg += text(LEFT, AXIS + 4, "start", "no frames");
    } else {
      const step = timeStep(count);
      for (let f = 0; f <= count; f += step) {
        const x = LEFT + Math.floor((WIDTH * f) / count + 0.5);
        svg += '<path d="M' + x + " " + (AXIS - 14) + 'v4" stroke="#888"/>';
        if (count - f >= Math.floor(step / 2) || f === count) svg += text(x, AXIS + 4, f === 0 ? "start" : f === count ? "end" : "middle", seconds(f));
      }
      if (count % step !== 0) svg += text(LEFT + WIDTH, AXIS + 4, "end", seconds(count));
    }
    return svg + "</svg>";
  }

  // ---- Cards ----
  function hexDump(bytes) {
    let out = "";
    for (let i = 0; i < bytes.length; ++i) {
      if (i > 0) out += i % STRIDE === 0 ? "\n" : " ";
      out += (bytes[i] < 16 ? "0" : "") + bytes[i].toString(16).toUpperCase();
    }
    return out;
  }

  function plural(count, one, many) {
    return thousands(count) + " " + (count === 1 ? one : many);
  }

  function facts(bytes) {
    const frames = Math.floor(bytes.length / STRIDE);
    const played = playedFrameCount(bytes);
    let out = plural(frames, "frame", "frames") + " \u00b7 " + plural(bytes.length, "byte", "bytes") +
      " \u00b7 " + seconds(played);
    if (played < frames) out += " (plays " + plural(played, "frame", "frames") + ")";
    return out;
  }

  function element(tag, className, content) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (content !== undefined) e.textContent = content;
    return e;
  }

  function plotOf(i) {
    const effect = effectAt(i);
    const held = framesOf(effect, bytesOf(effect));
    return plot(held.frames, effect.m, held.played);
  }

  const main = document.querySelector("main");
  // A built card's plot is drawn into its slot when the card comes near the view, and
  // the page's others meanwhile in order: a few at a time, each lot within a short task.
  function draw(slot) {
    if (slot.isConnected && slot.classList.contains("plot-slot"))
      slot.outerHTML = plotOf(Number(slot.dataset.effect));
  }
  let near = [];
  let rest = [];
  let restAt = 0;
  let drawTask = 0;
  function drawSoon() {
    if (!drawTask) drawTask = setTimeout(drawSome, 0);
  }
  function drawSome() {
    drawTask = 0;
    const until = performance.now() + 15;
    do {
      if (near.length > 0) draw(near.shift());
      else if (restAt < rest.length) draw(rest[restAt++]);
      else return;
    } while (performance.now() < until);
    drawSoon();
  }
  const drawLater = "IntersectionObserver" in window
    ? new IntersectionObserver(function (entries) {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        drawLater.unobserve(entry.target);
        near.push(entry.target);
      }
      drawSoon();
    }, { rootMargin: "1200px 0px" })
    : null;
  // The slots of the page shown, `slots`, to be drawn; none of another page's.
  function drawPage(slots) {
    near = [];
    rest = slots;
    restAt = 0;
    drawSoon();
  }

  function card(i) {
    const effect = effectAt(i);
    const bytes = bytesOf(effect);
    const article = element("article", "card");
    article.id = "e" + i;
    const heading = element("h2");
    heading.append(element("span", "number", "#" + thousands(i)), " ", element("code", "", effect.l),
      " " + effect.n);
    article.append(heading, element("p", "facts", facts(bytes)));
    const slot = element("div", "plot-slot");
    slot.dataset.effect = String(i);
    article.append(slot);
    if (effect.w.length > 0) {
      const list = element("ul", "warnings");
      for (const w of effect.w) list.append(element("li", "", w));
      article.append(list);
    }
    if (framesOf(effect, bytes).played === 0) {
      article.append(element("p", "silent", "nothing to play"));
    } else {
      const sound = element("div", "sound");
      sound.dataset.effect = String(i);
      soundControl(sound);
      article.append(sound);
    }
    const details = element("details");
    details.append(element("summary", "", "Bytes"));
    const pre = element("pre");
    details.append(pre);
    details.addEventListener("toggle", function () {
      if (!pre.textContent) pre.textContent = hexDump(bytes);
    });
    article.append(details);
    return article;
  }

  // ---- Playing ----
  let context = null;
  let playing = null;
  function stop() {
    if (!playing) return;
    const current = playing;
    playing = null;
    if (current.source) {
      current.source.onended = null;
      current.source.stop();
    }
    current.button.textContent = "\u25b6 Play";
    current.button.classList.remove("on");
  }

  function soundControl(slot) {
    const i = Number(slot.dataset.effect);
    const button = element("button", "play", "\u25b6 Play");
    button.type = "button";
    button.addEventListener("click", function () {
      const again = playing && playing.button === button;
      stop();
      if (again) return;
      if (!context) context = new AudioContext({ sampleRate: RATE });
      context.resume();
      // Rendered a piece at a time, then played, unless stopped meanwhile.
      const mine = { source: null, button: button };
      playing = mine;
      button.textContent = "\u25a0 Stop";
      button.classList.add("on");
      renderInPieces(playedFrames(i), function () { return playing === mine; }).then(function (samples) {
        if (samples === null || playing !== mine) return;
        const buffer = context.createBuffer(1, samples.length, RATE);
        const channel = buffer.getChannelData(0);
        for (let n = 0; n < samples.length; ++n) channel[n] = samples[n] / 32768;
        const source = context.createBufferSource();
        source.buffer = buffer;
        source.connect(context.destination);
        source.onended = function () {
          if (playing && playing.source === source) stop();
        };
        mine.source = source;
        source.start();
      });
    });
    slot.append(button);
  }

  // ---- Hover: a frame's values ----
  const tip = element("div", "tip");
  document.body.append(tip);
  document.addEventListener("mousemove", function (event) {
    const svg = event.target.closest ? event.target.closest("svg.plot") : null;
    const article = svg ? svg.closest("article") : null;
    if (!article) {
      tip.classList.remove("shown");
      return;
    }
    const i = Number(article.id.slice(1));
    const frames = framesOf(effectAt(i), bytesOf(effectAt(i))).frames;
    const box = svg.getBoundingClientRect();
    const x = ((event.clientX - box.left) / box.width) * 600 - LEFT;
    const f = Math.floor((x / WIDTH) * frames.length);
    if (f < 0 || f >= frames.length) {
      tip.classList.remove("shown");
      return;
    }
    const frame = frames[f];
    const pitch = frequency(frame.tone);
    tip.textContent = "frame " + thousands(f) + " \u00b7 " + seconds(f) + " \u00b7 volume " +
      frame.volume + " \u00b7 " +
      (frame.toneOn ? hz(pitch) + " " + note(pitch) + " (tone " + frame.tone + ")" : "tone off") +
      (NOISE ? " \u00b7 noise " + (frame.noiseOn ? frame.noise : "off") : "");
    tip.classList.add("shown");
    tip.style.left = Math.min(event.pageX + 12, document.documentElement.scrollWidth - 340) + "px";
    tip.style.top = event.pageY + 16 + "px";
  });

  // ---- Pages of cards ----
  // The cards show a page at a time, so that however many effects a file holds the
  // page stays within the height a browser lays out; the cards written whole are kept
  // and shown on their pages, the others made when their page is shown.
  const PAGE = 100;
  // The most cards put in at a time: their layout is the frame's work.
  const LOT = 20;
  let pageCount = 1;
  let written = [];
  let shownPage = null;
  let wanted = 0;

  function pageLabel(p) {
    const last = Math.min(COUNT, (p + 1) * PAGE) - 1;
    return "#" + thousands(p * PAGE) + " to #" + thousands(last);
  }

  // Page controls, above the cards and below them: previous, a choice of every page, next.
  const navs = [];
  function pageNav(where, label) {
    const nav = element("nav", "pages");
    nav.setAttribute("aria-label", label);
    const previous = element("button", "page-step", "\u2039 Previous");
    previous.type = "button";
    previous.addEventListener("click", function () { showPage(shownPage - 1, nav); });
    const choice = element("select");
    choice.id = "page-" + where;
    for (let p = 0; p < pageCount; ++p) {
      const option = element("option", "", pageLabel(p));
      option.value = String(p);
      choice.append(option);
    }
    choice.addEventListener("change", function () { showPage(Number(choice.value), nav); });
    const chooser = element("label", "", "Effects");
    chooser.htmlFor = choice.id;
    const next = element("button", "page-step", "Next \u203a");
    next.type = "button";
    next.addEventListener("click", function () { showPage(shownPage + 1, nav); });
    const status = element("span", "page-status", "");
    nav.append(previous, chooser, choice, next, status);
    navs.push({ nav: nav, previous: previous, choice: choice, next: next, status: status });
    return nav;
  }

  function updateNavs() {
    for (const n of navs) {
      n.previous.disabled = shownPage === 0;
      n.next.disabled = shownPage === pageCount - 1;
      n.choice.value = String(shownPage);
      n.status.textContent = "of " + thousands(COUNT);
    }
  }

  // Shows page `p`; `from` is the page control used, `then` runs once it shows. The
  // cards go in a few at a time, each lot within a short task; a page asked for while
  // another is made replaces it.
  function showPage(p, from, then) {
    p = Math.max(0, Math.min(pageCount - 1, p));
    const mine = ++wanted;
    document.documentElement.dataset.cards = "building";
    main.setAttribute("aria-busy", "true");
    // (begun in a task of its own, apart from the key or click that asked for it)
    setTimeout(function () {
      if (mine === wanted) makePage(p, from, then, mine);
    }, 0);
  }

  function makePage(p, from, then, mine) {
    const first = p * PAGE;
    const end = Math.min(COUNT, first + PAGE);
    // (the first page's written cards too, which are laid out whole from now on)
    let i = first;
    let cleared = false;
    const slots = [];
    (function piece() {
      if (mine !== wanted) return;
      const until = performance.now() + 10;
      const lot = [];
      while (i < end && lot.length < LOT && (lot.length < 5 || performance.now() < until)) {
        lot.push(i < written.length ? controlled(written[i]) : card(i));
        ++i;
      }
      if (!cleared) {
        cleared = true;
        if (drawLater) drawLater.disconnect();
        drawPage([]);
        main.replaceChildren.apply(main, lot);
        // A page's cards are laid out whole: skipping those out of view (as the written
        // page does) would make every Tab lay each of them out on its own to look for
        // focusable elements.
        main.classList.add("paged");
        // A page chosen at the foot starts at its top, its controls at hand there.
        if (from && from !== navs[0].nav) {
          navs[0].nav.scrollIntoView();
          navs[0].choice.focus();
        }
      } else {
        main.append.apply(main, lot);
      }
      for (const c of lot) {
        const slot = c.querySelector("div.plot-slot");
        if (!slot) continue;
        slots.push(slot);
        if (drawLater) drawLater.observe(slot);
      }
      if (i < end) {
        setTimeout(piece, 0);
        return;
      }
      shownPage = p;
      updateNavs();
      main.removeAttribute("aria-busy");
      document.documentElement.dataset.cards = "ready";
      drawPage(slots);
      if (then) then();
    })();
  }

  // A written card, its Play button given the first time it is shown.
  function controlled(article) {
    const sound = article.querySelector("div.sound");
    if (sound && !sound.firstChild) soundControl(sound);
    return article;
  }

  // A card asked for by its address (#e123) shows on its page.
  function showAddressed() {
    const found = /^#e(\d+)$/.exec(location.hash);
    if (!found || Number(found[1]) >= COUNT) return false;
    const i = Number(found[1]);
    showPage(Math.floor(i / PAGE), null, function () { document.getElementById("e" + i).scrollIntoView(); });
    return true;
  }

  // ---- Start ----
  // Done once the page is parsed (its parse holds the written cards), in short steps, each
  // in a task of its own.
  const note0 = document.getElementById("needs-scripts");
  if (note0) note0.remove();
  let removed = PAGE;
  const steps = [
    indexLines,
    function () {
      pageCount = Math.max(1, Math.ceil(COUNT / PAGE));
      written = Array.from(main.querySelectorAll(":scope > article"));
      window.fxPreview = { samples: effectSamples, plot: plotOf, count: COUNT, toSample: toSample,
                           samplesInPieces: function (i) { return renderInPieces(playedFrames(i), function () { return true; }); },
                           pages: pageCount, pageSize: PAGE, showPage: function (p) { showPage(p, null); } };
      return true;
    },
    function () {
      if (pageCount > 1) {
        main.before(pageNav("top", "Pages of effects"));
        main.after(pageNav("foot", "Pages of effects, at the foot"));
      }
      return true;
    },
    // The written cards past the first page wait for theirs (taken out a lot at a time).
    function () {
      const stop = Math.min(written.length, removed + PAGE);
      for (; removed < stop; ++removed) written[removed].remove();
      return removed >= written.length;
    },
    function () {
      window.addEventListener("hashchange", showAddressed);
      if (!showAddressed()) showPage(0);
      return true;
    },
  ];
  setTimeout(function run() {
    if (steps[0]()) steps.shift();
    if (steps.length > 0) setTimeout(run, 0);
  }, 0);
})();
