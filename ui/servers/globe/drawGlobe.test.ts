import { djb2 } from "../../kit/tileColors";
import type { DirectoryNode } from "../directory";
import { directoryEntry } from "../testing/directoryEntries";
import { ACCENT, accentAt, hexAlpha } from "./accent";
import { arcPoints, GlobeRenderer, ingestNodeOf, pulsePhase, type GlobeScene } from "./drawGlobe";
import { nightKey, paintNightSide } from "./nightSide";
import { projectToGlobe, unprojectFromGlobe } from "./projection";
import { starfield } from "./starfield";
import { daylight, subsolarPoint } from "./sun";
import { recordingSurfaces, RecordingContext, type DrawCall, type RecordedGradient } from "./testing/recordingContext";

// S = 400: the canvas is 576 square, centred at 288, and the globe's radius is 197.2.
const SIZE = 400;
const C = 288;
const R = 197.2;
const NOON_AT_GREENWICH = Date.parse("2026-03-22T12:00:00Z");

function scene(overrides: Partial<GlobeScene> = {}): GlobeScene {
  return {
    t: 1000,
    now: NOON_AT_GREENWICH,
    view: { lon: 0, pitch: 0 },
    vantors: [],
    nodes: [],
    highlightId: null,
    hoverVantor: null,
    reducedMotion: false,
    ...overrides,
  };
}

type Surfaces = ReturnType<typeof recordingSurfaces>["surfaces"];
type Surface = Surfaces[number];

// The renderer keeps the sphere in layers over the globe's disc (wider than the globe) and copies
// them onto the canvas; small sprites (rings, glows, the night texture) stay as copies.
const isLayer = (image: unknown): image is Surface => (image as Surface | undefined)?.width !== undefined && (image as Surface).width > 2 * R;

/** What the calls put on the canvas: each copied layer replaced by what it holds (since its last clear). */
function expandLayers(calls: DrawCall[]): DrawCall[] {
  return calls.flatMap((call) => {
    if (call.op !== "drawImage" || !isLayer(call.image)) return [call];
    const held = call.image.ctx.calls;
    const cleared = held.map((c) => c.op).lastIndexOf("clearRect");
    return expandLayers(held.slice(cleared + 1));
  });
}

/** The sphere's layer: the one layer with strokes of its own (the graticule and the map). */
const sphereLayerOf = (surfaces: Surfaces) => surfaces.find((surface) => isLayer(surface) && surface.ctx.ops("stroke").length > 0)!;
/** What a layer holds since its last clear. */
const heldBy = (surface: Surface) => {
  const held = surface.ctx.calls;
  return held.slice(held.map((c) => c.op).lastIndexOf("clearRect") + 1);
};

/** Takes out of `list` every item that `matches`. */
function remove<T>(list: T[], matches: (item: T) => boolean): void {
  for (let i = list.length - 1; i >= 0; i -= 1) if (matches(list[i]!)) list.splice(i, 1);
}

/** Numbers in [0, 1), the same on every run. */
function seeded(seed: number): () => number {
  let state = seed;
  return () => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return state / 2 ** 32;
  };
}

function draw(...frames: Partial<GlobeScene>[]) {
  const ctx = new RecordingContext();
  const { surfaces, create } = recordingSurfaces();
  const renderer = new GlobeRenderer(ctx.asContext(), SIZE, create);
  for (const frame of frames) {
    ctx.clear();
    renderer.draw(scene(frame));
  }
  // The stars, then one layer with the sphere (and, with servers, their rings, glows and cores
  // over it); the highlighted and hovered markers, the arc and the nodes come after it.
  const sphereAt = ctx.calls.findIndex((call) => call.op === "drawImage" && isLayer(call.image));
  const sphere = expandLayers(heldBy(sphereLayerOf(surfaces)));
  const ofSphere = new Set(sphere);
  const overlay = expandLayers(ctx.calls.slice(sphereAt)).filter((call) => call.op !== "setTransform" && !ofSphere.has(call));
  return { ctx, surfaces, renderer, sphere, overlay };
}

const gradientStops = (call: DrawCall) => (call.fillStyle as RecordedGradient | undefined)?.stops ?? [];
const centredSquare = (call: DrawCall) => ({ x: call.args[0]! + call.args[2]! / 2, y: call.args[1]! + call.args[3]! / 2, side: call.args[2]! });
const ofOp = (calls: DrawCall[], op: string) => calls.filter((call) => call.op === op);
const spriteOf = (call: DrawCall) => (call.image as Surface).ctx;
/** A copied ring sprite: where its centre lands, its radius as drawn and the opacity it is drawn at. */
function ringOf(call: DrawCall) {
  const stroke = spriteOf(call).ops("stroke")[0]!;
  const arc = stroke.path!.find((p) => p.op === "arc")!;
  const scale = call.args[2]! / (call.image as Surface).width;
  return { x: call.args[0]! + call.args[2]! / 2, y: call.args[1]! + call.args[3]! / 2, radius: arc.args[2]! * scale, alpha: call.globalAlpha, stroke };
}
/**
 * The server cores on the canvas: drawn squares, and those copied in with their glow (placed
 * within half a pixel, at a side kept per 1/8.8 pixel).
 */
