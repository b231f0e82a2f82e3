// One frame of the globe: stars, the lit sphere with its map, then the servers, the highlight's
// arc to its ingest node and the floating nodes. Works on any 2D context, so tests can record it.

import { djb2 } from "../../kit/tileColors";
import type { DirectoryEntry, DirectoryNode } from "../directory";
import { ACCENT, ACCENT_RGB, DEEP, WHITE, accentAt, hexAlpha, mixRgb, rgba } from "./accent";
import { NODE_LIFT } from "./hitTest";
import { placeLabels, satelliteBox, type LabelArea, type LabelBox, type LabelRequest, type LabelSpot } from "./labelPlacement";
import { nightKey, paintNightSide, sameNightKey, type NightKey } from "./nightSide";
import {
  projectToGlobe,
  projectUnit,
  unitOf,
  viewBasis,
  type GlobePoint,
  type GlobeView,
  type ViewBasis,
} from "./projection";
import { starAlpha, starfield } from "./starfield";
import { SunClock, type SubsolarPoint } from "./sun";
import { packLines, worldLines, type GlobeLines, type PackedLines } from "./worldMap";

export type Context2D = CanvasRenderingContext2D;

/** An off-screen drawing surface: the night texture and the glow sprite. */
export interface GlobeSurface {
  image: CanvasImageSource;
  ctx: Context2D;
}
export type SurfaceFactory = (width: number, height: number) => GlobeSurface;

export interface GlobeScene {
  /** Frame time in ms, on the frame callbacks' clock (pulses, twinkles, comets). */
  t: number;
  /** Wall-clock time in ms since the epoch (the sun). */
  now: number;
  view: GlobeView;
  vantors: readonly DirectoryEntry[];
  nodes: readonly DirectoryNode[];
  highlightId: string | null;
  hoverVantor: string | null;
  reducedMotion: boolean;
}

/** The canvas side D for a globe box S high: the globe plus room for stars and nodes all round. */
export function canvasSide(size: number): number {
  return size + 2 * Math.round(0.22 * size);
}

export function globeRadius(size: number): number {
  return 0.493 * size;
}

const sunClock = new SunClock();
const pulsePhases = new Map<string, number>();
const nodeHashes = new Map<string, number>();
let graticuleLines: PackedLines | null = null;

/** Parallels every 30 degrees sampled every 4 degrees of longitude, meridians likewise. */
function graticule(): PackedLines {
  if (!graticuleLines) {
    const lines: GlobeLines = [];
    for (let lat = -60; lat <= 60; lat += 30) {
      const line: [number, number][] = [];
      for (let lon = -180; lon <= 180; lon += 4) line.push([lat, lon]);
      lines.push(line);
    }
    for (let lon = -150; lon <= 150; lon += 30) {
      const line: [number, number][] = [];
      for (let lat = -85; lat <= 85; lat += 4) line.push([lat, lon]);
      lines.push(line);
    }
    graticuleLines = packLines(lines);
  }
  return graticuleLines;
}

function nodeHash(code: string): number {
  let hash = nodeHashes.get(code);
  if (hash === undefined) {
    hash = djb2(code);
    nodeHashes.set(code, hash);
  }
  return hash;
}

/** Each server's rings run on their own phase, hashed once per id. */
export function pulsePhase(id: string): number {
  let phase = pulsePhases.get(id);
  if (phase === undefined) {
    phase = Math.abs(djb2(id)) % 2400;
    pulsePhases.set(id, phase);
  }
  return phase;
}

function mod(value: number, by: number): number {
  return ((value % by) + by) % by;
}

const STAR = "rgb(229,239,250)";
const GRATICULE = "rgba(120,160,200,0.065)";
const COAST = "rgba(195,224,220,0.42)";
const BORDER = "rgba(195,224,220,0.18)";
const DOWN_FILL = rgba(mixRgb(ACCENT_RGB, DEEP, 0.7), 0.85);
const PANEL_RGB = mixRgb(ACCENT_RGB, DEEP, 0.35);
const PANEL_FILL = rgba(PANEL_RGB, 0.95);
const PANEL_LINES = "rgba(10,16,22,0.55)";
const LABEL_FONT = "10px ui-monospace, SFMono-Regular, Menlo, monospace";
const LABEL_SHADOW = "rgba(16,15,12,0.75)";
/** A label sprite's height and its text's baseline in it, in CSS pixels (10 px type and a shadow). */
const LABEL_HEIGHT = 17;
const SATELLITE_PULSE_STEPS = 32;
const LABEL_BASELINE = 12;
const ARC_POINTS = 49;
const COMET_MS = 1800;

/** Draws a path of points where some are hidden: a hidden point lifts the pen. */
class Pen {
  private down = false;

  constructor(private readonly ctx: Context2D) {}

  to(x: number, y: number): void {
    if (this.down) this.ctx.lineTo(x, y);
    else this.ctx.moveTo(x, y);
    this.down = true;
  }

  lift(): void {
    this.down = false;
  }
}

interface RingSprite {
  surface: GlobeSurface;
  radius: number;
  side: number;
}

interface Marker {
  entry: DirectoryEntry;
  x: number;
  y: number;
  z: number;
  /** Its size s where it was placed. */
  s: number;
  /** Its pulse phase; -1 for a server that is down (no rings). */
  phase: number;
}

/** What the markers layer was last drawn for: the sphere's view, the lists and the selection. */
interface MarkersKey {
  lon: number;
  pitch: number;
  vantors: readonly DirectoryEntry[];
  highlightId: string | null;
  hoverVantor: string | null;
  reducedMotion: boolean;
}

/** One pulse ring of a layer marker: ring k (0 or 1) of the marker at `marker` in `markers`. */
interface LayerRing {
  marker: number;
  ring: number;
}

/**
 * A cached layer drawn at the canvas's device resolution over a square of the canvas, so that
 * blitting it back is a one-to-one copy of pixels.
 */
interface Layer {
  surface: GlobeSurface;
  /** Device pixels: the layer's top-left corner on the canvas and its side. */
  left: number;
  side: number;
}

/** The view and sun the sphere layer was last drawn for. */
interface SphereKey {
  lon: number;
  pitch: number;
  sunLat: number;
  sunLon: number;
}

/**
 * How far (in device pixels at the globe's centre, where the surface moves fastest) the camera may
 * turn before the sphere and the markers on it are redrawn. A turning globe moves a small fraction
 * of a pixel per frame (at most 0.06 degrees, as a frame advances the camera by 50 ms at most);
 * redrawing the map for that costs more than the rest of a software-drawn frame and shows little.
 * Within half a device pixel a spinning globe redraws them every seventh frame or so.
 */
