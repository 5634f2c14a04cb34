// Entry of the machine page. Live (index.html) it follows the host's commands on the wall
// clock; with ?export it renders pictures on request from video time alone.

import * as THREE from '../vendor/three.module.js';
import { BREATH, BREATH_STEPS, MachineState, breathStepAfter, readCommand } from './state.js';
import { MachineScene } from './machine.js';
import { FINISHES } from './finishes.js';
import { FrameCache } from './framecache.js';
import { PAGE_FONTS } from './textures.js';

const STAGE = 0xf5f5f7;
const DEG = Math.PI / 180;
const REF_ASPECT = 1.5; // the framings are composed for 3:2
const MAX_STILL = 4096;
const MIN_DIST = 5;
const MAX_DIST = 600;
// Share of each side of a still kept clear of the machine.
const STILL_MARGIN = 0.03;
// A still's shift and lift keep clear this many times their move on the side the machine moves
// away from, so that it stands clear of what the picture is composed with, not against it.
const CLEARING = 1.5;
// The largest shift or lift a still takes, as a share of its width or height.
const MAX_STILL_MOVE = 0.3;
// Tries at a distance that fits the machine in its room: each moves by the overshoot, so a few
// suffice, and the bound keeps a page given impossible terms from looping.
const FIT_TRIES = 24;
// Moves back by this factor when part of the machine lies behind the camera.
const BEHIND_STEP = 1.5;
// Moves back a little more than the overshoot, so that the next try fits rather than grazes.
const FIT_SLACK = 1.01;
// s at least between steps of the lamp's breath (breathStepAfter), which come 0.23 s apart at
// its steepest: a step that has just been shown is not shown again.
const BREATH_GAP = 0.1;
// Above this device pixel ratio the canvas is drawn at this one and scaled up on composition:
// a picture in motion costs the square of the ratio.
const MAX_RATIO = 2;
const exportMode = new URLSearchParams(location.search).has('export');
// The finish the host names in the page's address: the page starts in it, so that its first
// picture is already in the user's finish rather than silver until the host's first batch.
const startFinish = new URLSearchParams(location.search).get('finish');

// A machine state in the start finish (silver when none is named, or an unknown one).
function startState() {
  const state = new MachineState();
  state.applyAll([{ op: 'finish', id: startFinish }], 0);
  return state;
}

function post(message) {
  try {
    window.machineHost?.post(message);
  } catch {
    // The host may be gone while the page closes.
  }
}

const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// The rectangle around points seen by the camera, in pixels from the top left of a picture of
// width × height: { x0, y0, x1, y1 }. Projects the points in place. With `inDepth`, none when a
// point lies outside the camera's depth range.
function projectedBounds(points, camera, width, height, { inDepth = false } = {}) {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const p of points) {
    p.project(camera);
    if (inDepth && !(p.z > -1 && p.z < 1)) return null;
    const x = ((p.x + 1) / 2) * width;
    const y = ((1 - p.y) / 2) * height;
    x0 = Math.min(x0, x);
    y0 = Math.min(y0, y);
    x1 = Math.max(x1, x);
    y1 = Math.max(y1, y);
  }
  return { x0, y0, x1, y1 };
}
const epochMs = () => performance.timeOrigin + performance.now();

// Whether WebGL draws on the CPU (SwiftShader, llvmpipe): there each picture the page shows costs
// the host a composition of the whole window on the CPU as well.
function softwareGL(gl) {
  try {
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER);
    return /swiftshader|llvmpipe|softpipe|lavapipe|software/i.test(String(name));
  } catch {
    return false;
  }
}

// The canvas's size in device pixels as the compositor lays it out, for the layout it was
// measured at. A drawing buffer of that size lands one to one on the screen's pixels at any
// ratio, where the CSS size times the ratio, rounded, may be a pixel off and be resampled.
function watchDevicePixels(canvas, changed) {
  const seen = { w: 0, h: 0, cssW: 0, cssH: 0, ratio: 0 };
  try {
    new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      const device = entry.devicePixelContentBoxSize?.[0];
      const css = entry.contentBoxSize?.[0];
      if (!device || !css) return;
      Object.assign(seen, { w: device.inlineSize, h: device.blockSize, cssW: css.inlineSize, cssH: css.blockSize, ratio: window.devicePixelRatio || 1 });
      changed();
    }).observe(canvas, { box: 'device-pixel-content-box' });
  } catch {
    // Without it the buffer is the CSS size times the ratio.
  }
  return seen;
}

