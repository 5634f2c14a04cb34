// The machine in three dimensions, in centimetres: y up, the user in front at +z.
// It is built once; update() poses it from a MachineState at a given time.

import * as THREE from '../vendor/three.module.js';
import { FINISHES } from './finishes.js';
import { TapePath } from './tapepath.js';
import { inkCanvas, paperFibreCanvas, reelSideCanvas, radialCanvas, plateCanvas, ghostCanvas } from './textures.js';

const DECK_Y = 3.2;
export const TAPE_Z = -4.2;
const TAPE_WIDTH = 2.2;
const TAPE_LIFT = 0.14; // paper above the deck channel
const HEAD_X = -2.6;
const MARK_WIDTH = 0.36;
const MARK_HEIGHT = 0.05;
const MARK_Z = TAPE_Z + 0.42;
const GLYPH_Z = TAPE_Z - 0.42;
const GLYPH_HEIGHT = 1.0;
const MARK_PIECE = 0.7; // long marks are laid as pieces so they follow the bend
const MAX_MARK_PIECES = 4096;
const REEL = { x: 13.4, y: 8.6, r: 3.1 };
const KEY_PIVOT = new THREE.Vector3(10.6, 5.6, 2.9);
const DECK_EDGE = -18.3;
const LEVER_ANGLE = 0.1; // radians from rest to the contact
const FIBRE_PERIOD = 9; // cm of paper per fibre tile
const GROUND_SHADOW = 0.17;
// Inside the printer housing (x from -1.3 to 8.1) the paper is hidden from every side.
const PRINTER = { x0: -0.9, x1: 7.7 };
const REGION_PIECE = 3; // cm of paper per screen region
// A part's outline reads every n-th of its vertices, about this many (up to twice as many):
// enough to follow its shape, few enough that framing a still stays quick.
const OUTLINE_VERTICES = 2000;
// cm of paper beyond where it comes to lie on the desk that a still shows when given no length.
const RESTING_PAPER_BEYOND = 2;

function roundedRectShape(w, d, r) {
  const s = new THREE.Shape();
  const x = -w / 2;
  const y = -d / 2;
  s.moveTo(x + r, y);
  s.lineTo(x + w - r, y);
  s.quadraticCurveTo(x + w, y, x + w, y + r);
  s.lineTo(x + w, y + d - r);
  s.quadraticCurveTo(x + w, y + d, x + w - r, y + d);
  s.lineTo(x + r, y + d);
  s.quadraticCurveTo(x, y + d, x, y + d - r);
  s.lineTo(x, y + r);
  s.quadraticCurveTo(x, y, x + r, y);
  return s;
}

// A slab with rounded corners and softened edges, from y = 0 to h, centred in x and z.
function slab(w, d, h, r, bevel) {
  const shape = roundedRectShape(w - 2 * bevel, d - 2 * bevel, Math.max(0.01, r - bevel));
  const g = new THREE.ExtrudeGeometry(shape, {
    depth: Math.max(0.001, h - 2 * bevel),
    bevelEnabled: true,
    bevelThickness: bevel,
    bevelSize: bevel,
    bevelSegments: 5,
    curveSegments: 12,
  });
  g.rotateX(-Math.PI / 2);
  g.translate(0, bevel, 0);
  g.computeVertexNormals();
  return g;
}

function lathe(points, segments = 48) {
  return new THREE.LatheGeometry(points.map(([r, y]) => new THREE.Vector2(r, y)), segments);
}

function canvasTexture(canvas, { srgb = true, repeat = false, anisotropy = 1 } = {}) {
  const t = new THREE.CanvasTexture(canvas);
  if (srgb) t.colorSpace = THREE.SRGBColorSpace;
  if (repeat) t.wrapS = t.wrapT = THREE.RepeatWrapping;
  t.anisotropy = anisotropy;
  return t;
}

export class MachineScene {
  // `softwareGL`: WebGL draws on the CPU. There the textures are not filtered anisotropically:
  // llvmpipe's anisotropic sampling of the paper lying nearly edge-on on the desk took seconds a
  // picture at some canvas sizes (800 × 422 among them), where the picture stood still.
  constructor(renderer, { softwareGL = false } = {}) {
    this.renderer = renderer;
    this.anisotropy = softwareGL ? 1 : 4;
    this.scene = new THREE.Scene();
    this.path = new TapePath({ headX: HEAD_X, tapeY: DECK_Y + TAPE_LIFT, reel: REEL, deckEdge: DECK_EDGE });
    this.glyphTextures = new Map();
    this.glyphPool = [];
    this.finish = null;
    this.ghostKey = null;
    this.buildLook();
    this.buildMaterials();
    this.buildBody();
    this.buildKey();
    this.buildPrinter();
    this.buildReel();
    this.buildLamp();
    this.buildTape();
    this.buildGhost();
    this.setFinish('silver');
    this.regions = this.buildRegions();
    // The machine's own parts: not the ground, its shadows, the glow or the paper.
    const apart = new Set([this.ground, this.contact, this.halo, this.tape, this.marks, this.ghost]);
    this.parts = [];
    this.scene.traverse((o) => {
      if (o.isMesh && !apart.has(o)) this.parts.push(o);
    });
  }