function coresOf(calls: DrawCall[]) {
  return calls.flatMap((call) => {
    if (call.op === "fillRect") return [{ ...centredSquare(call), fill: call.fillStyle }];
    if (call.op !== "drawImage" || !(call.image as Surface | undefined)?.ctx) return [];
    const scale = call.args[2]! / (call.image as Surface).width;
    return spriteOf(call)
      .ops("fillRect")
      .map((inner) => {
        const square = centredSquare(inner);
        return { x: call.args[0]! + square.x * scale, y: call.args[1]! + square.y * scale, side: square.side * scale, fill: inner.fillStyle };
      });
  });
}
const isRing = (call: DrawCall) => call.op === "drawImage" && spriteOf(call).ops("stroke").length === 1 && spriteOf(call).ops("fill").length === 0;

describe("GlobeRenderer", () => {
  it("draws only stars, the sphere, graticule, map lines and night side without servers or nodes", () => {
    const { ctx, renderer, sphere, overlay } = draw({});
    expect([renderer.side, renderer.cx, renderer.radius]).toEqual([576, C, R]);
    expect(ctx.calls[0]).toMatchObject({ op: "clearRect", args: [0, 0, 576, 576] });
    const stars = ctx.calls.slice(1, 161);
    expect(stars.every((call) => call.op === "fillRect" && call.fillStyle === "rgb(229,239,250)")).toBe(true);
    expect(ofOp(sphere, "stroke").map((call) => [call.strokeStyle, call.lineWidth])).toEqual([
      ["rgba(120,160,200,0.065)", 0.8],
      ["rgba(195,224,220,0.42)", 1],
      ["rgba(195,224,220,0.18)", 0.55],
    ]);
    // Rim, ocean, sun glow and limb glow, in that order, each filling only where it shows: the
    // ocean the disc, the sun glow the circle it is not clear in (here inside the disc), the limb
    // glow the ring outside 0.88 r.
    const fills = ofOp(sphere, "fill").map((call) => [gradientStops(call)[0]?.[1], call.path!.map((p) => [p.op, ...p.args])]);
    const disc = [["beginPath"], ["arc", C, C, R, 0, Math.PI * 2]];
    const sun = projectToGlobe(subsolarPoint(new Date(NOON_AT_GREENWICH)).lat, subsolarPoint(new Date(NOON_AT_GREENWICH)).lon, { lon: 0, pitch: 0 }, C, C, R);
    expect(fills).toEqual([
      ["#5bd98c08", [["beginPath"], ["arc", C, C, 1.006 * R, 0, Math.PI * 2]]],
      ["#24415a", disc],
      [expect.stringMatching(/^rgba\(205,228,240,0\.\d+\)$/), [["beginPath"], ["arc", sun.x, sun.y, 0.7 * 0.72 * R, 0, Math.PI * 2]]],
      ["rgba(70,132,166,0)", [...disc, ["moveTo", C + 0.88 * R, C], ["arc", C, C, 0.88 * R, 0, Math.PI * 2]]],
    ]);
    // The night texture lies between the sun glow and the limb glow.
    const order = sphere.filter((call) => call.op === "fill" || call.op === "drawImage");
    expect(order.map((call) => call.op)).toEqual(["fill", "fill", "fill", "drawImage", "fill"]);
    expect(ofOp(sphere, "drawImage").map((call) => call.args)).toEqual([[C - R, C - R, 2 * R, 2 * R]]);
    expect(ctx.ops("fillText")).toEqual([]);
    expect(overlay).toEqual([]);
  });

  it("fills the sun glow near the limb only where its circle and the disc overlap", () => {
    const { sphere } = draw({ view: { lon: 60, pitch: 0 } });
    const glow = ofOp(sphere, "fill").find((call) => String(gradientStops(call)[0]?.[1]).startsWith("rgba(205,228,240"))!;
    const [, onDisc, onGlow, close] = glow.path!;
    expect([onDisc!.op, onGlow!.op, close!.op]).toEqual(["arc", "arc", "closePath"]);
    expect(onDisc!.args.slice(0, 3)).toEqual([C, C, R]);
    const reach = 0.7 * 0.72 * R;
    expect(onGlow!.args[2]).toBeCloseTo(reach, 9);
    const at = ([x, y, radius, angle]: number[]) => [x! + radius! * Math.cos(angle!), y! + radius! * Math.sin(angle!)];
    // The two arcs meet at both ends: the lens is closed and lies on both circles.
    const [discStart, discEnd] = [at(onDisc!.args), at([...onDisc!.args.slice(0, 3), onDisc!.args[4]!])];
    const [glowStart, glowEnd] = [at(onGlow!.args), at([...onGlow!.args.slice(0, 3), onGlow!.args[4]!])];
    [discEnd!.map((v, i) => v - glowStart![i]!), glowEnd!.map((v, i) => v - discStart![i]!)].flat().forEach((gap) => expect(gap).toBeCloseTo(0, 6));
  });

  it.each([
    [1, 3],
    [2, 4],
  ])("redraws the sphere only when the camera turns by more than half a device pixel or the sun moves (%s device pixels a pixel)", (ratio, redraws) => {
    // A degree at the centre of a 197.2 px globe is 3.44 px; turns count the short way.
    const frames: Partial<GlobeScene>[] = [
      { view: { lon: 359.95, pitch: 0 } },
      { view: { lon: 0.05, pitch: 0 } },
      { view: { lon: 0.1, pitch: 0 } },
      { view: { lon: 0.1, pitch: 0 }, now: NOON_AT_GREENWICH + 60_000 },
      { view: { lon: 0.1, pitch: 0.1 }, now: NOON_AT_GREENWICH + 60_000 },
    ];
    const { surfaces, create } = recordingSurfaces();
    const renderer = new GlobeRenderer(new RecordingContext().asContext(), SIZE, create, ratio);
    for (const frame of frames) renderer.draw(scene(frame));
    const sphere = surfaces.find((surface) => surface.width > 2 * R * ratio && surface.ctx.ops("stroke").length > 0)!;
    expect(sphere.ctx.ops("clearRect")).toHaveLength(redraws);
  });

  it("keeps glows and cores in a layer redrawn with the sphere, the list or the selection, and rings in one redrawn when their time is up", () => {
    const vantors = [directoryEntry("a", { lat: 0, lon: 0 }), directoryEntry("b", { lat: 10, lon: 20, isOnline: false })];
    const relisted = [...vantors];
    // The rings a quarter and three quarters through their pulse: neither starts again for a while.
    const t = 2400 * 3 - pulsePhase("a") + 600;
    const frames: Partial<GlobeScene>[] = [
      { vantors, t },
      // Under half a pixel of turn and 16 ms on: nothing is redrawn.
      { vantors, view: { lon: 0.05, pitch: 0 }, t: t + 16 },
      { vantors, view: { lon: 0.3, pitch: 0 }, t: t + 32 },
      { vantors: relisted, view: { lon: 0.3, pitch: 0 }, t: t + 48 },
      { vantors: relisted, view: { lon: 0.3, pitch: 0 }, t: t + 64 },
      // The rings' layer stands for 75 ms here: 82 ms after it was drawn its time is up.
      { vantors: relisted, view: { lon: 0.3, pitch: 0 }, t: t + 130 },
      { vantors: relisted, view: { lon: 0.3, pitch: 0 }, t: t + 146, hoverVantor: "a" },
    ];
    const ctx = new RecordingContext();
    const { surfaces, create } = recordingSurfaces();
    const renderer = new GlobeRenderer(ctx.asContext(), SIZE, create);
    const rings: ReturnType<typeof ringOf>[][] = [];
    const onCanvas: number[] = [];
    for (const frame of frames) {
      ctx.clear();
      renderer.draw(scene(frame));
      rings.push(expandLayers(ctx.calls).filter(isRing).map(ringOf));
      onCanvas.push(ctx.calls.filter(isRing).length);
    }
    const sphere = sphereLayerOf(surfaces);
    const copies = (surface: Surface, image: unknown) => surface.ctx.calls.some((call) => call.op === "drawImage" && call.image === image);
    const pulses = surfaces.find((surface) => isLayer(surface) && copies(surface, sphere))!;
    const markers = surfaces.find((surface) => isLayer(surface) && surface !== sphere && copies(pulses, surface))!;
    expect(markers.ctx.ops("clearRect")).toHaveLength(4);
    expect(pulses.ctx.ops("clearRect")).toHaveLength(5);
    // The up server's two rings every frame, at the frame's time to within half a pixel, centred
    // where its core is in the layer (drawn at lon 0.3 since the third frame); hovered, it is
    // drawn whole on the canvas, at the frame's own time and view.
    expect(rings.map((drawn) => drawn.length)).toEqual([2, 2, 2, 2, 2, 2, 2]);
    expect(onCanvas).toEqual([0, 0, 0, 0, 0, 0, 2]);
    rings.forEach((drawn, index) => {
      const frame = scene(frames[index]);
      const at = projectToGlobe(0, 0, index === 1 ? frames[0]!.view ?? scene().view : frame.view, C, C, R);
      const s = 2.8 * (0.85 + 0.25 * at.z) * (frame.hoverVantor ? 1.25 : 1);
      drawn.forEach((ring, k) => {
        const q = (((frame.t + pulsePhase("a") + 1200 * k) % 2400) + 2400) % 2400 / 2400;
        expect(Math.abs(ring.radius - s * (1 + 3.4 * q))).toBeLessThanOrEqual(0.125 + (frame.hoverVantor ? 0 : 0.5));
        expect(Math.hypot(ring.x - at.x, ring.y - at.y)).toBeLessThanOrEqual(Math.SQRT1_2);
      });
    });
    expect(Math.abs(rings[1]![0]!.radius - rings[0]![0]!.radius)).toBe(0);
    // Hovered, the server leaves the layer: it keeps only the one that is down.
    expect(coresOf(heldBy(markers)).map((square) => square.fill)).toEqual(["rgba(34,76,57,0.85)"]);
  });

  it("draws the still rings of reduced motion with the glows and redraws no layer while the globe stands", () => {
    const vantors = [directoryEntry("a", { lat: 0, lon: 0 }), directoryEntry("b", { lat: 5, lon: 10 })];
    const { surfaces, overlay } = draw(...[0, 400, 800, 1600].map((t) => ({ vantors, t, reducedMotion: true })));
    const layers = surfaces.filter(isLayer);
    expect(layers.every((layer) => layer.ctx.ops("clearRect").length <= 1)).toBe(true);
    // Far to near, each server's ring under its glow, at q = 0 and half the opacity.
    const drawn = overlay.filter((call) => call.op === "drawImage");
    expect(drawn.map((call) => (isRing(call) ? `ring ${ringOf(call).alpha}` : "glow"))).toEqual([
      `ring ${hexAlpha(0.16)}`,
      "glow",
      `ring ${hexAlpha(0.16)}`,
      "glow",
    ]);
  });

  it("keeps every marker and ring of a turning globe within half a pixel of where the frame would draw it", () => {
    const next = seeded(5);
    const vantors = Array.from({ length: 120 }, (_, i) =>
      directoryEntry(`v${i}`, { lat: -60 + 120 * next(), lon: -180 + 360 * next(), online: Math.floor(90 * next()), isOnline: next() > 0.1 }),
    );
    // A second of spin at 60 frames a second, then half a second of a drag tilting the globe.
    const frames: GlobeScene[] = [];
    let view = { lon: 10, pitch: 12 };
    for (let i = 0; i < 90; i += 1) {
      view = i < 60 ? { lon: view.lon - 0.0209, pitch: view.pitch } : { lon: view.lon + 0.1, pitch: view.pitch + 0.25 };
      frames.push(scene({ vantors, view, t: 5000 + (1000 / 60) * i }));
    }
    const ctx = new RecordingContext();
    const renderer = new GlobeRenderer(ctx.asContext(), SIZE, recordingSurfaces().create);
    let ringsSeen = 0;
    for (const frame of frames) {
      ctx.clear();
      renderer.draw(frame);
      const drawn = expandLayers(ctx.calls);
      const cores = coresOf(drawn.filter((call) => call.op !== "drawImage" || !isRing(call))).slice(160);
      const rings = drawn.filter(isRing).map(ringOf);
      for (const entry of vantors) {
        const at = projectToGlobe(entry.lat!, entry.lon!, frame.view, C, C, R);
        // Half a pixel for the layer's view, half for landing on whole pixels.
        const near = (x: number, y: number) => Math.abs(x - at.x) <= 1 && Math.abs(y - at.y) <= 1;
        if (at.z < 0.07) continue;
        if (at.z < 0.09) {
          // Right at the limb a marker may be drawn or left out by the layer's own view.
          remove(cores, (square) => near(square.x, square.y));
          remove(rings, (ring) => near(ring.x, ring.y));
          continue;
        }
        const up = entry.isOnline !== false;
        const s = (up ? 2.8 + Math.min(6, 0.1 * entry.online) : 3.2) * (0.85 + 0.25 * at.z);
        const core = cores.findIndex((square) => near(square.x, square.y) && Math.abs(square.side - s) <= 0.1 && (square.fill === ACCENT) === up);
        expect(core, `${entry.id} at ${frame.t}`).toBeGreaterThanOrEqual(0);
        cores.splice(core, 1);
        if (!up) continue;
        for (const k of [0, 1]) {
          const q = (((frame.t + pulsePhase(entry.id) + 1200 * k) % 2400) + 2400) % 2400 / 2400;
          const opacity = (1 - q) * 0.32;
          const radius = s * (1 + 3.4 * q);
          // A faint ring may come and go a frame early or late.
          if (opacity <= 0.02) continue;
          // Sprites step by a quarter pixel up to 16 px of radius, by half a pixel beyond.
          const step = radius + 0.5 <= 16 ? 0.125 : 0.25;
          const ring = rings.findIndex(
            (drawnRing) => near(drawnRing.x, drawnRing.y) && Math.abs(drawnRing.radius - radius) <= step + 0.5 && Math.abs(drawnRing.alpha - opacity) <= 0.005 + 0.5 / 255,
          );
          expect(ring, `ring ${k} of ${entry.id} at ${frame.t}`).toBeGreaterThanOrEqual(0);
          rings.splice(ring, 1);
          ringsSeen += 1;
        }
      }
      // Nothing else is drawn but faint rings.
      expect(cores).toEqual([]);
      expect(rings.filter((ring) => ring.alpha > 0.03)).toEqual([]);
    }
    expect(ringsSeen).toBeGreaterThan(90 * 50);
  }, 30_000); // thousands of exact frames: slow on a small or busy machine, never wrong

  it.each([
    ["twinkle", false, 2000],
    ["stand still with reduced motion", true, 2000],
  ])("lets the stars %s", (_, reducedMotion, t) => {
    const { ctx } = draw({ t, reducedMotion });
    const alphas = ctx.ops("fillRect").slice(0, 160).map((call) => call.globalAlpha);
    const expected = starfield.map((star) =>
      reducedMotion ? star.base : Math.min(1, star.base + 0.18 * Math.sin(0.0014 * t + star.phase)),
    );
    expect(alphas).toEqual(expected);
    expect(ctx.ops("fillRect")[0]!.args).toEqual([starfield[0]!.x * 576, starfield[0]!.y * 576, starfield[0]!.size, starfield[0]!.size]);
  });

  // A server at the centre of the view has depth 1: its size factor is 0.85 + 0.25 = 1.1.
  it.each([
    ["up with 10 online", { online: 10 }, {}, (2.8 + 1) * 1.1, ACCENT],
    ["up with 60 online", { online: 60 }, {}, (2.8 + 6) * 1.1, ACCENT],
    ["up with 80 online (the bonus stops at 6 px)", { online: 80 }, {}, (2.8 + 6) * 1.1, ACCENT],
    ["hovered", { online: 10 }, { hoverVantor: "s" }, (2.8 + 1) * 1.25 * 1.1, ACCENT],
    ["highlighted", { online: 10 }, { highlightId: "s", hoverVantor: "s" }, (2.8 + 1) * 1.55 * 1.1, "#ffffff"],
    ["down", { online: 50, isOnline: false }, {}, 3.2 * 1.1, "rgba(34,76,57,0.85)"],
  ])("draws a server %s", (_, entry, frame, side, core) => {
    const { overlay } = draw({ vantors: [directoryEntry("s", { lat: 0, lon: 0, ...entry })], ...frame });
    const squares = coresOf(overlay);
    expect(squares).toHaveLength(1);
    expect(squares[0]!.fill).toBe(core);
    expect(Math.abs(squares[0]!.x - C)).toBeLessThanOrEqual(0.5);
    expect(Math.abs(squares[0]!.side - side)).toBeLessThanOrEqual(0.5 / 8.8);
  });

  it("outlines a down server in the accent and a highlighted core in white's accent frame", () => {
    const down = draw({ vantors: [directoryEntry("d", { lat: 0, lon: 0, isOnline: false })] }).overlay;
    const frame = down.find((call) => call.op === "strokeRect")!;
    expect([frame.strokeStyle, frame.lineWidth]).toEqual([accentAt(0.32), 1]);
    expect(centredSquare(frame).side).toBeCloseTo(3.2 * 1.1 + 1, 9);
    const lit = draw({ vantors: [directoryEntry("h", { lat: 0, lon: 0 })], highlightId: "h" }).overlay;
    const outline = lit.find((call) => call.op === "strokeRect")!;
    expect([outline.strokeStyle, outline.lineWidth]).toEqual([ACCENT, 1.4]);
    expect(centredSquare(outline).side).toBeCloseTo(2.8 * 1.55 * 1.1 + 1.4, 9);
  });

  it.each([
    ["two rings half a pulse apart", false, [[1, 0.32], [1 + 3.4 * 0.5, 0.16]]],
    ["one still ring at half strength with reduced motion", true, [[1, 0.16]]],
  ])("pulses %s", (_, reducedMotion, rings) => {
    // At t = 2400 − phase the first ring is just starting (q = 0).
    const t = 2400 * 3 - pulsePhase("p");
    const { overlay } = draw({ vantors: [directoryEntry("p", { lat: 0, lon: 0 })], t, reducedMotion });
    const s = 2.8 * 1.1;
    const drawn = overlay.filter(isRing).map(ringOf);
    expect(drawn.map((ring) => [ring.stroke.strokeStyle, ring.stroke.lineWidth])).toEqual(rings.map(() => [ACCENT, 1.1]));
    // Ring sprites are kept per quarter pixel of radius and land on whole pixels; a moving ring
    // comes from the pulse layer, within half a pixel and a step of opacity of this frame's.
    const layered = !reducedMotion;
    drawn.forEach((ring, index) => {
      const [radius, opacity] = rings[index]!;
      expect(Math.abs(ring.radius - radius! * s)).toBeLessThanOrEqual(0.125 + (layered ? 0.5 : 0));
      expect(Math.abs(ring.alpha - hexAlpha(opacity!))).toBeLessThanOrEqual(layered ? 0.005 + 1 / 255 : 1e-9);
      expect(Math.hypot(ring.x - C, ring.y - C)).toBeLessThanOrEqual(Math.SQRT1_2);
    });
    expect(overlay.filter((call) => call.op === "stroke")).toEqual([]);
  });

  // At the centre of the view a server's size is s = (2.8 + its player bonus) × 1.1, × 1.25
  // hovered, × 1.55 highlighted; those two are drawn whole every frame, at the frame's own time.
  it.each([
    ["stamped to a quarter pixel", 10, false, 14, 0.125],
    ["stamped to a half pixel", 30, false, 24, 0.25],
    ["scaled to its exact size beyond the stamped ones", 60, true, 50, 1e-9],
  ])("draws a ring %s", (_, online, highlighted, radius, tolerance) => {
    const s = (2.8 + Math.min(6, 0.1 * online)) * 1.1 * (highlighted ? 1.55 : 1.25);
    const q = (radius / s - 1) / 3.4;
    const t = 2400 * 3 - pulsePhase("r") + q * 2400;
    const { overlay } = draw({
      vantors: [directoryEntry("r", { lat: 0, lon: 0, online })],
      t,
      highlightId: highlighted ? "r" : null,
      hoverVantor: highlighted ? null : "r",
    });
    const first = ringOf(overlay.filter(isRing)[0]!);
    expect(Math.abs(first.radius - radius)).toBeLessThanOrEqual(tolerance);
    // The line stays 1.1 px wide however the sprite is scaled.
    const made = first.stroke.path!.find((p) => p.op === "arc")!.args[2]!;
    expect(first.stroke.lineWidth * (first.radius / made)).toBeCloseTo(1.1, 1);
  });

  it("leaves out unplaced servers and those near or past the limb, and draws the rest far to near", () => {
    const { overlay } = draw({
      vantors: [
        directoryEntry("near", { lat: 0, lon: 0 }),
        directoryEntry("unplaced", { lat: null, lon: 0 }),
        directoryEntry("limb-in", { lat: 0, lon: 85 }),
        directoryEntry("limb-out", { lat: 0, lon: 85.6 }),
        directoryEntry("mid", { lat: 0, lon: -60 }),
      ],
    });
    const cores = coresOf(overlay).map((core) => core.x);
    const at = (lon: number) => projectToGlobe(0, lon, { lon: 0, pitch: 0 }, C, C, R).x;
    expect(cores).toHaveLength(3);
    cores.forEach((x, index) => expect(Math.abs(x - at([85, -60, 0][index]!))).toBeLessThanOrEqual(0.5));
  });

  it("redraws the night side only when the rounded camera or sun moves", () => {
    const { surfaces } = draw(
      { view: { lon: 0, pitch: 0 } },
      { view: { lon: 0.1, pitch: 0.12 }, now: NOON_AT_GREENWICH + 30_000 },
      { view: { lon: 0.2, pitch: 0 } },
      { view: { lon: 0.2, pitch: 0 }, now: NOON_AT_GREENWICH + 60_000 },
    );
    const night = surfaces.find((surface) => surface.width === Math.ceil(R))!;
    // The third frame turns by a rounded quarter degree; the fourth moves the sun by 0.25°.
    expect(night.ctx.ops("putImageData")).toHaveLength(3);
  });

  it("paints the night texture as the unprojected daylight says", () => {
    const radius = 40;
    const view = { lon: 37.5, pitch: 22.25 };
    const sun = subsolarPoint(new Date("2026-06-01T17:20:00Z"));
    const key = nightKey(radius, view, sun);
    const data = new Uint8ClampedArray(key.size * key.size * 4);
    paintNightSide(data, radius, key);
    const rounded = { lat: key.sunLat * 0.1, lon: key.sunLon * 0.1 };
    let dark = 0;
    for (let j = 0; j < key.size; j += 1) {
      for (let i = 0; i < key.size; i += 1) {
        const place = unprojectFromGlobe(-radius + 2 * i, -radius + 2 * j, view, 0, 0, radius);
        const d = place ? (1 - daylight(place.lat, place.lon, rounded)) ** 1.28 : 0;
        const alpha = place && d >= 0.02 ? Math.round(d * (82 + 38 * place.z)) : 0;
        const texel = data.slice((j * key.size + i) * 4, (j * key.size + i) * 4 + 4);
        expect([...texel]).toEqual(alpha === 0 ? [0, 0, 0, 0] : [0, 5, 14, expect.closeTo(alpha, 0)]);
        if (alpha > 0) dark += 1;
      }
    }
    expect(dark).toBeGreaterThan(100);
  });
});