// Puts the camera at a framing pose and the user's turn. A still's camera terms stand in for
// the pose's own values in the pose's units (degrees, cm), so that a camera composed for one
// picture means the same whatever the framing; a missing term keeps the pose's. shift and lift
// move the picture by a share of its width and height.
function placeCamera(camera, pose, width, height, terms = {}, turn = { yaw: 0, elev: 0 }) {
  const aspect = width / height;
  const term = (k, lo, hi) => (isNumber(terms[k]) ? clamp(terms[k], lo, hi) : pose[k]);
  const yaw = (term('yaw', -360, 360) + turn.yaw) * DEG;
  const elev = clamp(term('elev', -90, 90) + turn.elev, 3, 88) * DEG;
  const fit = Math.pow(Math.max(1, REF_ASPECT / aspect), 0.92);
  // Within the camera's near and far planes (1 and 1200 cm).
  const dist = clamp(term('dist', 0, Infinity) * fit, MIN_DIST, MAX_DIST);
  const target = new THREE.Vector3(term('tx', -100, 100), term('ty', -100, 100), term('tz', -100, 100));
  camera.fov = pose.fov;
  camera.aspect = aspect;
  camera.position.set(target.x + dist * Math.cos(elev) * Math.sin(yaw), target.y + dist * Math.sin(elev), target.z + dist * Math.cos(elev) * Math.cos(yaw));
  camera.lookAt(target);
  const shift = isNumber(terms.shift) ? clamp(terms.shift, -1, 1) : 0;
  const lift = isNumber(terms.lift) ? clamp(terms.lift, -1, 1) : 0;
  if (shift || lift) camera.setViewOffset(width, height, -shift * width, lift * height, width, height);
  else camera.clearViewOffset();
  camera.updateProjectionMatrix();
}

// Places the camera for a still, which shows the machine whole. The terms say from where the
// machine is seen and how far; shift and lift move it by a share of the picture's width and
// height, and what it moves away from is kept clear for what the picture is composed with: half
// as much again as the move, so that the machine stands clear of it, not against it. The machine
// sits centred in what is left within the picture's margin (a share of each side), as large as
// the terms make it or as much smaller as it must be to fit there.
function placeWhole(camera, pose, width, height, terms, points, margin) {
  let dist = isNumber(terms.dist) ? Math.max(terms.dist, 0) : pose.dist;
  const move = (term) => (isNumber(term) ? clamp(term, -MAX_STILL_MOVE, MAX_STILL_MOVE) : 0);
  const shift = CLEARING * move(terms.shift);
  const lift = CLEARING * move(terms.lift);
  const room = {
    x0: (margin + Math.max(shift, 0)) * width,
    x1: (1 - margin + Math.min(shift, 0)) * width,
    y0: (margin + Math.max(-lift, 0)) * height,
    y1: (1 - margin - Math.max(lift, 0)) * height,
  };
  const place = (x, y) => placeCamera(camera, pose, width, height, { ...terms, dist, shift: x, lift: y });
  const seen = points.map((p) => p.clone());
  const bounds = () => {
    camera.updateMatrixWorld();
    seen.forEach((p, i) => p.copy(points[i]));
    return projectedBounds(seen, camera, width, height, { inDepth: true });
  };
  let b = null;
  for (let i = 0; i < FIT_TRIES; i++) {
    place(0, 0);
    b = bounds();
    if (!b) {
      dist = Math.max(dist, 1) * BEHIND_STEP; // part of it lies behind the camera
      continue;
    }
    const k = Math.max((b.x1 - b.x0) / (room.x1 - room.x0), (b.y1 - b.y0) / (room.y1 - room.y0));
    if (k <= 1) break;
    dist *= k * FIT_SLACK;
  }
  if (!b) return;
  // A view offset moves the picture without changing it: the move is exact.
  const dx = (room.x0 + room.x1) / 2 - (b.x0 + b.x1) / 2;
  const dy = (room.y0 + room.y1) / 2 - (b.y0 + b.y1) / 2;
  place(dx / width, -dy / height);
}