  texture(canvas, options = {}) {
    return canvasTexture(canvas, { anisotropy: this.anisotropy, ...options });
  }

  buildLook() {
    const pmrem = new THREE.PMREMGenerator(this.renderer);
    this.environment = pmrem.fromScene(studioScene(), 0.015).texture;
    pmrem.dispose();
    this.scene.environment = this.environment;

    const sun = new THREE.DirectionalLight(0xfff6ec, 2.4);
    sun.position.set(-26, 72, 38);
    sun.target.position.set(6, 0, -2);
    sun.castShadow = true;
    sun.shadow.mapSize.set(1024, 1024);
    const sc = sun.shadow.camera;
    sc.left = -38;
    sc.right = 44;
    sc.top = 30;
    sc.bottom = -30;
    sc.near = 30;
    sc.far = 140;
    sun.shadow.bias = -0.0005;
    sun.shadow.normalBias = 0.03;
    this.scene.add(sun, sun.target);
    this.sun = sun;

    const fill = new THREE.DirectionalLight(0xe8f0ff, 0.5);
    fill.position.set(40, 20, 30);
    this.scene.add(fill);

    // Only as large as the shadows reach: every pixel of it samples the shadow map.
    this.ground = new THREE.Mesh(new THREE.PlaneGeometry(100, 60), new THREE.ShadowMaterial({ opacity: GROUND_SHADOW }));
    this.ground.rotation.x = -Math.PI / 2;
    this.ground.position.set(6, 0, -6);
    this.ground.receiveShadow = true;
    this.scene.add(this.ground);

    // A soft occlusion under the body, which the shadow map alone leaves too crisp.
    const contact = new THREE.Mesh(
      new THREE.PlaneGeometry(46, 30),
      new THREE.MeshBasicMaterial({ map: this.texture(radialCanvas(), { srgb: false }), transparent: true, depthWrite: false, color: 0x000000, opacity: 0.42 })
    );
    contact.material.alphaMap = contact.material.map;
    contact.material.map = null;
    contact.rotation.x = -Math.PI / 2;
    contact.position.set(0, 0.02, 0);
    contact.renderOrder = -1;
    this.scene.add(contact);
    this.contact = contact;
  }

  buildMaterials() {
    this.paint = new THREE.MeshStandardMaterial({ color: 0xe3e5e8, metalness: 0.8, roughness: 0.32, envMapIntensity: 1.0 });
    this.steel = new THREE.MeshStandardMaterial({ color: 0xd4d7dc, metalness: 1, roughness: 0.22 });
    this.brushed = new THREE.MeshStandardMaterial({ color: 0xc3c7cd, metalness: 1, roughness: 0.38 });
    this.darkSteel = new THREE.MeshStandardMaterial({ color: 0x3a3d42, metalness: 0.9, roughness: 0.34 });
    this.brass = new THREE.MeshStandardMaterial({ color: 0xd9b36b, metalness: 1, roughness: 0.28 });
    this.bakelite = new THREE.MeshStandardMaterial({ color: 0x121214, metalness: 0, roughness: 0.3 });
    this.rubber = new THREE.MeshStandardMaterial({ color: 0x1b1b1d, metalness: 0, roughness: 0.85 });
    this.ink = new THREE.MeshStandardMaterial({ color: 0x1d2433, metalness: 0.1, roughness: 0.45 });
  }

  add(geometry, material, x = 0, y = 0, z = 0, parent = this.scene) {
    const m = new THREE.Mesh(geometry, material);
    m.position.set(x, y, z);
    m.castShadow = true;
    m.receiveShadow = true;
    parent.add(m);
    return m;
  }

  screw(x, y, z, parent = this.scene, r = 0.26, front = false) {
    const g = new THREE.Group();
    g.position.set(x, y, z);
    if (front) g.rotation.x = Math.PI / 2;
    parent.add(g);
    this.add(lathe([[0, 0], [r, 0], [r, 0.06], [r * 0.8, 0.14], [0, 0.17]], 20), this.steel, 0, 0, 0, g);
    const slot = new THREE.Mesh(new THREE.BoxGeometry(r * 1.6, 0.05, 0.05), this.darkSteel);
    slot.position.y = 0.15;
    slot.rotation.y = (x * 7 + z * 3) % Math.PI;
    g.add(slot);
  }

