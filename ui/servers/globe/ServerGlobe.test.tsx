// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { createRef } from "react";
import type { DirectoryNode } from "../directory";
import { directoryEntry } from "../testing/directoryEntries";
import { createGlobeCamera } from "./camera";
import { hoverLocation } from "./GlobeHoverCard";
import { projectToGlobe } from "./projection";
import { coastingInterval, GlobeLoop, type FrameClock } from "./globeLoop";
import { ServerGlobe, type ServerGlobeHandle } from "./ServerGlobe";
import { starfield } from "./starfield";
import { RecordingContext } from "./testing/recordingContext";

/** Frame callbacks the test runs by hand. */
function manualFrames(start = 1000) {
  let next = 1;
  let now = start;
  const pending = new Map<number, (t: number) => void>();
  const clock: FrameClock = {
    request(callback) {
      pending.set(next, callback);
      return next++;
    },
    cancel(handle) {
      pending.delete(handle);
    },
  };
  const run = (count = 1, step = 16) => {
    for (let i = 0; i < count; i += 1) {
      now += step;
      const callbacks = [...pending.values()];
      pending.clear();
      for (const callback of callbacks) callback(now);
    }
  };
  return { clock, pending, run };
}

describe("GlobeLoop", () => {
  it("asks for one frame at a time, stops at the first frame off screen, and restarts with a fresh step", () => {
    const { clock, pending, run } = manualFrames();
    const camera = createGlobeCamera();
    const drawn: number[] = [];
    const loop = new GlobeLoop(camera, (t) => {
      drawn.push(t);
      camera.lastFrame = t;
    }, clock);
    loop.start();
    loop.start();
    expect(pending.size).toBe(1);
    run(2);
    expect(drawn).toEqual([1016, 1032]);
    loop.setOnScreen(false);
    expect(pending.size).toBe(1);
    run();
    expect([drawn.length, pending.size, camera.visible]).toEqual([2, 0, false]);
    loop.setOnScreen(true);
    expect([pending.size, camera.lastFrame]).toEqual([1, 0]);
    loop.setPageShown(false);
    expect(pending.size).toBe(0);
    loop.setPageShown(true);
    run();
    expect(drawn).toEqual([1016, 1032, 1064]);
    loop.stop();
    expect(pending.size).toBe(0);
    loop.setOnScreen(true);
    expect(pending.size).toBe(0);
  });
});

describe("coastingInterval", () => {
  // r = 256: the spin's 0.02 degrees per 16 ms moves the nodes (at 1.35 r) by 0.0075 px a ms,
  // slower than the widest ring grows (0.0137 px a ms): half a pixel of that is 36.5 ms.
  it.each([
    ["spinning", {}, 1, false, 36.5],
    ["spinning on a display of two device pixels a pixel", {}, 2, false, 18.2],
    ["standing still with nothing that grows faster than a ring", { vLon: 0 }, 1, false, 36.5],
    ["coasting fast after a flick", { vLon: 3 }, 1, false, 0.44],
    ["dragged", { dragging: true }, 1, false, 0],
    ["easing", { easeStart: 1000 }, 1, false, 0],
    ["showing a highlighted or hovered server", {}, 1, true, 0],
  ])("leaves out frames %s for up to the time nothing moves half a device pixel", (_, camera, ratio, selection, ms) => {
    expect(coastingInterval({ ...createGlobeCamera(), ...camera }, 256, ratio, selection)).toBeCloseTo(ms, 1);
  });
});

describe("hoverLocation", () => {
  it.each([
    ["the community's parts", { communityLocation: { region: "eu", locality: "Porto", subdivisionCode: "13", countryCode: "PT" } }, "Porto, 13, PT"],
    ["the community's region when it has no parts", { communityLocation: { region: "oce", locality: "" } }, "OCE"],
    ["the server's own place without a community", { serverLocation: { region: "na", locality: "Denver", countryCode: "US" } }, "Denver, US"],
    ["the server's region as a last resort", { serverLocation: { region: "asia" } }, "ASIA"],
  ])("names %s", (_, overrides, text) => {
    expect(hoverLocation(directoryEntry("x", overrides))).toBe(text);
  });
});