function makeRenderer(canvas) {
  const renderer = new THREE.WebGLRenderer({ canvas, antialias: true, alpha: true, preserveDrawingBuffer: exportMode, powerPreference: 'high-performance' });
  renderer.toneMapping = THREE.ACESFilmicToneMapping;
  renderer.toneMappingExposure = 1.0;
  renderer.shadowMap.enabled = true;
  renderer.shadowMap.type = THREE.PCFSoftShadowMap;
  // Drawn when a caster moves (the scene asks for it), not on every picture.
  renderer.shadowMap.autoUpdate = false;
  return renderer;
}

// The plate and the printed letters are drawn once and kept, so the page's own faces are loaded
// first; a face that does not load within the bound leaves its generic family.
function pageFaces() {
  if (!document.fonts) return Promise.resolve();
  const loaded = Promise.all(PAGE_FONTS.map((font) => document.fonts.load(font))).catch(() => {});
  return Promise.race([loaded, new Promise((resolve) => setTimeout(resolve, 3000))]);
}

async function boot() {
  const canvas = document.getElementById('machine');
  let state = startState();
  const live = { wake: () => {} };
  // Commands are accepted from the first moment, before drawing is possible.
  window.machine = {
    apply(batch) {
      try {
        state.applyAll(batch, performance.now() / 1000);
      } catch {
        // A hostile batch must not break the page.
      }
      live.wake();
    },
    // Read-only: the state as plain data (an open mark's end is null).
    snapshot() {
      return state.snapshot();
    },
  };

  await pageFaces();
  let renderer;
  let machine;
  try {
    renderer = makeRenderer(canvas);
    machine = new MachineScene(renderer, { softwareGL: softwareGL(renderer.getContext()) });
  } catch (e) {
    post({ type: 'webglError', message: String((e && e.message) || e || 'WebGL is not available') });
    return;
  }
  canvas.addEventListener('webglcontextlost', (e) => {
    e.preventDefault();
    post({ type: 'contextLost' });
  });
  canvas.addEventListener('webglcontextrestored', () => {
    renderer.shadowMap.needsUpdate = true;
    post({ type: 'contextRestored' });
    live.wake();
  });

  const camera = new THREE.PerspectiveCamera(28, REF_ASPECT, 1, 1200);
  const stage = new THREE.Color(STAGE);

  if (exportMode) {
    startExporter({ renderer, machine, camera, stage, getState: () => state, setState: (s) => (state = s) });
    post({ type: 'ready' });
  } else {
    post({ type: 'ready' });
    startLive({ renderer, machine, camera, stage, canvas, live, getState: () => state });
  }
}