describe("highlight arc", () => {
  const nodes: DirectoryNode[] = [
    { code: "AMS", locality: "Amsterdam", lat: 52.4, lon: 4.9 },
    { code: "SIN", locality: "Singapore", lat: 1.35, lon: 103.8 },
  ];

  it.each([
    ["the node that last heard from it", "SIN", "SIN"],
    ["the nearest node when the named one is not listed", "XYZ", "AMS"],
    ["the nearest node when none is named", null, "AMS"],
  ])("runs to %s", (_, lastIngestNode, code) => {
    expect(ingestNodeOf(directoryEntry("x", { lat: 48.8, lon: 2.3, lastIngestNode }), nodes)?.code).toBe(code);
  });

  it("follows the great circle in 49 places, and stays put between one place and itself", () => {
    const path = arcPoints(0, 0, 0, 90);
    expect(path).toHaveLength(49);
    expect(path[24]![0]).toBeCloseTo(0, 9);
    expect(path[24]![1]).toBeCloseTo(45, 9);
    expect(path[48]![1]).toBeCloseTo(90, 9);
    expect(new Set(arcPoints(10, 20, 10, 20).map(([lat, lon]) => `${lat.toFixed(6)},${lon.toFixed(6)}`)).size).toBe(1);
  });

  it.each([
    ["solid with two comets", false, [], true],
    ["dashed without comets under reduced motion", true, [3, 3], false],
  ])("is drawn %s", (_, reducedMotion, dash, comets) => {
    const near: DirectoryNode = { code: "N", locality: "Near", lat: 0, lon: 20 };
    const { overlay } = draw({
      vantors: [directoryEntry("h", { lat: 0, lon: -20, lastIngestNode: "N" })],
      nodes: [near],
      highlightId: "h",
      reducedMotion,
      t: 900,
    });
    const arc = overlay.find((call) => call.op === "stroke" && call.strokeStyle === accentAt(0.45))!;
    expect([arc.lineWidth, arc.lineDash]).toEqual([1.1, dash]);
    expect(arc.path!.filter((call) => call.op === "lineTo")).toHaveLength(48);
    const heads = overlay.filter((call) => call.op === "fillRect" && String(call.fillStyle).startsWith("rgba(255,255,255,0.95"));
    expect(heads.length).toBe(comets ? 2 : 0);
  });
});