const SPHERE_STEP_PX = 0.5;
const RING_EXACT_MAX = 44;
/** Ring sprites up to RING_EXACT_MAX are kept by their radius in quarter pixels (half beyond 16). */
const RING_KEYS = 4 * RING_EXACT_MAX + 1;
const PULSE_MS = 2400;
/** A layer marker's ring at its brightest (a highlighted one's is 0.6, but it is never in a layer). */
const RING_PEAK = 0.32;
/**
 * The longest a pulse layer may stand for, so that its rings' opacity (drawn for the middle of
 * that time) stays within 0.005 of the frame's own (about a step of a two-digit hex alpha); its
 * widest rings reach a pixel of growth a little sooner.
 */
const PULSE_LAYER_MAX_MS = (2 * 0.005 * PULSE_MS) / RING_PEAK;
const RING_STEP = 1.03;
const RING_WIDTH = 1.1;
const NODE_GLOW_SPRITE = 128;

export class GlobeRenderer {
  readonly side: number;
  readonly radius: number;
  readonly cx: number;
  readonly cy: number;
  private readonly rim: CanvasGradient;
  private readonly ocean: CanvasGradient;
  private readonly limb: CanvasGradient;
  private readonly glowSprites = new Map<string, GlobeSurface>();
  /** Ring sprites by key: the stamped ones in a list by their key, the scaled ones by theirs. */
  private readonly ringSprites: (RingSprite | undefined)[] = new Array<RingSprite | undefined>(RING_KEYS);
  private readonly scaledRings = new Map<number, RingSprite>();
  private readonly markerGlows = new Map<number, { surface: GlobeSurface; side: number }>();
  private nodeGlow: GlobeSurface | null = null;
  private readonly labels = new Map<string, { surface: GlobeSurface & { width: number; height: number }; width: number }>();
  private labelProbe: GlobeSurface | null = null;
  /** The part of the canvas its panel shows, where labels may go; null for the whole canvas. */
  private labelArea: LabelArea | null = null;
  /** Each label's last place, kept so that labels stay put while they can. */
  private readonly labelSpots = new Map<string, LabelSpot>();
  /** The node labels the last frame drew, in the canvas's CSS pixels (replaced each frame). */
  readonly drawnLabels: (LabelBox & { text: string })[] = [];
  private readonly satellites = new Map<number, { surface: GlobeSurface; half: number; above: number; below: number }>();
  private night: { surface: GlobeSurface; data: ImageData; key: NightKey | null } | null = null;
  private base: Layer | null = null;
  /** The night texture at the globe's size under the limb glow, redrawn with the texture. */
  private nightLayer: Layer | null = null;
  private sphere: (Layer & { key: SphereKey | null }) | null = null;
  /**
   * The servers' glows and cores (all but the highlighted and hovered ones; with reduced motion
   * their still rings too), drawn at the sphere layer's view, so they stay on the map; `markers`
   * holds where they went, far to near, and `selected` the highlighted and hovered entries.
   */
  private markersLayer: (Layer & { key: MarkersKey | null }) | null = null;
  private readonly markers: Marker[] = [];
  private readonly selected: DirectoryEntry[] = [];
  private readonly selectedMarkers: Marker[] = [];
  /** Counts the redraws of the sphere and markers layers, for the pulse layer's key. */
  private sphereDrawn = 0;
  private markersDrawn = 0;
  /**
   * The frame as far as the markers: the sphere, the layer markers' pulse rings and their glows
   * and cores. Its rings are drawn for the middle of the time it stands for (`from` to `until`),
   * over which no ring moves by more than half a device pixel; the rings that start again in that
   * time (`fresh`) are left out of it and drawn on the canvas every frame.
   */
  private pulseLayer: (Layer & { key: { sphere: number; markers: number; from: number; until: number } | null }) | null = null;
  private readonly fresh: LayerRing[] = [];
  private readonly scratch: GlobePoint = { x: 0, y: 0, z: 0, k: 0 };

  constructor(
    private readonly ctx: Context2D,
    readonly size: number,
    private readonly createSurface: SurfaceFactory,
    /** Device pixels per CSS pixel of the canvas's backing store. */
    readonly ratio = 1,
  ) {
    this.side = canvasSide(size);
    this.radius = globeRadius(size);
    this.cx = this.side / 2;
    this.cy = this.side / 2;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    const { cx, cy, radius: r } = this;
    this.rim = ctx.createRadialGradient(cx, cy, 0.998 * r, cx, cy, 1.006 * r);
    this.rim.addColorStop(0, `${ACCENT}08`);
    this.rim.addColorStop(1, `${ACCENT}00`);
    this.ocean = ctx.createRadialGradient(cx - 0.35 * r, cy - 0.4 * r, 0.05 * r, cx, cy, r);
    this.ocean.addColorStop(0, "#24415a");
    this.ocean.addColorStop(0.48, "#132a3c");
    this.ocean.addColorStop(0.78, "#0b1826");
    this.ocean.addColorStop(1, "#060b13");
    this.limb = ctx.createRadialGradient(cx, cy, 0.88 * r, cx, cy, 1.006 * r);
    this.limb.addColorStop(0, "rgba(70,132,166,0)");
    this.limb.addColorStop(0.86, "rgba(65,130,170,0.075)");
    this.limb.addColorStop(1, "rgba(65,130,170,0)");
  }

  /** Keeps the labels inside `area` (the canvas's CSS pixels) from the next frame on; null: the whole canvas. */
  setLabelArea(area: LabelArea | null): void {
    this.labelArea = area;
  }

  // Software 2D canvases (WebKitGTK's without a GPU) pay per call and per path far more than for
  // copying pixels, so everything that does not change from frame to frame is drawn once into a
  // layer and copied: the sphere with its map and night side is redrawn only when the camera or
  // the sun has moved, the servers' glows and cores with it, their rings a few times a second
  // into one layer with both; rings and glows are cached sprites.
  draw(scene: GlobeScene): void {
    const { ctx, side } = this;
    const basis = viewBasis(scene.view);
    ctx.clearRect(0, 0, side, side);
    this.drawStars(scene);
    const sphere = this.sphereLayer(scene);
    this.drawMarkers(scene, sphere, basis);
    this.drawHighlightArc(scene, basis);
    this.drawNodes(scene, basis);
  }

  private drawStars(scene: GlobeScene): void {
    const { ctx, side } = this;
    // One colour and a changing global alpha: cheaper per star than a new colour text.
    ctx.fillStyle = STAR;
    for (const star of starfield) {
      ctx.globalAlpha = starAlpha(star, scene.t, scene.reducedMotion);
      ctx.fillRect(star.x * side, star.y * side, star.size, star.size);
    }
    ctx.globalAlpha = 1;
  }