function startLive({ renderer, machine, camera, stage, canvas, live, getState }) {
  machine.scene.background = stage;
  const clock = () => performance.now() / 1000;
  // w, h: CSS pixels; bw, bh: the drawing buffer; exact: the buffer is the canvas's device pixels.
  let size = { w: 0, h: 0, bw: 0, bh: 0, ratio: 1, exact: false };
  const turn = { yaw: 0, elev: 0 };
  let resetFrom = null; // the turn being eased back after a view reset
  let seenResets = 0;
  let drag = null;
  let knobDown = false;
  let shownPaper = null;
  let feedSeen = null;
  let paperOffset = 0;
  let lastRender = -Infinity;
  let lastArea = null;
  let dirty = true;
  let settling = false;
  let raf = 0;
  let breathTimer = 0;
  let pictures = 0; // whole pictures drawn: the rest picture kept by restCache is of one of them
  const restCache = new FrameCache(renderer, { keepBorders: true });
  const buffer = new THREE.Vector2();
  const glow = new GlowLayers();
  const breathSteps = softwareGL(renderer.getContext()) ? BREATH_STEPS.software : BREATH_STEPS.gpu;
  const hidden = () => document.visibilityState === 'hidden';
  const device = watchDevicePixels(canvas, () => live.wake());

  // The buffer is sized in device pixels and the renderer's own ratio stays 1, so that its
  // viewport and scissor are in the buffer's pixels, as the cached pictures' regions are.
  renderer.setPixelRatio(1);
  function resize() {
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, canvas.clientWidth || window.innerWidth);
    const h = Math.max(1, canvas.clientHeight || window.innerHeight);
    const exact = ratio <= MAX_RATIO && device.ratio === ratio && device.w > 0 && Math.abs(device.cssW - w) < 1 && Math.abs(device.cssH - h) < 1;
    const bw = exact ? device.w : Math.max(1, Math.round(w * Math.min(ratio, MAX_RATIO)));
    const bh = exact ? device.h : Math.max(1, Math.round(h * Math.min(ratio, MAX_RATIO)));
    if (w === size.w && h === size.h && bw === size.bw && bh === size.bh && ratio === size.ratio && exact === size.exact) return;
    size = { w, h, bw, bh, ratio, exact };
    renderer.setSize(bw, bh, false);
    dirty = true;
  }

  // Feeds come in ticks; between them the paper runs on, and a late tick is blended in
  // rather than snapping the paper backwards.
  function paperAt(state, now, dt) {
    const target = state.paperAt(now);
    if (state.feed !== feedSeen) {
      const gap = shownPaper === null ? 0 : shownPaper - target;
      paperOffset = Math.abs(gap) < 1.5 ? gap : 0;
      feedSeen = state.feed;
    }
    paperOffset *= Math.exp(-dt / 0.08);
    if (Math.abs(paperOffset) < 1e-4) paperOffset = 0;
    shownPaper = target + paperOffset;
    return shownPaper;
  }

  function keyArea() {
    const bounds = projectedBounds(machine.keyPoints(), camera, size.w, size.h);
    const x0 = clamp(bounds.x0, 0, size.w);
    const x1 = clamp(bounds.x1, 0, size.w);
    const y0 = clamp(bounds.y0, 0, size.h);
    const y1 = clamp(bounds.y1, 0, size.h);
    return { x: x0, y: y0, w: Math.max(0, x1 - x0), h: Math.max(0, y1 - y0) };
  }

  function reportKeyArea() {
    const a = keyArea();
    const same = lastArea && ['x', 'y', 'w', 'h'].every((k) => Math.abs(a[k] - lastArea[k]) < 0.5);
    if (same) return;
    lastArea = a;
    post({ type: 'keyArea', x: a.x, y: a.y, w: a.w, h: a.h });
  }

  function render() {
    raf = 0;
    const state = getState();
    const now = clock();
    const dt = Math.min(0.1, Math.max(0, now - (isFinite(lastRender) ? lastRender : now)));
    resize();
    if (state.viewResets !== seenResets) {
      seenResets = state.viewResets;
      resetFrom = { yaw: turn.yaw, elev: turn.elev, at: now };
    }
    if (resetFrom) {
      const k = clamp((now - resetFrom.at) / 0.6, 0, 1);
      const e = k * k * (3 - 2 * k);
      turn.yaw = resetFrom.yaw * (1 - e);
      turn.elev = resetFrom.elev * (1 - e);
      if (k >= 1) resetFrom = null;
    }
    const paperMoving = state.feed.rate > 0 && now - state.feed.at < 1.5;
    const moving = dirty || paperMoving || paperOffset !== 0 || resetFrom || drag || state.leverMoving(now) || state.cameraMoving(now) || now - state.light.at < 0.3;
    const breathing = state.light.mode === 'breathe' && now - lastRender >= BREATH_GAP;
    if (renderer.getContext().isContextLost()) {
      schedule();
      return;
    }
    // One more picture after a motion ends, so its final pose is the one on screen.
    const draw = moving || settling || breathing || state.probes.length;
    settling = Boolean(moving);
    const resting = !moving && !settling && !state.probes.length;
    if (resting && hidden()) {
      // Nobody sees the breath: no picture until the page shows again (the level is the clock's).
    } else if (resting && state.light.mode === 'breathe' && glow.shown) {
      // At rest with the lamp's glow on its layers: a step of the breath is their opacity alone.
      glow.fade(state.lampAt(now));
      lastRender = now;
    } else if (draw) {
      // The layers go in the same frame as the canvas's new picture, which shows the lamp at its
      // level: no step between them.
      glow.hide();
      dirty = false;
      const paper = paperAt(state, now, dt);
      machine.update(state, now, paper);
      placeCamera(camera, state.poseAt(now), size.bw, size.bh, {}, turn);
      if (moving || settling || state.probes.length) {
        renderer.render(machine.scene, camera);
        pictures += 1;
      } else {
        // At rest only the lamp changes: start from the kept picture and draw just its region.
        camera.updateMatrixWorld();
        renderer.getDrawingBufferSize(buffer);
        const key = [pictures, buffer.x, buffer.y, machine.lookKey(), ...camera.matrixWorld.elements, ...camera.projectionMatrix.elements].join(',');
        const rest = () => restCache.render(machine.scene, camera, key, machine.movingRegions(), buffer.x, buffer.y);
        rest();
        if (state.light.mode === 'breathe') glow.make({ renderer, machine, camera, rest, level: state.lampAt(now), size });
      }
      lastRender = now;
      if (state.probes.length) {
        const paintedAt = epochMs();
        const origin = performance.timeOrigin;
        for (const p of state.probes.splice(0)) post({ type: 'probe', id: p.id, receivedAt: origin + p.receivedAt * 1000, paintedAt });
      }
      reportKeyArea();
    }
    // Nothing asks for a picture at rest but the lamp's breath, and that only at its steps, never
    // while the page is hidden; a command, a resize, the pointer or the page showing again wakes
    // the loop.
    if (!resting || renderer.getContext().isContextLost()) schedule();
    else if (state.light.mode === 'breathe' && !hidden()) later(breathStepAfter(lastRender + BREATH_GAP, breathSteps) - clock());
  }

  function schedule() {
    if (breathTimer) {
      clearTimeout(breathTimer);
      breathTimer = 0;
    }
    if (!raf) raf = requestAnimationFrame(render);
  }
  function later(seconds) {
    if (raf || breathTimer) return;
    breathTimer = setTimeout(() => {
      breathTimer = 0;
      schedule();
    }, Math.max(0, seconds * 1000));
  }
  live.wake = () => {
    dirty = true;
    schedule();
  };

  const pointer = new THREE.Vector2();
  const ray = new THREE.Raycaster();
  function overKey(e) {
    const r = canvas.getBoundingClientRect();
    pointer.set(((e.clientX - r.left) / r.width) * 2 - 1, -((e.clientY - r.top) / r.height) * 2 + 1);
    ray.setFromCamera(pointer, camera);
    return ray.intersectObjects(machine.keyMeshes(), false).length > 0;
  }
  function knob(down) {
    if (knobDown === down) return;
    knobDown = down;
    post({ type: 'knob', down });
  }
  canvas.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    canvas.setPointerCapture(e.pointerId);
    if (overKey(e)) {
      knob(true);
    } else {
      resetFrom = null;
      drag = { x: e.clientX, y: e.clientY, yaw: turn.yaw, elev: turn.elev };
    }
  });
  canvas.addEventListener('pointermove', (e) => {
    if (drag) {
      turn.yaw = clamp(drag.yaw - (e.clientX - drag.x) * 0.3, -70, 70);
      turn.elev = clamp(drag.elev + (e.clientY - drag.y) * 0.22, -18, 40);
      schedule();
    } else if (!knobDown) {
      canvas.style.cursor = overKey(e) ? 'pointer' : 'grab';
    }
  });
  const end = () => {
    drag = null;
    knob(false);
    schedule();
  };
  canvas.addEventListener('pointerup', end);
  canvas.addEventListener('pointercancel', end);
  canvas.addEventListener('lostpointercapture', end);
  window.addEventListener('blur', end);
  window.addEventListener('resize', () => live.wake());
  document.addEventListener('visibilitychange', () => {
    if (!hidden()) {
      schedule();
    } else if (breathTimer) {
      // A step of the breath asked for before the page was hidden would still run a frame.
      clearTimeout(breathTimer);
      breathTimer = 0;
    }
  });
  resize();
  render();
}