  buildBody() {
    const base = this.add(slab(37, 21, 2.9, 2.6, 0.55), this.paint, 0, 0.35, 0);
    base.name = 'base';
    for (const [x, z] of [[-15.8, -8], [15.8, -8], [-15.8, 8], [15.8, 8]]) {
      this.add(new THREE.CylinderGeometry(1.1, 1.2, 0.4, 28), this.rubber, x, 0.2, z);
    }
    // The tape channel: a brushed steel inlay the paper runs along.
    this.add(slab(18.6, 3.2, 0.12, 0.4, 0.04), this.brushed, -9.2, DECK_Y, TAPE_Z);
    // Name plate on the front face.
    const plate = new THREE.Mesh(
      new THREE.PlaneGeometry(9, 1.2),
      new THREE.MeshStandardMaterial({ map: this.texture(plateCanvas('KESTRUNE')), metalness: 1, roughness: 0.35 })
    );
    plate.position.set(-8, 1.8, 10.52);
    this.scene.add(plate);
    this.screw(-12.8, 1.8, 10.5, this.scene, 0.16, true);
    this.screw(-3.2, 1.8, 10.5, this.scene, 0.16, true);
  }

  buildKey() {
    const top = DECK_Y;
    this.add(slab(11.5, 9.4, 0.55, 1.2, 0.18), this.darkSteel, KEY_PIVOT.x, top, 5.3);
    for (const dx of [-5, 5]) for (const z of [1.4, 9.2]) this.screw(KEY_PIVOT.x + dx, top + 0.55, z);
    const k = top + 0.55;
    // Trunnion posts and the axle the lever turns on.
    for (const dx of [-1.55, 1.55]) this.add(slab(0.7, 1.5, KEY_PIVOT.y - k + 0.7, 0.3, 0.12), this.steel, KEY_PIVOT.x + dx, k, KEY_PIVOT.z);
    const axle = this.add(new THREE.CylinderGeometry(0.22, 0.22, 4.0, 20), this.steel, KEY_PIVOT.x, KEY_PIVOT.y, KEY_PIVOT.z);
    axle.rotation.z = Math.PI / 2;
    for (const dx of [-2.0, 2.0]) {
      const cap = this.add(new THREE.CylinderGeometry(0.42, 0.42, 0.28, 6), this.brass, KEY_PIVOT.x + dx, KEY_PIVOT.y, KEY_PIVOT.z);
      cap.rotation.z = Math.PI / 2;
    }
    // Contact anvil under the front of the lever.
    this.add(lathe([[0, 0], [0.55, 0], [0.55, 0.25], [0.3, 0.35], [0.3, 0.9], [0.24, 1.0], [0, 1.02]], 24), this.brass, KEY_PIVOT.x, k, KEY_PIVOT.z + 4.6);
    // Binding posts at the back.
    for (const x of [KEY_PIVOT.x - 3.8, KEY_PIVOT.x + 3.8]) {
      this.add(lathe([[0, 0], [0.5, 0], [0.5, 0.3], [0.32, 0.36], [0.32, 1.2], [0.6, 1.25], [0.6, 1.7], [0.2, 1.8], [0, 1.8]], 24), this.brass, x, k, KEY_PIVOT.z - 1.6);
    }

    const lever = new THREE.Group();
    lever.position.copy(KEY_PIVOT);
    this.scene.add(lever);
    this.lever = lever;
    const arm = new THREE.Shape();
    // Side profile of the lever (z along the arm, y up), drawn then turned into place.
    arm.moveTo(-2.6, -0.28);
    arm.lineTo(6.5, -0.22);
    arm.quadraticCurveTo(6.9, -0.22, 6.9, 0.05);
    arm.lineTo(6.9, 0.18);
    arm.lineTo(-2.6, 0.36);
    arm.quadraticCurveTo(-3.0, 0.36, -3.0, 0.04);
    arm.quadraticCurveTo(-3.0, -0.28, -2.6, -0.28);
    const armGeo = new THREE.ExtrudeGeometry(arm, { depth: 0.74, bevelEnabled: true, bevelThickness: 0.08, bevelSize: 0.08, bevelSegments: 3, curveSegments: 8 });
    armGeo.translate(0, 0, -0.37);
    armGeo.rotateY(-Math.PI / 2); // profile x runs along +z, the extrusion across x
    armGeo.computeVertexNormals();
    const armMesh = this.add(armGeo, this.steel, 0, 0, 0, lever);
    // The pivot hub.
    const hub = this.add(new THREE.CylinderGeometry(0.55, 0.55, 1.4, 28), this.steel, 0, 0, 0, lever);
    hub.rotation.z = Math.PI / 2;
    // Contact screw on the lever above the anvil.
    this.add(new THREE.CylinderGeometry(0.22, 0.22, 0.75, 16), this.brass, 0, -0.5, 4.6, lever);
    this.add(new THREE.CylinderGeometry(0.38, 0.38, 0.3, 6), this.brass, 0, 0.35, 4.6, lever);
    // Tension screw and spring at the back.
    this.add(new THREE.CylinderGeometry(0.16, 0.16, 2.1, 12), this.steel, 0, 0.2, -2.1, lever);
    this.add(new THREE.CylinderGeometry(0.36, 0.36, 0.34, 24), this.brass, 0, 0.6, -2.1, lever);
    this.spring = this.add(new THREE.TubeGeometry(new Helix(0.42, 1.5, 7), 220, 0.06, 6), this.steel, KEY_PIVOT.x, k, KEY_PIVOT.z - 2.1);
    this.springRest = KEY_PIVOT.y - 0.28 - k;
    // Knob: a stem, a steel collar and the black cap.
    this.add(new THREE.CylinderGeometry(0.26, 0.26, 0.9, 16), this.steel, 0, 0.55, 6.3, lever);
    this.add(lathe([[0, 0], [0.6, 0], [0.66, 0.08], [0.66, 0.22], [0.5, 0.3], [0, 0.3]], 32), this.steel, 0, 0.78, 6.3, lever);
    const knob = this.add(
      lathe([[0, 0], [1.15, 0], [1.42, 0.1], [1.56, 0.3], [1.58, 0.52], [1.48, 0.74], [1.2, 0.92], [0.7, 1.04], [0, 1.08]], 48),
      this.bakelite, 0, 1.06, 6.3, lever
    );
    this.keyParts = [armMesh, knob, hub];
    // Points that bound the key as the user sees it: knob and the lever's front half.
    this.keyProbePoints = [];
    for (const [x, y, z] of [[-1.6, 2.2, 4.7], [1.6, 2.2, 4.7], [-1.6, 2.2, 7.9], [1.6, 2.2, 7.9], [-1.6, -0.4, 4.7], [1.6, -0.4, 4.7], [-1.6, 0.5, 7.9], [1.6, 0.5, 7.9], [-0.6, -0.3, -3.0], [0.6, 0.5, -3.0]]) {
      this.keyProbePoints.push(new THREE.Vector3(x, y, z));
    }
  }