  /**
   * A layer over the globe's disc with its rim (and `margin` CSS pixels more on every side), for
   * drawing in CSS pixels of the canvas.
   */
  private createLayer(margin = 0): Layer {
    const { ratio, cx, radius: r } = this;
    const extent = 1.006 * r + 2 + margin;
    const left = Math.floor((cx - extent) * ratio);
    const side = Math.ceil((cx + extent) * ratio) - left;
    const surface = this.createSurface(side, side);
    surface.ctx.setTransform(ratio, 0, 0, ratio, -left, -left);
    return { surface, left, side };
  }

  private blit(layer: Layer): void {
    const { ctx, ratio } = this;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(layer.surface.image, layer.left, layer.left);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  }

  /** The rim and the ocean, the same every frame. */
  private baseLayer(): Layer {
    if (!this.base) {
      const layer = this.createLayer();
      const { ctx } = layer.surface;
      const { cx, cy, radius: r } = this;
      ctx.fillStyle = this.rim;
      ctx.beginPath();
      ctx.arc(cx, cy, 1.006 * r, 0, Math.PI * 2);
      ctx.fill();
      // The sphere's layers fill its disc rather than clip to it: under a round clip WebKit's
      // canvas makes every later call many times slower, and only the gradient fills would reach
      // past the disc (map lines and the night texture stay on the sphere, well inside it).
      this.fillDisc(ctx, this.ocean);
      this.base = layer;
    }
    return this.base;
  }