// The lamp's glow at rest, on layers of its own over the machine's canvas. The canvas keeps the
// scene with the lamp at the breath's low; each layer holds the lamp's region at a higher level
// and is faded in as the breath rises past the level below it. A step of the breath then changes
// only the layers' opacity, which the browser composites without drawing the scene. The glow is
// nearly linear in the lamp's level, so fading between three levels stays within about a level of
// 255 of the lamp drawn at each step. Where the layers' pixels cannot land on the canvas's own
// (the canvas scaled on composition, a ratio with no small whole grid, the lamp at the edge), the
// breath's steps are drawn on the canvas, in the lamp's region alone.
class GlowLayers {
  constructor() {
    const mid = (BREATH.low + BREATH.high) / 2;
    this.levels = [BREATH.low, mid, BREATH.high];
    this.layers = this.levels.slice(1).map(() => {
      const layer = document.createElement('canvas');
      layer.setAttribute('aria-hidden', 'true');
      layer.style.cssText = 'position: absolute; display: none; pointer-events: none; will-change: opacity;';
      document.body.append(layer);
      return layer;
    });
    this.shown = false;
    this.corners = Array.from({ length: 8 }, () => new THREE.Vector3());
  }

  // The smallest whole number of CSS pixels that is a whole number of device pixels (2 and 3 at
  // a ratio of 1.5): a layer placed and sized on that grid lands on whole device pixels, as the
  // canvas does when its buffer is its device pixels. None where the canvas is scaled.
  static grid(size) {
    if (!size.exact) return null;
    for (let css = 1; css <= 8; css++) {
      const device = css * size.ratio;
      if (Math.abs(device - Math.round(device)) < 1e-6) return { css, device: Math.round(device) };
    }
    return null;
  }