  buildPrinter() {
    // Housing in two shells with a dark seam between them.
    this.add(slab(9.4, 8.8, 4.3, 1.6, 0.45), this.paint, 3.4, DECK_Y - 0.1, -4.3);
    this.add(slab(9.1, 8.5, 0.4, 1.45, 0.1), this.darkSteel, 3.4, DECK_Y + 4.0, -4.3);
    this.add(slab(9.4, 8.8, 2.1, 1.6, 0.45), this.paint, 3.4, DECK_Y + 4.3, -4.3);
    this.add(slab(7.6, 7.0, 0.14, 1.0, 0.05), this.brushed, 3.4, DECK_Y + 6.3, -4.3);
    for (const [x, z] of [[0.3, -7.1], [6.5, -7.1], [0.3, -1.5], [6.5, -1.5]]) this.screw(x, DECK_Y + 6.44, z);
    // Slot the paper leaves through.
    const slot = new THREE.Mesh(new THREE.PlaneGeometry(2.8, 0.7), new THREE.MeshStandardMaterial({ color: 0x0c0c0e, roughness: 0.8 }));
    slot.rotation.y = Math.PI / 2;
    slot.position.set(-1.31, DECK_Y + 0.42, TAPE_Z);
    slot.rotation.y = -Math.PI / 2;
    this.scene.add(slot);
    // Type wheel on its bracket; it turns with the paper.
    const wheelY = DECK_Y + TAPE_LIFT + MARK_HEIGHT + 1.05;
    this.add(slab(3.2, 0.35, 5.0, 0.3, 0.1), this.steel, HEAD_X + 0.4, DECK_Y + 0.2, TAPE_Z - 1.85);
    const axle = this.add(new THREE.CylinderGeometry(0.2, 0.2, 2.4, 16), this.steel, HEAD_X, wheelY, TAPE_Z - 0.7);
    axle.rotation.x = Math.PI / 2;
    // Only parts that look the same at every angle cast shadows, so the shadow map is
    // redrawn just when the lever moves and a picture never depends on what came before.
    this.wheel = new THREE.Group();
    this.wheel.position.set(HEAD_X, wheelY, MARK_Z);
    this.scene.add(this.wheel);
    const disc = this.add(new THREE.CylinderGeometry(1.05, 1.05, 0.42, 48), this.steel, HEAD_X, wheelY, MARK_Z);
    disc.rotation.x = Math.PI / 2;
    const rim = this.add(new THREE.TorusGeometry(1.0, 0.09, 10, 48), this.ink, 0, 0, 0, this.wheel);
    rim.rotation.z = 0;
    for (let i = 0; i < 6; i++) {
      const a = (i / 6) * Math.PI * 2;
      const hole = new THREE.Mesh(new THREE.CylinderGeometry(0.16, 0.16, 0.44, 14), this.darkSteel);
      hole.rotation.x = Math.PI / 2;
      hole.position.set(Math.cos(a) * 0.62, Math.sin(a) * 0.62, 0);
      this.wheel.add(hole);
    }
    const hubCap = this.add(new THREE.CylinderGeometry(0.32, 0.32, 0.6, 6), this.brass, 0, 0, 0, this.wheel);
    hubCap.rotation.x = Math.PI / 2;
    this.wheel.traverse((o) => (o.castShadow = false));
  }