  /** The lit sphere with its map: redrawn only when the view or the sun has moved enough to show. */
  private sphereLayer(scene: GlobeScene): Layer & { key: SphereKey | null } {
    const sun = sunClock.at(scene.now);
    const sphere = (this.sphere ??= { ...this.createLayer(), key: null });
    if (sphere.key && !this.sphereMoved(sphere.key, scene.view, sun)) return sphere;
    const key: SphereKey = { lon: scene.view.lon, pitch: scene.view.pitch, sunLat: sun.lat, sunLon: sun.lon };
    const view: GlobeView = { lon: key.lon, pitch: key.pitch };
    const basis = viewBasis(view);
    const { ctx } = sphere.surface;
    const { ratio, radius: r } = this;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, sphere.side, sphere.side);
    const base = this.baseLayer();
    ctx.drawImage(base.surface.image, base.left - sphere.left, base.left - sphere.left);
    ctx.setTransform(ratio, 0, 0, ratio, -sphere.left, -sphere.left);
    this.drawLines(ctx, graticule(), basis, 0, Infinity, GRATICULE, 0.8);
    const world = worldLines();
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    this.drawLines(ctx, world.coasts, basis, 0.08, 0.34 * r, COAST, 1);
    this.drawLines(ctx, world.borders, basis, 0.14, 0.34 * r, BORDER, 0.55);
    this.drawSunGlow(ctx, sun, view, basis);
    const night = this.nightSide(view, sun);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(night.surface.image, night.left - sphere.left, night.left - sphere.left);
    ctx.setTransform(ratio, 0, 0, ratio, -sphere.left, -sphere.left);
    sphere.key = key;
    this.sphereDrawn += 1;
    return sphere;
  }

  private sphereMoved(key: SphereKey, view: GlobeView, sun: SubsolarPoint): boolean {
    if (key.sunLat !== sun.lat || key.sunLon !== sun.lon) return true;
    const turn = Math.abs(mod(view.lon - key.lon + 180, 360) - 180) + Math.abs(view.pitch - key.pitch);
    return ((turn * Math.PI) / 180) * this.radius * this.ratio > SPHERE_STEP_PX;
  }

  /**
   * Strokes packed lines. A point lifts the pen when it is nearer the limb than `minDepth` or lies
   * farther than `maxJump` from the point before it (a line wrapping round the back); the line
   * resumes at the next point.
   */
  private drawLines(
    ctx: Context2D,
    lines: PackedLines,
    basis: ViewBasis,
    minDepth: number,
    maxJump: number,
    colour: string,
    width: number,
  ): void {
    const { cx, cy, radius: r, scratch: p } = this;
    const { points, starts } = lines;
    ctx.strokeStyle = colour;
    ctx.lineWidth = width;
    ctx.beginPath();
    const pen = new Pen(ctx);
    for (let line = 0; line + 1 < starts.length; line += 1) {
      pen.lift();
      let previousX = Number.NaN;
      let previousY = Number.NaN;
      for (let i = starts[line]!; i < starts[line + 1]!; i += 1) {
        projectUnit(points[i * 3]!, points[i * 3 + 1]!, points[i * 3 + 2]!, basis, cx, cy, r, p);
        const jump = Math.hypot(p.x - previousX, p.y - previousY);
        previousX = p.x;
        previousY = p.y;
        if (p.z < minDepth || jump > maxJump) pen.lift();
        else pen.to(p.x, p.y);
      }
    }
    ctx.stroke();
  }

  private drawSunGlow(ctx: Context2D, sun: SubsolarPoint, view: GlobeView, basis: ViewBasis): void {
    const { cx, cy, radius: r } = this;
    const p = projectToGlobe(sun.lat, sun.lon, view, cx, cy, r, basis);
    if (p.z <= 0) return;
    const glow = ctx.createRadialGradient(p.x, p.y, 0, p.x, p.y, 0.72 * r);
    glow.addColorStop(0, `rgba(205,228,240,${0.16 * p.z})`);
    glow.addColorStop(0.7, "rgba(205,228,240,0)");
    // Past 0.7 of its radius the glow is clear: fill only where it shows, inside the disc.
    const reach = 0.7 * 0.72 * r;
    const d = Math.hypot(p.x - cx, p.y - cy);
    ctx.fillStyle = glow;
    ctx.beginPath();
    if (d + reach <= r) {
      ctx.arc(p.x, p.y, reach, 0, Math.PI * 2);
    } else {
      // The lens where the glow's circle and the disc overlap: the disc's edge inside the glow,
      // then the glow's edge inside the disc.
      const toward = Math.atan2(p.y - cy, p.x - cx);
      const onDisc = Math.acos(Math.min(1, (d * d + r * r - reach * reach) / (2 * d * r)));
      const onGlow = Math.acos(Math.max(-1, Math.min(1, (d * d + reach * reach - r * r) / (2 * d * reach))));
      ctx.arc(cx, cy, r, toward - onDisc, toward + onDisc);
      ctx.arc(p.x, p.y, reach, toward + Math.PI - onGlow, toward + Math.PI + onGlow);
      ctx.closePath();
    }
    ctx.fill();
  }

  /** The limb glow is clear inside 0.88 r: fill only the ring between that and the disc's edge. */
  private fillLimb(ctx: Context2D): void {
    const { cx, cy, radius: r } = this;
    ctx.fillStyle = this.limb;
    ctx.beginPath();
    ctx.arc(cx, cy, r, 0, Math.PI * 2);
    ctx.moveTo(cx + 0.88 * r, cy);
    ctx.arc(cx, cy, 0.88 * r, 0, Math.PI * 2, true);
    ctx.fill();
  }

  private fillDisc(ctx: Context2D, style: CanvasGradient): void {
    const { cx, cy, radius: r } = this;
    ctx.fillStyle = style;
    ctx.beginPath();
    ctx.arc(cx, cy, r, 0, Math.PI * 2);
    ctx.fill();
  }

  /**
   * The night side, then the limb glow, as a layer: scaling the half-resolution texture up costs
   * more than the rest of the sphere, so it is done only when the texture changes.
   */
  private nightSide(view: GlobeView, sun: SubsolarPoint): Layer {
    const { cx, cy, radius: r, ratio } = this;
    const key = nightKey(r, view, sun);
    if (!this.night) {
      const surface = this.createSurface(key.size, key.size);
      this.night = { surface, data: surface.ctx.createImageData(key.size, key.size), key: null };
    }
    const night = this.night;
    const layer = (this.nightLayer ??= this.createLayer());
    if (sameNightKey(night.key, key)) return layer;
    night.data.data.fill(0);
    paintNightSide(night.data.data, r, key);
    night.surface.ctx.putImageData(night.data, 0, 0);
    night.key = key;
    const { ctx } = layer.surface;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, layer.side, layer.side);
    ctx.setTransform(ratio, 0, 0, ratio, -layer.left, -layer.left);
    ctx.imageSmoothingEnabled = true;
    ctx.drawImage(night.surface.image, cx - r, cy - r, 2 * r, 2 * r);
    this.fillLimb(ctx);
    return layer;
  }

  private glowSprite(colour: string): GlobeSurface {
    let sprite = this.glowSprites.get(colour);
    if (!sprite) {
      sprite = this.createSurface(64, 64);
      const glow = sprite.ctx.createRadialGradient(32, 32, 0, 32, 32, 32);
      glow.addColorStop(0, `${colour}cc`);
      glow.addColorStop(0.45, `${colour}55`);
      glow.addColorStop(1, `${colour}00`);
      sprite.ctx.fillStyle = glow;
      sprite.ctx.fillRect(0, 0, 64, 64);
      this.glowSprites.set(colour, sprite);
    }
    return sprite;
  }

  /**
   * Copies a sprite of `side` device pixels centred on (x, y) at whole device pixels: a copy that
   * lands on the pixel grid unscaled is several times cheaper than one that needs resampling, and
   * the sprites stamped this way (soft glows, thin rings) move by under half a pixel.
   */
  private stamp(image: CanvasImageSource, side: number, x: number, y: number, ctx: Context2D = this.ctx): void {
    const { ratio } = this;
    ctx.drawImage(image, Math.round(x * ratio - side / 2) / ratio, Math.round(y * ratio - side / 2) / ratio, side / ratio, side / ratio);
  }

  /**
   * An accent ring of the pulse's width. Rings up to RING_EXACT_MAX (all but the highlighted
   * server's widest) are made at their radius to a quarter or half pixel and stamped; larger ones
   * are made at the nearest of a ladder of radii RING_STEP apart and drawn scaled to the exact
   * radius, which keeps their line 1.1 px wide to within 1.5 %.
   */
  private drawRing(x: number, y: number, radius: number, ctx: Context2D = this.ctx): void {
    if (radius <= RING_EXACT_MAX) {
      // In quarter pixels: every quarter up to 16 px, every half beyond.
      const key = radius <= 16 ? Math.round(radius * 4) : 2 * Math.round(radius * 2);
      const ring = (this.ringSprites[key] ??= this.ringSprite(key / 4));
      this.stamp(ring.surface.image, ring.side, x, y, ctx);
      return;
    }
    const key = Math.round(Math.log(radius / RING_EXACT_MAX) / Math.log(RING_STEP));
    let ring = this.scaledRings.get(key);
    if (!ring) {
      ring = this.ringSprite(RING_EXACT_MAX * RING_STEP ** key);
      this.scaledRings.set(key, ring);
    }
    const drawn = (ring.side / this.ratio) * (radius / ring.radius);
    ctx.drawImage(ring.surface.image, x - drawn / 2, y - drawn / 2, drawn, drawn);
  }

  private ringSprite(radius: number): RingSprite {
    const side = Math.ceil((2 * radius + RING_WIDTH + 2) * this.ratio);
    const surface = this.createSurface(side, side);
    surface.ctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
    surface.ctx.strokeStyle = ACCENT;
    surface.ctx.lineWidth = RING_WIDTH;
    surface.ctx.beginPath();
    surface.ctx.arc(side / this.ratio / 2, side / this.ratio / 2, radius, 0, Math.PI * 2);
    surface.ctx.stroke();
    return { surface, radius, side };
  }

  /**
   * The marker glow for a core of side s, the 64 × 64 sprite scaled to 4.4 s and kept per half
   * pixel of that; with `core`, the accent core on it too, in one copy.
   */
  private drawMarkerGlow(x: number, y: number, s: number, core: boolean, ctx: Context2D = this.ctx): void {
    const side = Math.round(8.8 * s * this.ratio);
    const key = 2 * side + (core ? 1 : 0);
    let glow = this.markerGlows.get(key);
    if (!glow) {
      const glowSide = Math.max(1, side / 2);
      const device = Math.ceil(glowSide);
      const surface = this.createSurface(device, device);
      surface.ctx.drawImage(this.glowSprite(ACCENT).image, (device - glowSide) / 2, (device - glowSide) / 2, glowSide, glowSide);
      if (core) {
        const coreSide = glowSide / 4.4;
        surface.ctx.fillStyle = ACCENT;
        surface.ctx.fillRect((device - coreSide) / 2, (device - coreSide) / 2, coreSide, coreSide);
      }
      glow = { surface, side: device };
      this.markerGlows.set(key, glow);
    }
    this.stamp(glow.surface.image, glow.side, x, y, ctx);
  }

  /**
   * The server markers. Their glows and cores are copied from a layer drawn when the sphere layer
   * was (the view has turned enough to show) or the lists or the selection changed. Their rings
   * come from a pulse layer, drawn with that layer over the sphere and redrawn when its time is
   * up, so a frame copies one layer and draws only the rings that have just started again. The
   * highlighted and hovered servers are drawn whole every frame, over the others.
   */
  private drawMarkers(scene: GlobeScene, sphere: Layer & { key: SphereKey | null }, basis: ViewBasis): void {
    const { markers, fresh } = this;
    if (scene.vantors.length === 0) {
      // No layers for a globe without servers (the confirm screen's).
      markers.length = 0;
      this.selected.length = 0;
      if (this.markersLayer) this.markersLayer.key = null;
    } else {
      this.markersLayerFor(scene, sphere.key!);
    }
    if (markers.length === 0) {
      this.blit(sphere);
    } else {
      this.blit(this.pulseLayerFor(scene, sphere));
      for (const { marker, ring } of fresh) {
        const { x, y, s, phase } = markers[marker]!;
        this.drawPulse(scene.t, x, y, s, phase, ring, RING_PEAK, this.ctx);
      }
      this.ctx.globalAlpha = 1;
    }

    const { cx, cy, radius: r, selectedMarkers, scratch: p } = this;
    selectedMarkers.length = 0;
    for (const entry of this.selected) {
      const unit = unitOfEntry(entry)!;
      projectUnit(unit[0], unit[1], unit[2], basis, cx, cy, r, p);
      if (p.z < 0.08) continue;
      const highlighted = entry.id === scene.highlightId;
      const hovered = entry.id === scene.hoverVantor;
      selectedMarkers.push({ entry, x: p.x, y: p.y, z: p.z, s: markerSize(entry, highlighted, hovered, p.z), phase: pulsePhase(entry.id) });
    }
    selectedMarkers.sort((a, b) => a.z - b.z);
    for (const marker of selectedMarkers) this.drawMarker(scene, marker, this.ctx, true);
  }

  /** The layer of the markers that do not move between redraws, redrawn when its key changed. */
  private markersLayerFor(scene: GlobeScene, sphereKey: SphereKey): Layer {
    const layer = (this.markersLayer ??= { ...this.createLayer(GLOW_MARGIN), key: null });
    const key = layer.key;
    if (
      key &&
      key.lon === sphereKey.lon &&
      key.pitch === sphereKey.pitch &&
      key.vantors === scene.vantors &&
      key.highlightId === scene.highlightId &&
      key.hoverVantor === scene.hoverVantor &&
      key.reducedMotion === scene.reducedMotion
    ) {
      return layer;
    }
    const { cx, cy, radius: r, markers, selected, scratch: p, ratio } = this;
    const basis = viewBasis({ lon: sphereKey.lon, pitch: sphereKey.pitch });
    let count = 0;
    selected.length = 0;
    for (const entry of scene.vantors) {
      const unit = unitOfEntry(entry);
      if (!unit) continue;
      if (entry.id === scene.highlightId || entry.id === scene.hoverVantor) {
        selected.push(entry);
        continue;
      }
      // The depth alone first: half the servers are on the far side and need no more.
      const z = -unit[1] * basis.sinPitch + (unit[2] * basis.cosLon + unit[0] * basis.sinLon) * basis.cosPitch;
      if (z < 0.08) continue;
      projectUnit(unit[0], unit[1], unit[2], basis, cx, cy, r, p);
      const marker = (markers[count] ??= { entry, x: 0, y: 0, z: 0, s: 0, phase: -1 });
      marker.entry = entry;
      marker.x = p.x;
      marker.y = p.y;
      marker.z = p.z;
      marker.s = markerSize(entry, false, false, p.z);
      marker.phase = entry.isOnline === false ? -1 : pulsePhase(entry.id);
      count += 1;
    }
    markers.length = count;
    markers.sort((a, b) => a.z - b.z);
    const { ctx } = layer.surface;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, layer.side, layer.side);
    ctx.setTransform(ratio, 0, 0, ratio, -layer.left, -layer.left);
    // With reduced motion the rings stand still: each goes in under its own glow, as drawn whole.
    for (const marker of markers) this.drawMarker(scene, marker, ctx, scene.reducedMotion);
    ctx.globalAlpha = 1;
    layer.key = {
      lon: sphereKey.lon,
      pitch: sphereKey.pitch,
      vantors: scene.vantors,
      highlightId: scene.highlightId,
      hoverVantor: scene.hoverVantor,
      reducedMotion: scene.reducedMotion,
    };
    this.markersDrawn += 1;
    return layer;
  }

  /**
   * The sphere, the layer markers' moving rings and their glows and cores, in one layer. It
   * stands for a stretch of time over which the fastest of its rings grows by one device pixel
   * at most, its rings drawn for the middle of it, so each stays within half a device pixel of
   * where the frame would draw it (opacity within 0.005); a ring that starts again within that
   * time is left to `fresh`.
   * Without moving rings (reduced motion) it stands until the sphere or the markers change.
   */
  private pulseLayerFor(scene: GlobeScene, sphere: Layer): Layer {
    const markersLayer = this.markersLayer!;
    const { markers, fresh, ratio } = this;
    // Room for the widest ring of a server at the limb (the projected sphere ends at 0.752 r) past
    // the sphere's own extent, and for the glows it holds too.
    const ringMargin = 0.76 * this.radius + 4.4 * LARGEST_MARKER + RING_WIDTH - 1.006 * this.radius;
    const layer = (this.pulseLayer ??= { ...this.createLayer(Math.max(ringMargin, GLOW_MARGIN)), key: null });
    const { t } = scene;
    const key = layer.key;
    if (key && key.sphere === this.sphereDrawn && key.markers === this.markersDrawn && t >= key.from && t <= key.until) return layer;

    let fastest = 0;
    if (!scene.reducedMotion) for (const marker of markers) if (marker.phase >= 0) fastest = Math.max(fastest, marker.s);
    const growth = ringGrowth(fastest) * ratio;
    const span = growth > 0 ? Math.min(1 / growth, PULSE_LAYER_MAX_MS) : Infinity;
    const middle = span === Infinity ? t : t + span / 2;

    const { ctx } = layer.surface;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, layer.side, layer.side);
    ctx.drawImage(sphere.surface.image, sphere.left - layer.left, sphere.left - layer.left);
    ctx.setTransform(ratio, 0, 0, ratio, -layer.left, -layer.left);
    fresh.length = 0;
    if (span !== Infinity) {
      for (let index = 0; index < markers.length; index += 1) {
        const { x, y, s, phase } = markers[index]!;
        if (phase < 0) continue;
        for (let ring = 0; ring < 2; ring += 1) {
          // A ring that starts again before the layer's time is up is drawn every frame instead.
          if (PULSE_MS - mod(t + phase + (PULSE_MS / 2) * ring, PULSE_MS) <= span) fresh.push({ marker: index, ring });
          else this.drawPulse(middle, x, y, s, phase, ring, RING_PEAK, ctx);
        }
      }
      ctx.globalAlpha = 1;
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(markersLayer.surface.image, markersLayer.left - layer.left, markersLayer.left - layer.left);
    ctx.setTransform(ratio, 0, 0, ratio, -layer.left, -layer.left);
    layer.key = { sphere: this.sphereDrawn, markers: this.markersDrawn, from: t, until: t + span };
    return layer;
  }

  /** One marker: with `pulses`, its rings first; then its glow and core (or a down server's square). */
  private drawMarker(scene: GlobeScene, { entry, x, y, s, phase }: Marker, ctx: Context2D, pulses: boolean): void {
    const highlighted = entry.id === scene.highlightId;
    const hovered = entry.id === scene.hoverVantor;
    if (phase < 0) {
      ctx.fillStyle = DOWN_FILL;
      ctx.fillRect(x - s / 2, y - s / 2, s, s);
      ctx.strokeStyle = accentAt(highlighted ? 0.85 : hovered ? 0.55 : 0.32);
      ctx.lineWidth = highlighted ? 1.4 : 1;
      ctx.strokeRect(x - (s + 1) / 2, y - (s + 1) / 2, s + 1, s + 1);
      return;
    }
    if (pulses) {
      const peak = highlighted ? 0.6 : RING_PEAK;
      if (scene.reducedMotion) {
        // One still ring at q = 0, at half its opacity.
        ctx.globalAlpha = hexAlpha(peak / 2);
        this.drawRing(x, y, s, ctx);
      } else {
        this.drawPulse(scene.t, x, y, s, phase, 0, peak, ctx);
        this.drawPulse(scene.t, x, y, s, phase, 1, peak, ctx);
      }
      ctx.globalAlpha = 1;
    }
    // The accent core goes with its glow in one copy; the highlighted one's white core and
    // outline are drawn on its own glow.
    this.drawMarkerGlow(x, y, s, !highlighted, ctx);
    if (highlighted) {
      ctx.fillStyle = "#ffffff";
      ctx.fillRect(x - s / 2, y - s / 2, s, s);
      ctx.strokeStyle = ACCENT;
      ctx.lineWidth = 1.4;
      ctx.strokeRect(x - (s + 1.4) / 2, y - (s + 1.4) / 2, s + 1.4, s + 1.4);
    }
  }

  /**
   * Ring k (0 or 1, half a pulse apart) of an up server at time t, unless it has faded out; leaves
   * the context's global alpha at the ring's opacity.
   */
  private drawPulse(t: number, x: number, y: number, s: number, phase: number, ring: number, peak: number, ctx: Context2D): void {
    const q = mod(t + phase + (PULSE_MS / 2) * ring, PULSE_MS) / PULSE_MS;
    const opacity = (1 - q) * peak;
    if (opacity <= 0.01) return;
    // The opacity as a two-digit hex alpha would give, without a colour text per ring.
    ctx.globalAlpha = hexAlpha(opacity);
    this.drawRing(x, y, s * (1 + 3.4 * q), ctx);
  }

  private drawHighlightArc(scene: GlobeScene, basis: ViewBasis): void {
    if (scene.nodes.length === 0 || scene.highlightId === null) return;
    const entry = scene.vantors.find((candidate) => candidate.id === scene.highlightId);
    if (!entry || entry.lat == null || entry.lon == null) return;
    const node = ingestNodeOf(entry, scene.nodes);
    if (!node) return;
    const { ctx, cx, cy, radius: r } = this;
    const path = arcPoints(entry.lat, entry.lon, node.lat, node.lon);
    const points = path.map(([lat, lon], index) => {
      const p = projectToGlobe(lat, lon, scene.view, cx, cy, r * (1 + 0.35 * (index / (ARC_POINTS - 1))), basis);
      return { x: p.x, y: p.y, visible: p.z >= 0 || Math.hypot(p.x - cx, p.y - cy) > r };
    });
    ctx.strokeStyle = accentAt(0.45);
    ctx.lineWidth = 1.1;
    if (scene.reducedMotion) ctx.setLineDash([3, 3]);
    ctx.beginPath();
    const pen = new Pen(ctx);
    for (const p of points) {
      if (p.visible) pen.to(p.x, p.y);
      else pen.lift();
    }
    ctx.stroke();
    if (scene.reducedMotion) {
      ctx.setLineDash([]);
      return;
    }
    for (const offset of [0, 0.5]) {
      const head = mod(scene.t / COMET_MS + offset, 1);
      for (let g = 0; g <= 5; g += 1) {
        const u = head - g / 48;
        if (u < 0 || u > 1) continue;
        const index = Math.round(u * (ARC_POINTS - 1));
        const p = points[index]!;
        if (!p.visible) continue;
        const f = index / (ARC_POINTS - 1);
        const w = 1 - g / 6;
        const side = (1.6 + 0.6 * (1 + 0.35 * f)) * (g === 0 ? 1 : 0.85);
        ctx.fillStyle = g === 0 ? `rgba(255,255,255,${0.95 * w})` : accentAt(0.75 * w);
        ctx.fillRect(p.x - side / 2, p.y - side / 2, side, side);
      }
    }
  }

  private drawNodes(scene: GlobeScene, basis: ViewBasis): void {
    const { ctx, cx, cy, radius: r } = this;
    const lifted = scene.nodes
      .map((node) => ({ node, p: projectToGlobe(node.lat, node.lon, scene.view, cx, cy, NODE_LIFT * r, basis) }))
      .filter(({ p }) => !(p.z < 0 && Math.hypot(p.x - cx, p.y - cy) < r))
      .sort((a, b) => a.p.z - b.p.z)
      .map(({ node, p }) => ({ node, p, e: Math.max(6, 0.018 * r) * (0.85 + 0.35 * p.z) }));
    const boxes = this.placeNodeLabels(lifted);
    for (const [index, { node, p, e }] of lifted.entries()) {
      const j = scene.reducedMotion ? 0.5 : 0.5 + 0.5 * Math.sin(0.0015 * (scene.t + 1000 * nodeHash(node.code)));

      const surface = projectToGlobe(node.lat, node.lon, scene.view, cx, cy, r, basis);
      if (surface.z >= -0.05) {
        ctx.setLineDash([2, 4]);
        ctx.strokeStyle = accentAt(0.16 + 0.1 * p.z);
        ctx.lineWidth = 0.7;
        ctx.beginPath();
        ctx.moveTo(surface.x, surface.y);
        ctx.lineTo(p.x, p.y);
        ctx.stroke();
        ctx.setLineDash([]);
      }

      const glowRadius = 3.5 * e * (0.7 + 0.5 * j);
      // The glow's stops scale with j: one sprite at full strength, drawn at opacity j.
      ctx.globalAlpha = j;
      ctx.drawImage(this.nodeGlowSprite().image, p.x - glowRadius, p.y - glowRadius, 2 * glowRadius, 2 * glowRadius);
      ctx.globalAlpha = 1;

      this.stampSatellite(p.x, p.y, e, j, scene.reducedMotion);

      const box = boxes[index];
      if (box) {
        const label = this.labelSprite(box.text);
        ctx.drawImage(label.surface.image, box.x, box.y, label.surface.width / this.ratio, label.surface.height / this.ratio);
      }
    }
  }

  /**
   * Where each node's label goes this frame, in the order of `lifted` (far to near), at whole
   * device pixels; the nearest nodes choose first. Noted in `drawnLabels`.
   */
  private placeNodeLabels(lifted: readonly { node: DirectoryNode; p: GlobePoint; e: number }[]): ((LabelBox & { text: string }) | null)[] {
    const { ratio } = this;
    const requests: { index: number; request: LabelRequest }[] = [];
    for (let index = lifted.length - 1; index >= 0; index -= 1) {
      const { node, p, e } = lifted[index]!;
      if (p.z <= 0.05) continue;
      const text = `MERIDIA · ${node.locality.toUpperCase()}`;
      const label = this.labelSprite(text);
      requests.push({
        index,
        request: { text, x: p.x, y: p.y, e, width: label.width, height: LABEL_HEIGHT, baseline: LABEL_BASELINE },
      });
    }
    const area = this.labelArea ?? { left: 0, top: 0, right: this.side, bottom: this.side };
    const placed = placeLabels(
      requests.map(({ request }) => request),
      area,
      this.labelSpots,
      lifted.map(({ p, e }) => satelliteBox({ x: p.x, y: p.y, e })),
    );
    const boxes: ((LabelBox & { text: string }) | null)[] = lifted.map(() => null);
    this.drawnLabels.length = 0;
    placed.forEach((box, at) => {
      if (!box) return;
      const { index, request } = requests[at]!;
      const drawn = { text: request.text, x: Math.round(box.x * ratio) / ratio, y: Math.round(box.y * ratio) / ratio, width: box.width, height: box.height };
      boxes[index] = drawn;
      this.drawnLabels.push(drawn);
    });
    return boxes;
  }

  /**
   * A node's label with its shadow, set once per text: text is the dearest thing a software canvas
   * draws, and a copied label lands on whole pixels, within half a pixel of the text's place.
   */
  private labelSprite(text: string): { surface: GlobeSurface & { width: number; height: number }; width: number } {
    let label = this.labels.get(text);
    if (!label) {
      const { ratio } = this;
      const probe = (this.labelProbe ??= this.createSurface(1, 1));
      probe.ctx.font = LABEL_FONT;
      // Room for the shadow and the glyphs' overhang on either side.
      const width = Math.ceil(probe.ctx.measureText(text).width) + 6;
      const device = { width: Math.ceil(width * ratio), height: Math.ceil(LABEL_HEIGHT * ratio) };
      const surface = this.createSurface(device.width, device.height);
      const { ctx } = surface;
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.font = LABEL_FONT;
      ctx.textAlign = "center";
      ctx.fillStyle = LABEL_SHADOW;
      ctx.fillText(text, width / 2 + 1, LABEL_BASELINE + 1);
      ctx.fillStyle = accentAt(0.9);
      ctx.fillText(text, width / 2, LABEL_BASELINE);
      label = { surface: { ...surface, ...device }, width };
      this.labels.set(text, label);
    }
    return label;
  }

  private nodeGlowSprite(): GlobeSurface {
    if (!this.nodeGlow) {
      const half = NODE_GLOW_SPRITE / 2;
      const sprite = this.createSurface(NODE_GLOW_SPRITE, NODE_GLOW_SPRITE);
      const glow = sprite.ctx.createRadialGradient(half, half, 0, half, half, half);
      glow.addColorStop(0, accentAt(0.45));
      glow.addColorStop(0.5, accentAt(0.18));
      glow.addColorStop(1, accentAt(0));
      sprite.ctx.fillStyle = glow;
      sprite.ctx.beginPath();
      sprite.ctx.arc(half, half, half, 0, Math.PI * 2);
      sprite.ctx.fill();
      this.nodeGlow = sprite;
    }
    return this.nodeGlow;
  }

  /**
   * Copies the satellite for size E and pulse j centred on (x, y) at whole pixels; answers the y
   * of its tip. Each is drawn once per quarter pixel of E and 1/32 of the pulse: a dozen calls
   * per node per frame become one copy.
   */
  private stampSatellite(x: number, y: number, e: number, j: number, reducedMotion: boolean): number {
    const { ratio } = this;
    const eKey = Math.max(1, Math.round(e * 4 * ratio));
    const jKey = Math.round(j * SATELLITE_PULSE_STEPS);
    const key = (eKey * (SATELLITE_PULSE_STEPS + 1) + jKey) * 2 + (reducedMotion ? 1 : 0);
    let sprite = this.satellites.get(key);
    if (!sprite) {
      const made = eKey / 4 / ratio;
      // Panels reach 2.1 E either side; the light sits 1.35 E above the centre; a pixel of room
      // for the outlines.
      const half = Math.ceil((2.1 * made + 1.5) * ratio);
      const above = Math.ceil((1.35 * made + Math.max(1, 0.12 * made) + 1.5) * ratio);
      const below = Math.ceil((0.5 * made + 1.5) * ratio);
      const surface = this.createSurface(2 * half, above + below);
      surface.ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      this.drawSatellite(surface.ctx, half / ratio, above / ratio, made, jKey / SATELLITE_PULSE_STEPS, reducedMotion);
      sprite = { surface, half, above, below };
      this.satellites.set(key, sprite);
    }
    this.ctx.drawImage(
      sprite.surface.image,
      Math.round(x * ratio - sprite.half) / ratio,
      Math.round(y * ratio - sprite.above) / ratio,
      (2 * sprite.half) / ratio,
      (sprite.above + sprite.below) / ratio,
    );
    return y - 1.35 * e;
  }

  /** Draws a node as a small satellite centred on (x, y); answers the y of its tip. */
  private drawSatellite(ctx: Context2D, x: number, y: number, e: number, j: number, reducedMotion: boolean): number {
    const panelW = 1.5 * e;
    const panelH = 0.55 * e;
    const panels = [x - e / 2 - 0.1 * e - panelW, x + e / 2 + 0.1 * e];
    ctx.fillStyle = PANEL_FILL;
    for (const left of panels) ctx.fillRect(left, y - panelH / 2, panelW, panelH);
    // The panels lie apart, so their dividing lines can go in one stroke.
    ctx.strokeStyle = PANEL_LINES;
    ctx.lineWidth = 0.7;
    ctx.beginPath();
    for (const left of panels) {
      for (const quarter of [0.25, 0.5, 0.75]) {
        ctx.moveTo(left + quarter * panelW, y - panelH / 2);
        ctx.lineTo(left + quarter * panelW, y + panelH / 2);
      }
    }
    ctx.stroke();
    const bodyRgb = mixRgb(ACCENT_RGB, WHITE, 0.15 + 0.25 * j);
    ctx.fillStyle = rgba(bodyRgb, 1);
    ctx.fillRect(x - e / 2, y - e / 2, e, e);
    ctx.strokeStyle = accentAt(0.85);
    ctx.lineWidth = 1;
    ctx.strokeRect(x - e / 2, y - e / 2, e, e);

    const mastW = Math.max(1, 0.18 * e);
    const mastTop = y - e / 2 - 0.55 * e;
    ctx.fillStyle = accentAt(0.9);
    ctx.fillRect(x - mastW / 2, mastTop, mastW, 0.55 * e);

    const tip = mastTop - 0.3 * e;
    ctx.beginPath();
    ctx.moveTo(x - 0.3 * e, mastTop);
    ctx.lineTo(x + 0.3 * e, mastTop);
    ctx.lineTo(x, tip);
    ctx.closePath();
    ctx.fillStyle = rgba(bodyRgb, 0.95);
    ctx.fill();
    ctx.strokeStyle = accentAt(0.85);
    ctx.lineWidth = 0.8;
    ctx.stroke();

    if (!reducedMotion) {
      ctx.fillStyle = `rgba(255,255,255,${0.95 * (0.4 + 0.6 * j)})`;
      ctx.beginPath();
      ctx.arc(x, tip, Math.max(1, 0.12 * e), 0, Math.PI * 2);
      ctx.fill();
    }
    return tip;
  }
}