describe("ServerGlobe", () => {
  let frames: ReturnType<typeof manualFrames>;
  let contexts: Map<HTMLCanvasElement, RecordingContext>;
  let intersections: ((entries: { isIntersecting: boolean }[]) => void)[];
  let containerWidth: number;
  let reducedMotion: { matches: boolean; listeners: Set<(event: { matches: boolean }) => void> };

  beforeEach(() => {
    // On the clock cameraEaseTo reads, as display frames are.
    frames = manualFrames(performance.now());
    contexts = new Map();
    intersections = [];
    containerWidth = 800;
    reducedMotion = { matches: false, listeners: new Set() };
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.clock.request(callback));
    vi.spyOn(window, "cancelAnimationFrame").mockImplementation((handle) => frames.clock.cancel(handle));
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
      if (!contexts.has(this)) contexts.set(this, new RecordingContext());
      return contexts.get(this)!.asContext();
    } as unknown as HTMLCanvasElement["getContext"]);
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(callback: (entries: { isIntersecting: boolean }[]) => void) {
          intersections.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(private readonly callback: (entries: { contentRect: { width: number } }[]) => void) {}
        observe() {
          this.callback([{ contentRect: { width: containerWidth } }]);
        }
        disconnect() {}
      },
    );
    vi.stubGlobal("matchMedia", (query: string) => ({
      get matches() {
        return query === "(prefers-reduced-motion: reduce)" && reducedMotion.matches;
      },
      addEventListener: (_: string, listener: (event: { matches: boolean }) => void) => reducedMotion.listeners.add(listener),
      removeEventListener: (_: string, listener: (event: { matches: boolean }) => void) => reducedMotion.listeners.delete(listener),
    }));
    vi.stubGlobal(
      "PointerEvent",
      class extends MouseEvent {
        pointerId: number;
        constructor(type: string, init: MouseEventInit & { pointerId?: number } = {}) {
          super(type, init);
          this.pointerId = init.pointerId ?? 1;
        }
      },
    );
  });

  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  function mount(props: Partial<Parameters<typeof ServerGlobe>[0]> = {}) {
    const ref = createRef<ServerGlobeHandle>();
    const view = render(<ServerGlobe height={520} ref={ref} {...props} />);
    const canvas = view.container.querySelector("canvas")!;
    const main = () => contexts.get(canvas)!;
    return { ...view, ref, canvas, main };
  }

  // Width 800 and height 520: S = 520, the canvas is 748 square, its centre (374, 374).
  const CENTRE = 374;
  // The camera starts looking at latitude 12, longitude −90.
  const centre = directoryEntry("centre", {
    name: "Centre Craft",
    lat: 12,
    lon: -90,
    online: 3,
    cap: 20,
    communityLocation: { region: "eu", locality: "Lisbon", countryCode: "PT" },
  });
  const away = directoryEntry("away", { lat: 40, lon: 100 });

  const press = (canvas: HTMLCanvasElement, x: number, y: number, moves: [number, number][] = []) => {
    fireEvent.pointerDown(canvas, { clientX: x, clientY: y, pointerId: 1 });
    for (const [mx, my] of moves) fireEvent.pointerMove(canvas, { clientX: mx, clientY: my, pointerId: 1 });
    const [ux, uy] = moves.at(-1) ?? [x, y];
    fireEvent.pointerUp(canvas, { clientX: ux, clientY: uy, pointerId: 1 });
  };

  it("sizes the canvas round the box, draws once per frame and stops off screen", () => {
    const { container, canvas, main, unmount } = mount();
    expect((container.firstChild as HTMLElement).style.height).toBe("520px");
    expect([canvas.style.width, canvas.style.top, canvas.width]).toEqual(["748px", "-114px", 748]);
    // Frames 40 ms apart: too far apart for a coasting globe to leave one out.
    act(() => frames.run(3, 40));
    expect(main().ops("clearRect")).toHaveLength(3);
    act(() => intersections[0]!([{ isIntersecting: false }]));
    act(() => frames.run(3));
    expect([main().ops("clearRect").length, frames.pending.size]).toEqual([3, 0]);
    act(() => intersections[0]!([{ isIntersecting: true }]));
    act(() => frames.run());
    expect(main().ops("clearRect")).toHaveLength(4);
    unmount();
    expect(frames.pending.size).toBe(0);
  });

  it("shrinks to a container narrower than its height", () => {
    containerWidth = 300;
    const { container, canvas } = mount();
    expect([(container.firstChild as HTMLElement).style.height, canvas.style.width]).toEqual(["300px", "432px"]);
  });

  it("follows the reduced-motion setting as it changes", () => {
    const { main } = mount();
    const firstStarAlpha = () => main().ops("fillRect")[0]!.globalAlpha;
    act(() => frames.run());
    expect(firstStarAlpha()).not.toBe(starfield[0]!.base);
    reducedMotion.matches = true;
    act(() => reducedMotion.listeners.forEach((listener) => listener({ matches: true })));
    main().clear();
    act(() => frames.run(2));
    expect(firstStarAlpha()).toBe(starfield[0]!.base);
  });

  it("draws every other frame of a 60 Hz display while it only coasts, and every frame while dragged or showing a selection", () => {
    const { canvas, main } = mount({ vantors: [centre] });
    const drawnIn = (count: number) => {
      main().clear();
      act(() => frames.run(count, 1000 / 60));
      return main().ops("clearRect").length;
    };
    expect(drawnIn(6)).toBe(3);
    fireEvent.pointerMove(canvas, { clientX: CENTRE, clientY: CENTRE });
    expect(drawnIn(4)).toBe(4);
    fireEvent.pointerLeave(canvas);
    expect(drawnIn(4)).toBe(2);
    fireEvent.pointerDown(canvas, { clientX: CENTRE + 100, clientY: CENTRE, pointerId: 1 });
    expect(drawnIn(4)).toBe(4);
  });

  it.each([
    ["a click on the marker", CENTRE, CENTRE, [], ["centre"]],
    ["a click 13 px off the marker", CENTRE, CENTRE + 13, [], ["centre"]],
    ["a press that wanders 5 px", CENTRE, CENTRE, [[CENTRE + 3, CENTRE + 4], [CENTRE, CENTRE]], ["centre"]],
    ["a 6 px drag", CENTRE, CENTRE, [[CENTRE + 6, CENTRE]], []],
    ["a click on empty ocean", CENTRE + 100, CENTRE, [], []],
  ])("selects on %s", (_, x, y, moves, selected) => {
    const onSelectVantor = vi.fn();
    const { canvas } = mount({ vantors: [centre, away], onSelectVantor });
    press(canvas, x, y, moves as [number, number][]);
    expect(onSelectVantor.mock.calls.map(([id]) => id)).toEqual(selected);
  });

  it("brings a place to the centre through cameraEaseTo, at once with reduced motion", () => {
    reducedMotion.matches = true;
    const onSelectVantor = vi.fn();
    const { canvas, ref } = mount({ vantors: [centre, away], onSelectVantor, spin: false });
    act(() => ref.current!.cameraEaseTo(away.lat!, away.lon!));
    press(canvas, CENTRE, CENTRE);
    expect(onSelectVantor).toHaveBeenCalledWith("away");
  });

  it("eases the camera over 1,300 ms", () => {
    const onSelectVantor = vi.fn();
    const { canvas, ref, queryByRole } = mount({ vantors: [centre, away], onSelectVantor, spin: false });
    act(() => ref.current!.cameraEaseTo(away.lat!, away.lon!));
    // Halfway round nothing is under the middle (a press would stop the move, so only hover).
    act(() => frames.run(1, 650));
    fireEvent.pointerMove(canvas, { clientX: CENTRE, clientY: CENTRE });
    expect(queryByRole("status")).toBeNull();
    act(() => frames.run(1, 700));
    press(canvas, CENTRE, CENTRE);
    expect(onSelectVantor.mock.calls).toEqual([["away"]]);
  });

  it("shows a card for the hovered server or node, with the cursors that go with it", () => {
    const node: DirectoryNode = { code: "ams", locality: "Amsterdam", lat: 12, lon: -60 };
    const { canvas, getByRole, queryByRole } = mount({ vantors: [centre], nodes: [node], onSelectVantor: () => {} });
    expect(canvas.style.cursor).toBe("");
    fireEvent.pointerMove(canvas, { clientX: CENTRE, clientY: CENTRE });
    expect(getByRole("status").textContent).toBe("Centre Craft3/20 · Lisbon, PT");
    expect(canvas.style.cursor).toBe("pointer");
    fireEvent.pointerDown(canvas, { clientX: CENTRE, clientY: CENTRE, pointerId: 1 });
    expect(canvas.style.cursor).toBe("grabbing");
    fireEvent.pointerUp(canvas, { clientX: CENTRE, clientY: CENTRE, pointerId: 1 });

    // The node floats at 1.35 × the hit radius (0.485 S).
    const lifted = projectToGlobe(node.lat, node.lon, { lon: -90, pitch: 12 }, CENTRE, CENTRE, 1.35 * 0.485 * 520);
    fireEvent.pointerMove(canvas, { clientX: lifted.x + 15, clientY: lifted.y });
    expect(getByRole("status").textContent).toBe("Meridia NodeAmsterdamams");
    expect(canvas.style.cursor).toBe("grab");
    fireEvent.pointerLeave(canvas);
    expect(queryByRole("status")).toBeNull();
  });
});