  buildReel() {
    const { x, y, r } = REEL;
    // Upright bracket behind the roll.
    this.add(slab(2.6, 0.4, y - DECK_Y + 1.3, 1.2, 0.15), this.steel, x, DECK_Y - 0.05, TAPE_Z - 1.55);
    this.reel = new THREE.Group();
    this.reel.position.set(x, y, TAPE_Z);
    this.scene.add(this.reel);
    const side = this.texture(reelSideCanvas());
    const paperSide = new THREE.MeshStandardMaterial({ map: side, roughness: 0.9 });
    const paperEdge = new THREE.MeshStandardMaterial({ color: 0xf2eee6, roughness: 0.9 });
    const roll = this.add(new THREE.CylinderGeometry(r, r, TAPE_WIDTH, 72, 1, false), [paperEdge, paperSide, paperSide], x, y, TAPE_Z);
    roll.rotation.x = Math.PI / 2;
    const flange = this.add(new THREE.CylinderGeometry(r + 0.5, r + 0.5, 0.14, 72), this.brushed, x, y, TAPE_Z - TAPE_WIDTH / 2 - 0.09);
    flange.rotation.x = Math.PI / 2;
    const hub = this.add(lathe([[0, 0], [0.95, 0], [0.95, 0.3], [0.7, 0.42], [0, 0.46]], 32), this.steel, x, y, TAPE_Z + TAPE_WIDTH / 2 + 0.01);
    hub.rotation.x = Math.PI / 2;
    for (let i = 0; i < 3; i++) {
      const a = (i / 3) * Math.PI * 2;
      const pin = this.add(new THREE.CylinderGeometry(0.12, 0.12, 0.3, 10), this.darkSteel, Math.cos(a) * 0.55, Math.sin(a) * 0.55, TAPE_WIDTH / 2 + 0.32, this.reel);
      pin.rotation.x = Math.PI / 2;
    }
    this.reel.traverse((o) => (o.castShadow = false));
  }

  buildLamp() {
    const x = -12.6;
    const z = 5.4;
    this.add(lathe([[0, 0], [2.15, 0], [2.2, 0.1], [2.2, 0.5], [2.0, 0.7], [1.72, 0.74], [1.62, 0.9], [0, 0.9]], 64), this.steel, x, DECK_Y, z);
    this.lampGlass = new THREE.MeshStandardMaterial({ color: 0xe9c9a0, emissive: 0xff7417, emissiveIntensity: 0, roughness: 0.18, metalness: 0 });
    const dome = this.add(new THREE.SphereGeometry(1.55, 48, 24, 0, Math.PI * 2, 0, Math.PI / 2), this.lampGlass, x, DECK_Y + 0.82, z);
    dome.castShadow = false;
    this.halo = new THREE.Sprite(new THREE.SpriteMaterial({ map: this.texture(radialCanvas('#ffb066')), blending: THREE.AdditiveBlending, depthWrite: false, transparent: true, opacity: 0 }));
    this.halo.scale.set(5.2, 5.2, 1);
    this.halo.position.set(x, DECK_Y + 1.7, z);
    this.halo.material.depthTest = false;
    this.halo.renderOrder = 3;
    this.scene.add(this.halo);
  }

