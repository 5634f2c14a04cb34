// Video frames from a still camera share nearly all their pixels: only the paper, the key,
// the lamp and the turning wheels move. A frame is drawn whole once and kept; the frames after
// it start from that picture and redraw, clipped to screen rectangles, just the regions where
// something can move. Pixels are the same as a whole drawing: the regions bound every moving
// part and every shadow it can cast, and a redrawn rectangle draws all there is inside it.

import * as THREE from '../vendor/three.module.js';

// Two rectangles are drawn as one when that costs fewer extra pixels than this: each
// drawing pass has a fixed cost (every object inside it is processed again).
const MERGE_SLACK = 8000;
const PAD = 3; // px around each region, for smoothed edges and soft shadows

const COPY_VERTEX = `
in vec3 position;
void main() { gl_Position = vec4(position.xy, 0.0, 1.0); }`;
const COPY_FRAGMENT = `
precision highp float;
uniform sampler2D picture;
out vec4 colour;
void main() { colour = texelFetch(picture, ivec2(gl_FragCoord.xy), 0); }`;

export class FrameCache {
  // `keepBorders`: only the regions change between pictures (the resting lamp), so the pixels
  // around each redrawn rectangle are the kept picture's. Not where things move across a
  // rectangle's edge (video frames): there a pixel past it follows the picture drawn whole.
  constructor(renderer, { keepBorders = false } = {}) {
    this.renderer = renderer;
    this.keepBorders = keepBorders;
    this.key = null;
    this.texture = null;
    // Pictures are numbered; `changed` lists the rectangles (pixels, origin bottom left) in
    // which picture `picture` differs from the one before, or is null when it was drawn whole.
    this.picture = 0;
    this.changed = null;
    this.copyMaterial = new THREE.RawShaderMaterial({
      glslVersion: THREE.GLSL3,
      vertexShader: COPY_VERTEX,
      fragmentShader: COPY_FRAGMENT,
      uniforms: { picture: { value: null } },
      depthTest: false,
      depthWrite: false,
    });
    // One triangle covering the whole screen.
    const g = new THREE.BufferGeometry();
    g.setAttribute('position', new THREE.BufferAttribute(new Float32Array([-1, -1, 0, 3, -1, 0, -1, 3, 0]), 3));
    this.copyScene = new THREE.Scene();
    const quad = new THREE.Mesh(g, this.copyMaterial);
    quad.frustumCulled = false;
    this.copyScene.add(quad);
    this.copyCamera = new THREE.OrthographicCamera();
    this.origin = new THREE.Vector2(0, 0);
    this.corner = new THREE.Vector4();
    this.viewProjection = new THREE.Matrix4();
    this.box = new THREE.Box3();
    this.sphere = new THREE.Sphere();
  }

  forget() {
    this.key = null;
  }

  // Draws `scene` as `camera` sees it. `key` names everything about the picture outside the
  // regions ({ box, stamp }: a world box and a name for what is inside it now). With the kept
  // picture's key, only regions whose stamp changed are redrawn, and the result is kept.
  render(scene, camera, key, regions, width, height) {
    const r = this.renderer;
    const sized = this.texture && this.texture.image.width === width && this.texture.image.height === height;
    if (key !== this.key || !sized) {
      r.render(scene, camera);
      if (!sized) {
        this.texture?.dispose();
        this.texture = new THREE.FramebufferTexture(width, height);
        this.copyMaterial.uniforms.picture.value = this.texture;
      }
      r.copyFramebufferToTexture(this.origin, this.texture);
      this.key = key;
      this.stamps = regions.map((g) => g.stamp);
      this.shownFrame = r.info.render.frame;
      this.picture++;
      this.changed = null;
      return;
    }
    // Unless the canvas still shows the kept picture (nothing drew since), start from it. A
    // canvas that is not preserved is blank again after each picture is shown.
    const preserved = r.getContext().getContextAttributes()?.preserveDrawingBuffer;
    if (!preserved || r.info.render.frame !== this.shownFrame) {
      const autoClear = r.autoClear;
      r.autoClear = false;
      r.render(this.copyScene, this.copyCamera);
      r.autoClear = autoClear;
    }

    const dirty = regions.filter((g, i) => g.stamp !== this.stamps[i]);
    if (!dirty.length) {
      this.shownFrame = r.info.render.frame;
      return;
    }
    scene.updateMatrixWorld();
    camera.updateMatrixWorld();
    this.viewProjection.multiplyMatrices(camera.projectionMatrix, camera.matrixWorldInverse);
    const rects = mergeRects(dirty.map((g) => this.screenRect(g.box, width, height)).filter(Boolean));
    const drawn = [];
    scene.traverseVisible((o) => {
      if (o.isMesh || o.isSprite || o.isPoints || o.isLine) drawn.push({ o, rect: o.frustumCulled === false ? null : this.objectRect(o, width, height) });
    });
    r.setScissorTest(true);
    for (const q of rects) {
      // The shadow map is redrawn inside a render: then every caster must be there.
      const all = r.shadowMap.needsUpdate;
      for (const d of drawn) d.o.visible = all || !d.rect || overlaps(d.rect, q);
      r.setScissor(q.x, q.y, q.w, q.h);
      r.render(scene, camera);
    }
    for (const d of drawn) d.o.visible = true;
    // llvmpipe's multisampled drawing reaches a pixel past a scissor's left edge, where an edge
    // crossing that pixel (the paper's) is drawn again over the kept picture's blend of it: a
    // dark tick. The pixels around each rectangle are the kept picture's again.
    const autoClear = r.autoClear;
    r.autoClear = false;
    for (const q of this.keepBorders ? rects : []) {
      for (const b of borders(q, width, height)) {
        if (rects.some((o) => o !== q && overlaps(o, b))) continue;
        r.setScissor(b.x, b.y, b.w, b.h);
        r.render(this.copyScene, this.copyCamera);
      }
    }
    r.autoClear = autoClear;
    r.setScissorTest(false);
    r.copyFramebufferToTexture(this.origin, this.texture);
    this.stamps = regions.map((g) => g.stamp);
    this.shownFrame = r.info.render.frame;
    this.picture++;
    this.changed = rects;
  }