/** How fast a pulse ring of a marker of size s grows, in CSS pixels per ms: its radius s (1 + 3.4 q). */
function ringGrowth(s: number): number {
  return (3.4 * s) / PULSE_MS;
}

/** The largest size an up server that is neither highlighted nor hovered has (at the front). */
const LARGEST_MARKER = markerSize(null, false, false, 1);
/** Room past the sphere for the widest glow of a server at the limb: half of 4.4 × its size. */
const GLOW_MARGIN = 2.2 * LARGEST_MARKER + 2;
/** How fast the widest-growing ring of a server that is neither highlighted nor hovered grows. */
export const FASTEST_RING_GROWTH = ringGrowth(LARGEST_MARKER);

/** A marker's size at depth z; for no entry, the largest an up server can have there. */
function markerSize(entry: DirectoryEntry | null, highlighted: boolean, hovered: boolean, z: number): number {
  const up = entry === null || entry.isOnline !== false;
  const bonus = entry === null ? 6 : Math.min(6, 0.1 * entry.online);
  return (up ? 2.8 + bonus : 3.2) * (highlighted ? 1.55 : hovered ? 1.25 : 1) * (0.85 + 0.25 * z);
}

const entryUnits = new WeakMap<DirectoryEntry, readonly [number, number, number] | null>();