  buildTape() {
    const fibre = this.texture(paperFibreCanvas(), { repeat: true });
    this.fibre = fibre;
    this.paperMaterial = new THREE.MeshStandardMaterial({ color: 0xf6f2ea, map: fibre, roughness: 0.88, side: THREE.DoubleSide });
    const geo = this.path.stripGeometry(TAPE_WIDTH, FIBRE_PERIOD);
    geo.translate(0, 0, TAPE_Z);
    this.tape = new THREE.Mesh(geo, this.paperMaterial);
    this.tape.receiveShadow = true;
    this.tape.castShadow = true;
    this.scene.add(this.tape);

    const box = new THREE.BoxGeometry(1, MARK_HEIGHT, MARK_WIDTH);
    box.translate(0.5, MARK_HEIGHT / 2, 0);
    this.marks = new THREE.InstancedMesh(box, this.ink, MAX_MARK_PIECES);
    this.marks.castShadow = false;
    this.marks.receiveShadow = true;
    this.marks.count = 0;
    this.marks.frustumCulled = false;
    this.scene.add(this.marks);

    this.glyphGeometry = new THREE.PlaneGeometry(1, 1);
    this.glyphGeometry.rotateX(-Math.PI / 2);
  }

  buildGhost() {
    this.ghostMaterial = new THREE.MeshBasicMaterial({ transparent: true, depthWrite: false, toneMapped: false });
    this.ghost = new THREE.Mesh(new THREE.PlaneGeometry(1, 1).rotateX(-Math.PI / 2), this.ghostMaterial);
    this.ghost.visible = false;
    this.ghost.renderOrder = 2;
    this.scene.add(this.ghost);
  }

  setFinish(id) {
    if (this.finish === id) return;
    const f = FINISHES[id];
    if (!f) return;
    this.finish = id;
    this.paint.color.setHex(f.color);
    this.paint.metalness = f.metalness;
    this.paint.roughness = f.roughness;
  }

  glyphMaterial(text) {
    let m = this.glyphTextures.get(text);
    if (!m) {
      const { canvas, aspect } = inkCanvas(text);
      m = {
        material: new THREE.MeshStandardMaterial({ map: this.texture(canvas), transparent: true, depthWrite: false, roughness: 0.7, polygonOffset: true, polygonOffsetFactor: -2 }),
        aspect,
      };
      this.glyphTextures.set(text, m);
    }
    return m;
  }

  setGhost(ghost) {
    const key = ghost ? JSON.stringify(ghost) : null;
    if (key === this.ghostKey) return;
    this.ghostKey = key;
    if (!ghost) {
      this.ghost.visible = false;
      return;
    }
    const { canvas, length, width } = ghostCanvas(ghost, HEAD_X - DECK_EDGE - 0.3);
    if (this.ghostMaterial.map) this.ghostMaterial.map.dispose();
    this.ghostMaterial.map = this.texture(canvas);
    this.ghostMaterial.needsUpdate = true;
    this.ghost.scale.set(length, 1, width);
    this.ghost.position.set(HEAD_X - length / 2, DECK_Y + 0.09, TAPE_Z + 1.6 + width / 2 + 0.15);
    this.ghost.visible = true;
  }

  // Poses everything for time `now`; `paper` is the fed position to draw, `cut` the paper shown.
  update(state, now, paper, cut = Infinity) {
    this.setFinish(state.finish);
    this.setGhost(state.ghost);

    const lever = state.leverAt(now);
    this.lever.rotation.x = lever * LEVER_ANGLE;
    // The shadow map is drawn only when a caster moves: the lever, or the paper's end.
    if (lever !== this.shadowLever || cut !== this.shadowCut) {
      this.shadowLever = lever;
      this.shadowCut = cut;
      this.renderer.shadowMap.needsUpdate = true;
    }
    const stretch = 2.1 * Math.sin(lever * LEVER_ANGLE);
    this.spring.scale.y = (this.springRest + stretch) / 1.5;

    this.stamps = { lever, paper: `${paper}|${cut}|${state.paperRevision}` };
    this.setLamp(state.lampAt(now));

    this.wheel.rotation.z = paper / 1.05;
    this.reel.rotation.z = -paper / REEL.r;
    this.fibre.offset.x = -((paper / FIBRE_PERIOD) % 1);
    this.tape.geometry.setDrawRange(0, this.path.indexCountUpTo(cut));
    this.layMarks(state, paper, cut);
    this.layGlyphs(state, paper, cut);
  }

  // Lights the lamp at `lamp` (0 dark, 1 lit) and nothing else.
  setLamp(lamp) {
    this.stamps.lamp = lamp;
    this.lampGlass.emissiveIntensity = 0.05 + lamp * 1.6;
    this.halo.material.opacity = Math.min(1, lamp * 0.55);
  }