describe("nodes", () => {
  const node: DirectoryNode = { code: "AMS", locality: "Amsterdam", lat: 0, lon: 0 };

  it("floats a node with its tether and label above the surface", () => {
    const { overlay } = draw({ nodes: [node], reducedMotion: true });
    const lifted = projectToGlobe(0, 0, { lon: 0, pitch: 0 }, C, C, 1.35 * R);
    const tether = overlay.find((call) => call.op === "stroke" && call.lineDash.join() === "2,4")!;
    expect(tether.path!.map((call) => call.args.slice(0, 2))).toEqual([[], [C, C], [lifted.x, lifted.y]]);
    expect(tether.strokeStyle).toBe(accentAt(0.16 + 0.1 * lifted.z));
    // The label is set once in a sprite and copied at whole pixels.
    const copied = overlay.filter((call) => call.op === "drawImage" && spriteOf(call).ops("fillText").length > 0);
    expect(copied).toHaveLength(1);
    const labels = spriteOf(copied[0]!).ops("fillText");
    expect(labels.map((call) => [call.text, call.fillStyle, call.font])).toEqual([
      ["MERIDIA · AMSTERDAM", "rgba(16,15,12,0.75)", "10px ui-monospace, SFMono-Regular, Menlo, monospace"],
      ["MERIDIA · AMSTERDAM", accentAt(0.9), "10px ui-monospace, SFMono-Regular, Menlo, monospace"],
    ]);
    const [left, top] = copied[0]!.args;
    expect([left! % 1, top! % 1]).toEqual([0, 0]);
    const onCanvas = labels.map((call) => [left! + call.args[0]!, top! + call.args[1]!]);
    // E = max(6, 0.018 r) × (0.85 + 0.35) at depth 1; the tip is 0.5 E + 0.55 E + 0.3 E above the centre.
    const e = 6 * 1.2;
    expect(Math.abs(onCanvas[1]![0]! - lifted.x)).toBeLessThanOrEqual(0.5);
    expect(Math.abs(onCanvas[1]![1]! - (lifted.y - 1.35 * e - 8))).toBeLessThanOrEqual(0.5);
    expect([onCanvas[0]![0]! - onCanvas[1]![0]!, onCanvas[0]![1]! - onCanvas[1]![1]!]).toEqual([1, 1]);
    // The glow at j = 0.5: its gradient at full strength, drawn at opacity j over radius 3.5 E (0.7 + 0.5 j).
    const glow = overlay.find((call) => call.op === "drawImage" && spriteOf(call).ops("fill").length === 1)!;
    expect(gradientStops(spriteOf(glow).ops("fill")[0]!)).toEqual([[0, accentAt(0.45)], [0.5, accentAt(0.18)], [1, accentAt(0)]]);
    expect(glow.globalAlpha).toBe(0.5);
    expect(centredSquare(glow)).toEqual({ x: expect.closeTo(lifted.x, 9), y: expect.closeTo(lifted.y, 9), side: expect.closeTo(7 * e * 0.95, 9) });
    // The satellite is a sprite per quarter pixel of E, copied with its body on the node.
    const satellite = overlay.find((call) => call.op === "drawImage" && spriteOf(call).ops("strokeRect").length === 1)!;
    const body = spriteOf(satellite).ops("strokeRect")[0]!;
    expect(Math.abs(body.args[2]! - e)).toBeLessThanOrEqual(0.125);
    expect(Math.abs(satellite.args[0]! + centredSquare(body).x - lifted.x)).toBeLessThanOrEqual(0.5);
    expect(Math.abs(satellite.args[1]! + centredSquare(body).y - lifted.y)).toBeLessThanOrEqual(0.5);
    // No blinking light with reduced motion.
    const lights = (calls: DrawCall[]) => calls.filter((call) => call.op === "fill" && call.path!.some((p) => p.op === "arc"));
    expect(lights(overlay)).toHaveLength(0);
    expect(lights(spriteOf(satellite).calls)).toHaveLength(0);
    const blinking = draw({ nodes: [node], t: 0 }).overlay.find((call) => call.op === "drawImage" && spriteOf(call).ops("strokeRect").length === 1)!;
    // The pulse at t = 0, to the sprite's step of 1/32.
    const j = Math.round((0.5 + 0.5 * Math.sin(1.5 * djb2("AMS"))) * 32) / 32;
    expect(lights(spriteOf(blinking).calls).map((call) => call.fillStyle)).toEqual([`rgba(255,255,255,${0.95 * (0.4 + 0.6 * j)})`]);
  });

  it("draws close nodes' labels apart and inside the panel's part of the canvas, and notes where", () => {
    const ctx = new RecordingContext();
    const { create } = recordingSurfaces();
    const renderer = new GlobeRenderer(ctx.asContext(), SIZE, create);
    // A panel that shows the canvas from x = 120 to 440 and y = 60 to 500.
    const area = { left: 120, top: 60, right: 440, bottom: 500 };
    renderer.setLabelArea(area);
    const nodes: DirectoryNode[] = [
      { code: "yyz", locality: "Toronto", lat: 43.68, lon: -79.63 },
      { code: "fra", locality: "Frankfurt", lat: 50.11, lon: 8.68 },
      { code: "edge", locality: "Farthest East", lat: 0, lon: -20 },
    ];
    renderer.draw(scene({ view: { lon: -90, pitch: 12 }, nodes }));
    const drawn = renderer.drawnLabels;
    expect(drawn.map((label) => label.text).sort()).toEqual(["MERIDIA · FARTHEST EAST", "MERIDIA · FRANKFURT", "MERIDIA · TORONTO"]);
    for (const box of drawn) {
      expect(box.x).toBeGreaterThanOrEqual(area.left);
      expect(box.x + box.width).toBeLessThanOrEqual(area.right);
      expect(box.y).toBeGreaterThanOrEqual(area.top);
      expect(box.y + box.height).toBeLessThanOrEqual(area.bottom);
    }
    drawn.forEach((a, i) =>
      drawn.slice(i + 1).forEach((b) => {
        expect(a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y).toBe(true);
      }),
    );
    // Each label's sprite went where the note says.
    const copies = ctx.calls.filter((call) => call.op === "drawImage" && spriteOf(call).ops("fillText").length > 0);
    expect(copies.map((call) => [spriteOf(call).ops("fillText")[0]!.text, call.args[0], call.args[1]]).sort()).toEqual(
      drawn.map((box) => [box.text, box.x, box.y]).sort(),
    );
  });

  it("does not draw a node behind the globe", () => {
    const { overlay } = draw({ nodes: [{ ...node, lon: 180 }] });
    expect(overlay).toEqual([]);
  });
});