/** A server's unit vector, worked out once per entry; null when it has no place. */
function unitOfEntry(entry: DirectoryEntry): readonly [number, number, number] | null {
  let unit = entryUnits.get(entry);
  if (unit === undefined) {
    unit = entry.lat == null || entry.lon == null ? null : unitOf(entry.lat, entry.lon);
    entryUnits.set(entry, unit);
  }
  return unit;
}

/** The node that last heard from the server, else the nearest one. */
export function ingestNodeOf(entry: DirectoryEntry, nodes: readonly DirectoryNode[]): DirectoryNode | null {
  const named = nodes.find((node) => node.code === entry.lastIngestNode);
  if (named) return named;
  if (entry.lat == null || entry.lon == null) return null;
  let best: DirectoryNode | null = null;
  let bestAngle = Infinity;
  for (const node of nodes) {
    const angle = centralAngle(entry.lat, entry.lon, node.lat, node.lon);
    if (angle < bestAngle) {
      best = node;
      bestAngle = angle;
    }
  }
  return best;
}

function sphereVector(lat: number, lon: number): [number, number, number] {
  const [sx, sy, sz] = unitOf(lat, lon);
  // unitOf is (cos φ sin λ, −sin φ, cos φ cos λ); the arc works in (cos φ cos λ, sin φ, cos φ sin λ).
  return [sz, -sy, sx];
}