  layMarks(state, paper, cut) {
    const m = new THREE.Matrix4();
    const rot = new THREE.Matrix4();
    const scale = new THREE.Matrix4();
    const end = Math.min(cut, this.path.length);
    let n = 0;
    for (const mark of state.marks) {
      const closed = mark.end !== null;
      let near = paper - (closed ? mark.end : paper);
      let far = paper - mark.start;
      if (far - near < 0.05) far = near + 0.05; // a mark just begun still shows as a dot
      near = Math.max(near, 0);
      far = Math.min(far, end);
      for (let a = near; a < far - 1e-6 && n < MAX_MARK_PIECES; a += MARK_PIECE) {
        const b = Math.min(far, a + MARK_PIECE);
        // The piece starts at its far end (towards -x) and runs back towards the head.
        const p = this.path.at((a + b) / 2);
        const pb = this.path.at(b);
        rot.makeRotationZ(p.angle - Math.PI);
        scale.makeScale(b - a + 0.002, 1, 1);
        m.makeTranslation(pb.x, pb.y, MARK_Z).multiply(rot).multiply(scale);
        this.marks.setMatrixAt(n++, m);
      }
    }
    this.marks.count = n;
    this.marks.instanceMatrix.needsUpdate = true;
  }

  layGlyphs(state, paper, cut) {
    let n = 0;
    const end = Math.min(cut, this.path.length);
    for (const glyph of state.glyphs) {
      const s = paper - glyph.cm;
      const { material, aspect } = this.glyphMaterial(glyph.text);
      const w = GLYPH_HEIGHT * aspect;
      if (s + w / 2 < -0.2 || s - w / 2 > end) continue;
      let mesh = this.glyphPool[n];
      if (!mesh) {
        mesh = new THREE.Mesh(this.glyphGeometry, material);
        mesh.renderOrder = 1;
        mesh.receiveShadow = true;
        this.glyphPool.push(mesh);
        this.scene.add(mesh);
      }
      mesh.material = material;
      const p = this.path.at(s);
      mesh.position.set(p.x, p.y + 0.003, GLYPH_Z);
      mesh.rotation.set(0, 0, p.angle - Math.PI); // upright text on paper running to -x
      mesh.scale.set(w, 1, GLYPH_HEIGHT);
      mesh.visible = true;
      n++;
    }
    for (let i = n; i < this.glyphPool.length; i++) this.glyphPool[i].visible = false;
  }

  // The key's outline in normalised device coordinates, for the host's hit testing.
  keyPoints() {
    this.lever.updateMatrixWorld();
    return this.keyProbePoints.map((p) => p.clone().applyMatrix4(this.lever.matrixWorld));
  }

  // Points around the machine as it stands and the paper it shows up to `cut` cm from the head.
  outline(cut = Infinity) {
    const points = [];
    for (const part of this.parts) {
      part.updateWorldMatrix(true, false);
      // The parts' own vertices: a box around a rounded part reaches well beyond it.
      const position = part.geometry.getAttribute('position');
      const step = Math.max(1, Math.floor(position.count / OUTLINE_VERTICES));
      for (let i = 0; i < position.count; i += step) points.push(new THREE.Vector3().fromBufferAttribute(position, i).applyMatrix4(part.matrixWorld));
    }
    const end = Math.min(cut, this.path.length);
    for (let s = this.path.start; s < end + 0.5; s += 0.5) {
      const p = this.path.at(Math.min(s, end));
      for (const z of [TAPE_Z - TAPE_WIDTH / 2, TAPE_Z + TAPE_WIDTH / 2]) points.push(new THREE.Vector3(p.x, p.y, z));
    }
    // And where the sun throws them on the ground: the shadow belongs to the picture.
    const light = this.sun.target.position.clone().sub(this.sun.position);
    const n = points.length;
    for (let i = 0; i < n; i++) {
      const p = points[i];
      if (p.y > 0) points.push(p.clone().addScaledVector(light, p.y / -light.y));
    }
    return points;
  }

  // Paper shown in full where the picture gives no length: as far as where it lies on the desk.
  get restingPaper() {
    return this.path.desk + RESTING_PAPER_BEYOND;
  }

  // World boxes that hold every part that moves with time (the lever and its shadow, the
  // paper with its marks and letters, the type wheel, the reel's pins, the lamp and its glow).
  // Outside them a picture depends only on the camera and lookKey().
  // Each comes with its kind and a stamp naming its content at the last update().
  movingRegions() {
    return this.regions.map(({ box, kind }) => ({ box, kind, stamp: this.stamps[kind] }));
  }

  lookKey() {
    return `${this.finish}|${this.ghostKey}|${this.ground.material.opacity}|${this.shadowCut}`;
  }