  // The rectangles (pixels, origin bottom left) that a reader holding picture `since` must
  // fetch to hold the kept picture: none when it holds it already, all of it when it holds
  // none or an older one than the last.
  rectsSince(since) {
    if (since === this.picture) return [];
    if (since === this.picture - 1 && this.changed) return this.changed;
    return [{ x: 0, y: 0, w: this.texture.image.width, h: this.texture.image.height }];
  }

  // Reads a rectangle of the picture on the canvas, which render() leaves there: RGBA rows,
  // bottom row first.
  read(q, into) {
    const gl = this.renderer.getContext();
    this.renderer.setRenderTarget(null);
    gl.readPixels(q.x, q.y, q.w, q.h, gl.RGBA, gl.UNSIGNED_BYTE, into);
  }

  // Screen rectangle (pixels, origin bottom left) of a world box, or the whole screen when
  // part of it lies behind the camera.
  screenRect(box, width, height) {
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    for (let i = 0; i < 8; i++) {
      const c = this.corner.set(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y, i & 4 ? box.max.z : box.min.z, 1);
      c.applyMatrix4(this.viewProjection);
      if (c.w <= 1e-6) return { x: 0, y: 0, w: width, h: height };
      const x = ((c.x / c.w + 1) / 2) * width;
      const y = ((c.y / c.w + 1) / 2) * height;
      x0 = Math.min(x0, x);
      x1 = Math.max(x1, x);
      y0 = Math.min(y0, y);
      y1 = Math.max(y1, y);
    }
    const ax = Math.max(0, Math.floor(x0) - PAD);
    const ay = Math.max(0, Math.floor(y0) - PAD);
    const bx = Math.min(width, Math.ceil(x1) + PAD);
    const by = Math.min(height, Math.ceil(y1) + PAD);
    return bx > ax && by > ay ? { x: ax, y: ay, w: bx - ax, h: by - ay } : null;
  }

  objectRect(o, width, height) {
    if (o.isSprite) {
      // A sprite turns to face the camera: bound it by the sphere its corners sweep.
      const s = Math.max(Math.abs(o.scale.x), Math.abs(o.scale.y)) * Math.SQRT1_2;
      this.sphere.set(o.getWorldPosition(this.sphere.center), s);
      this.sphere.getBoundingBox(this.box);
    } else {
      if (!o.geometry.boundingBox) o.geometry.computeBoundingBox();
      this.box.copy(o.geometry.boundingBox).applyMatrix4(o.matrixWorld);
    }
    return this.screenRect(this.box, width, height) || { x: 0, y: 0, w: 0, h: 0 };
  }
}

function overlaps(a, b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The one-pixel frame around a rectangle, inside the picture.
function borders(q, width, height) {
  const x0 = Math.max(0, q.x - 1);
  const x1 = Math.min(width, q.x + q.w + 1);
  const list = [
    { x: q.x - 1, y: q.y, w: 1, h: q.h },
    { x: q.x + q.w, y: q.y, w: 1, h: q.h },
    { x: x0, y: q.y - 1, w: x1 - x0, h: 1 },
    { x: x0, y: q.y + q.h, w: x1 - x0, h: 1 },
  ];
  return list.filter((b) => b.x >= 0 && b.y >= 0 && b.x + b.w <= width && b.y + b.h <= height && b.w > 0);
}

function union(a, b) {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

const area = (q) => q.w * q.h;

// Joins rectangles while one larger pass is cheaper than two (and always where they overlap,
// which would otherwise draw the shared pixels twice).
export function mergeRects(list) {
  const rects = list.slice();
  for (let changed = true; changed; ) {
    changed = false;
    for (let i = 0; i < rects.length && !changed; i++) {
      for (let j = i + 1; j < rects.length; j++) {
        const u = union(rects[i], rects[j]);
        if (area(u) <= area(rects[i]) + area(rects[j]) + MERGE_SLACK) {
          rects[i] = u;
          rects.splice(j, 1);
          changed = true;
          break;
        }
      }
    }
  }
  return rects;
}