  // Draws the breath's levels; `rest` redraws the lamp's region over the kept picture, at the
  // lamp's level of the moment. Without layers the canvas keeps that.
  make({ renderer, machine, camera, rest, level, size }) {
    const grid = GlowLayers.grid(size);
    const area = grid && this.area(machine, camera, size, grid);
    if (!area) return;
    const gl = renderer.getContext();
    const pixels = new Uint8ClampedArray(area.w * area.h * 4);
    const row = area.w * 4;
    this.levels.slice(1).forEach((lamp, i) => {
      const layer = this.layers[i];
      machine.setLamp(lamp);
      rest();
      renderer.setRenderTarget(null);
      gl.readPixels(area.x, area.y, area.w, area.h, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      // The canvas's rows run bottom up.
      const image = new ImageData(area.w, area.h);
      for (let y = 0; y < area.h; y++) image.data.set(pixels.subarray((area.h - 1 - y) * row, (area.h - y) * row), y * row);
      layer.width = area.w;
      layer.height = area.h;
      layer.getContext('2d').putImageData(image, 0, 0);
      Object.assign(layer.style, { left: `${area.left}px`, top: `${area.top}px`, width: `${area.width}px`, height: `${area.height}px`, display: 'block' });
    });
    machine.setLamp(this.levels[0]);
    rest();
    this.shown = true;
    this.fade(level);
  }

  fade(level) {
    this.layers.forEach((layer, i) => {
      const below = this.levels[i];
      const k = clamp((level - below) / (this.levels[i + 1] - below), 0, 1);
      layer.style.opacity = k.toFixed(3);
    });
  }

  hide() {
    if (!this.shown) return;
    this.shown = false;
    for (const layer of this.layers) layer.style.display = 'none';
  }

  // The lamp's region on the grid: x, y, w, h on the canvas (pixels, origin bottom left) and
  // left, top, width, height on the page (CSS pixels). None where it would cross the canvas's edge.
  area(machine, camera, size, grid) {
    const lamp = machine.movingRegions().find((r) => r.kind === 'lamp');
    if (!lamp) return null;
    camera.updateMatrixWorld();
    const b = lamp.box;
    this.corners.forEach((c, i) => c.set(i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z));
    // Device pixels from the top left, as the page lays the layers out.
    const bounds = projectedBounds(this.corners, camera, size.bw, size.bh, { inDepth: true });
    if (!bounds) return null;
    const { x0, y0, x1, y1 } = bounds;
    // Wider than the region the kept picture redraws for the lamp (FrameCache's padding), so the
    // layers' edges are pixels no level changes.
    const pad = 4;
    const step = grid.device;
    const left = Math.floor((x0 - pad) / step) * step;
    const top = Math.floor((y0 - pad) / step) * step;
    const right = Math.ceil((x1 + pad) / step) * step;
    const bottom = Math.ceil((y1 + pad) / step) * step;
    if (left < 0 || top < 0 || right > size.bw || bottom > size.bh || right <= left || bottom <= top) return null;
    const css = (v) => (v / step) * grid.css;
    return { x: left, y: size.bh - bottom, w: right - left, h: bottom - top, left: css(left), top: css(top), width: css(right - left), height: css(bottom - top) };
  }
}

function startExporter({ renderer, machine, camera, stage, getState, setState }) {
  renderer.setPixelRatio(1);
  const start = startState().finish;
  let video = { steps: [], finish: start, width: 1080, height: 720, cursor: 0, lastT: -Infinity };

  const size = (w, h, dw, dh) => ({
    width: Number.isInteger(w) ? clamp(w, 1, MAX_STILL) : dw,
    height: Number.isInteger(h) ? clamp(h, 1, MAX_STILL) : dh,
  });

  function fresh(finish) {
    const s = new MachineState();
    if (Object.hasOwn(FINISHES, finish)) s.apply({ op: 'finish', id: finish }, 0);
    setState(s);
    return s;
  }

  const cache = new FrameCache(renderer);

  const shown = new THREE.Vector2();
  function draw(state, t, width, height, { terms = {}, cut = Infinity, transparent = false, video = false, whole = false } = {}) {
    // Setting even the same size clears the canvas, which may hold the kept video picture.
    if (!renderer.getSize(shown).equals(new THREE.Vector2(width, height))) renderer.setSize(width, height, false);
    machine.scene.background = transparent ? null : stage;
    renderer.setClearColor(0x000000, transparent ? 0 : 1);
    machine.setStillBackdrop(transparent);
    machine.update(state, t, state.paperAt(t), cut);
    if (whole) placeWhole(camera, state.poseAt(t), width, height, terms, machine.outline(cut), STILL_MARGIN);
    else placeCamera(camera, state.poseAt(t), width, height, terms);
    if (!video) {
      renderer.render(machine.scene, camera);
      return;
    }
    camera.updateMatrixWorld();
    const key = [width, height, transparent, machine.lookKey(), ...camera.matrixWorld.elements, ...camera.projectionMatrix.elements].join(',');
    cache.render(machine.scene, camera, key, machine.movingRegions(), width, height);
  }

  // The video's picture brought to time t on the canvas: the steps up to t replayed, nothing
  // from the wall clock.
  function videoFrame(t) {
    const time = isNumber(t) ? t : 0;
    let state = getState();
    if (!(time >= video.lastT)) {
      state = fresh(video.finish);
      video.cursor = 0;
    }
    while (video.cursor < video.steps.length && video.steps[video.cursor].t <= time) {
      const step = video.steps[video.cursor++];
      state.applyAll(step.commands, step.t);
    }
    video.lastT = time;
    draw(state, time, video.width, video.height, { video: true });
  }

  // Shaders, textures and the shadow map are made with the first picture, which on software GL
  // takes seconds, and more on a busy machine: made here, before the page says ready, a call's
  // own time is that of its picture. A small still with marks and a letter on clipped paper, and
  // a small video picture, need every program the calls use.
  function warmUp() {
    try {
      const state = fresh(start);
      state.applyAll([{ op: 'markStart', cm: 0.4 }, { op: 'markEnd', cm: 0.9 }, { op: 'glyph', text: 'E', cm: 0.6 }], 0);
      state.settle();
      draw(state, 0, 96, 64, { cut: 2, transparent: true });
      draw(state, 0, 96, 64, { video: true });
      renderer.getContext().finish();
    } catch {
      // The first real call meets the same fault and answers it.
    }
    cache.forget();
    fresh(start);
  }

  let readBuffer = new Uint8Array(0);
  let rest = ''; // what is left of the last pixels() answer

  warmUp();

  window.exporter = {
    load(steps, options) {
      const o = options && typeof options === 'object' ? options : {};
      const list = [];
      if (Array.isArray(steps)) {
        for (const step of steps) {
          if (step && isNumber(step.t) && Array.isArray(step.commands)) list.push({ t: step.t, commands: step.commands });
        }
      }
      // Steps come in time order; a stable sort keeps equal times in their given order.
      list.sort((a, b) => a.t - b.t);
      const finish = typeof o.finish === 'string' ? o.finish : start;
      video = { steps: list, finish, ...size(o.width, o.height, 1080, 720), cursor: 0, lastT: -Infinity };
      cache.forget(); // the paper's stamps count from zero again
      fresh(finish);
      return true;
    },

    // The picture at video time t, as a JPEG data URL.
    frame(t) {
      videoFrame(t);
      return renderer.domElement.toDataURL('image/jpeg', 0.92);
    },

    // The picture at video time t for a reader that holds the picture numbered `since` from an
    // earlier answer (or none): { picture, width, height, rects, data, more }. `rects` lists
    // [x, y, w, h] in pixels from the bottom left corner: the parts of this picture the reader
    // must replace (none when it holds this picture, all of it when it holds no picture or an
    // older one than the last). `data` is Base64 of their pixels, RGB rows bottom row first, one
    // rectangle after another: a video frame is opaque, so its alpha is left out. Lossless, and
    // a small part of a picture per frame where a JPEG would be encoded, sent and decoded whole.
    // Long data comes in pieces of PIECE characters: while `more` is true, more() answers the
    // next { data, more }, so that no answer holds the host's main thread for long.
    pixels(t, since) {
      videoFrame(t);
      const rects = cache.rectsSince(Number.isInteger(since) ? since : null);
      const total = rects.reduce((n, q) => n + q.w * q.h * 4, 0);
      if (readBuffer.length < total) readBuffer = new Uint8Array(total);
      let at = 0;
      for (const q of rects) {
        const bytes = q.w * q.h * 4;
        cache.read(q, readBuffer.subarray(at, at + bytes));
        at += bytes;
      }
      const data = base64(withoutAlpha(readBuffer.subarray(0, total)));
      rest = data.slice(PIECE);
      return {
        picture: cache.picture,
        width: video.width,
        height: video.height,
        rects: rects.map((q) => [q.x, q.y, q.w, q.h]),
        data: data.slice(0, PIECE),
        more: rest.length > 0,
      };
    },

    more() {
      const data = rest.slice(0, PIECE);
      rest = rest.slice(PIECE);
      return { data, more: rest.length > 0 };
    },

    still(options) {
      const o = options && typeof options === 'object' ? options : {};
      const { width, height } = size(o.width, o.height, 1080, 720);
      const state = fresh(o.finish);
      state.applyAll(o.commands, 0);
      if (Object.hasOwn(FINISHES, o.finish)) state.apply(readCommand({ op: 'finish', id: o.finish }), 0);
      state.settle();
      const terms = o.camera && typeof o.camera === 'object' ? o.camera : {};
      const cut = isNumber(o.paperCm) && o.paperCm > 0 ? o.paperCm : machine.restingPaper;
      draw(state, 0, width, height, { terms, cut, transparent: true, whole: true });
      const url = renderer.domElement.toDataURL('image/png');
      video.lastT = Infinity; // the next frame replays its script from the start
      return url;
    },
  };
}

const PIECE = 1 << 18;

let rgbBuffer = new Uint8Array(0);

// RGB of RGBA pixels.
function withoutAlpha(rgba) {
  const n = rgba.length >> 2;
  if (rgbBuffer.length < n * 3) rgbBuffer = new Uint8Array(n * 3);
  const out = rgbBuffer;
  for (let i = 0, o = 0, p = 0; i < n; i++, p += 4) {
    out[o++] = rgba[p];
    out[o++] = rgba[p + 1];
    out[o++] = rgba[p + 2];
  }
  return out.subarray(0, n * 3);
}

const BASE64 = new TextEncoder().encode('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/');
const ascii = new TextDecoder('latin1');
let base64Buffer = new Uint8Array(0);

// Standard Base64 with padding. Built as bytes and read as one text: far quicker than joining
// characters for the megabytes of a whole picture.
function base64(bytes) {
  const n = bytes.length;
  const size = Math.ceil(n / 3) * 4;
  if (base64Buffer.length < size) base64Buffer = new Uint8Array(size);
  const out = base64Buffer;
  let o = 0;
  let i = 0;
  for (; i + 2 < n; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[o++] = BASE64[v >>> 18];
    out[o++] = BASE64[(v >>> 12) & 63];
    out[o++] = BASE64[(v >>> 6) & 63];
    out[o++] = BASE64[v & 63];
  }
  if (i < n) {
    const v = (bytes[i] << 16) | (i + 1 < n ? bytes[i + 1] << 8 : 0);
    out[o++] = BASE64[v >>> 18];
    out[o++] = BASE64[(v >>> 12) & 63];
    out[o++] = i + 1 < n ? BASE64[(v >>> 6) & 63] : 61;
    out[o++] = 61;
  }
  return ascii.decode(out.subarray(0, o));
}

boot();