  buildRegions() {
    const box = (x0, y0, z0, x1, y1, z1) => new THREE.Box3(new THREE.Vector3(x0, y0, z0), new THREE.Vector3(x1, y1, z1));
    const k = KEY_PIVOT;
    const regions = [
      // The lever's sweep with its knob, the spring, and the shadow they throw (the sun
      // stands to the left and in front, so shadows fall towards +x and -z).
      { kind: 'lever', box: box(k.x - 2.0, DECK_Y - 0.2, k.z - 5.6, k.x + 3.9, k.y + 2.6, k.z + 8.5) },
      { kind: 'paper', box: box(HEAD_X - 1.4, this.wheel.position.y - 1.4, MARK_Z - 0.5, HEAD_X + 1.4, this.wheel.position.y + 1.4, MARK_Z + 0.5) },
      { kind: 'paper', box: box(REEL.x - 0.9, REEL.y - 0.9, TAPE_Z + TAPE_WIDTH / 2, REEL.x + 0.9, REEL.y + 0.9, TAPE_Z + TAPE_WIDTH / 2 + 0.6) },
    ];
    // The glow is a camera-facing square whose picture is clear outside its inner circle,
    // and it is added to what lies behind: the sphere of that circle bounds it.
    const glow = this.halo.position;
    const g = this.halo.scale.x / 2 + 0.15;
    regions.push({ kind: 'lamp', box: box(glow.x - g, Math.min(glow.y - g, DECK_Y), glow.z - g, glow.x + g, glow.y + g, glow.z + g) });
    // The paper in pieces, leaving out the run inside the printer's closed housing.
    const { xs, ys, count } = this.path;
    const half = TAPE_WIDTH / 2 + 0.15;
    let piece = null;
    const close = () => {
      if (piece) regions.push({ kind: 'paper', box: piece });
      piece = null;
    };
    for (let i = 0; i < count; i++) {
      if (xs[i] > PRINTER.x0 && xs[i] < PRINTER.x1) {
        close();
        continue;
      }
      if (!piece) piece = box(xs[i], ys[i], TAPE_Z - half, xs[i], ys[i], TAPE_Z + half);
      // Room for the marks, and for a long letter laid straight across a bend.
      piece.expandByPoint(new THREE.Vector3(xs[i], ys[i] - 0.3, TAPE_Z));
      piece.expandByPoint(new THREE.Vector3(xs[i], ys[i] + 0.5, TAPE_Z));
      if (piece.max.x - piece.min.x > REGION_PIECE) close();
    }
    close();
    return regions;
  }

  keyMeshes() {
    return this.keyParts;
  }

  setStillBackdrop(transparent) {
    this.ground.material.opacity = GROUND_SHADOW * (transparent ? 1.4 : 1);
  }
}

class Helix extends THREE.Curve {
  constructor(radius, height, turns) {
    super();
    this.radius = radius;
    this.height = height;
    this.turns = turns;
  }
  getPoint(t, target = new THREE.Vector3()) {
    const a = t * this.turns * Math.PI * 2;
    return target.set(Math.cos(a) * this.radius, t * this.height, Math.sin(a) * this.radius);
  }
}

// A quiet photographic studio: a pale room with large soft lights, seen only in reflections.
function studioScene() {
  const scene = new THREE.Scene();
  const room = new THREE.Mesh(new THREE.BoxGeometry(100, 60, 100), new THREE.MeshBasicMaterial({ color: 0x8a8c90, side: THREE.BackSide }));
  room.position.y = 20;
  scene.add(room);
  const floor = new THREE.Mesh(new THREE.PlaneGeometry(100, 100), new THREE.MeshBasicMaterial({ color: 0x6c6e72 }));
  floor.rotation.x = -Math.PI / 2;
  floor.position.y = -9.9;
  scene.add(floor);
  const panel = (w, h, intensity, x, y, z, lookY = 0) => {
    const m = new THREE.Mesh(new THREE.PlaneGeometry(w, h), new THREE.MeshBasicMaterial({ color: new THREE.Color(intensity, intensity, intensity), side: THREE.DoubleSide }));
    m.position.set(x, y, z);
    m.lookAt(0, lookY, 0);
    scene.add(m);
  };
  panel(60, 34, 5.5, 0, 48, 0);
  panel(14, 50, 7, -46, 18, 10);
  panel(10, 40, 4, 46, 14, -16);
  panel(40, 10, 3, 0, 20, 48);
  panel(30, 6, 2.2, 0, 6, -48);
  return scene;
}

export const geometry = { DECK_Y, HEAD_X, TAPE_Z, TAPE_WIDTH };