function centralAngle(latA: number, lonA: number, latB: number, lonB: number): number {
  const a = sphereVector(latA, lonA);
  const b = sphereVector(latB, lonB);
  return Math.acos(Math.min(1, Math.max(-1, a[0] * b[0] + a[1] * b[1] + a[2] * b[2])));
}

/** 49 places along the great circle from A to B, by spherical linear interpolation. */
export function arcPoints(latA: number, lonA: number, latB: number, lonB: number): [number, number][] {
  const a = sphereVector(latA, lonA);
  const b = sphereVector(latB, lonB);
  const omega = centralAngle(latA, lonA, latB, lonB);
  const sinOmega = Math.sin(omega);
  const points: [number, number][] = [];
  for (let i = 0; i < ARC_POINTS; i += 1) {
    const f = i / (ARC_POINTS - 1);
    let v = a;
    if (sinOmega >= 0.0001) {
      const wa = Math.sin((1 - f) * omega) / sinOmega;
      const wb = Math.sin(f * omega) / sinOmega;
      v = [wa * a[0] + wb * b[0], wa * a[1] + wb * b[1], wa * a[2] + wb * b[2]];
    }
    const lat = (Math.asin(Math.min(1, Math.max(-1, v[1]))) * 180) / Math.PI;
    const lon = (Math.atan2(v[2], v[0]) * 180) / Math.PI;
    points.push([lat, lon]);
  }
  return points;
}
