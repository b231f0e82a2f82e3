// The Meridia directory on a slowly turning globe: servers with pulsing rings, ingest nodes
// floating above the surface, day and night for the current time. Players drag it, hover markers
// for a card and, where the screen allows, click a marker to select its server.

import {
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type PointerEvent,
  type Ref,
  type RefObject,
} from "react";
import { cn } from "../../kit/cn";
import type { DirectoryEntry, DirectoryNode } from "../directory";
import { advanceCamera, createGlobeCamera, dragTo, easeCameraTo, endDrag, startDrag } from "./camera";
import { canvasSide, GlobeRenderer, type SurfaceFactory } from "./drawGlobe";
import { NodeHoverCard, VantorHoverCard } from "./GlobeHoverCard";
import { coastingInterval, GlobeLoop } from "./globeLoop";
import { CLICK_HIT_PX, hitVantor, hoverTarget, PressTracker, type HitGeometry, type HoverTarget } from "./hitTest";
import type { LabelArea, LabelBox } from "./labelPlacement";

export interface ServerGlobeHandle {
  /**
   * Turns the camera so that (lat, lon) is at the centre of the view, the short way round, over
   * `duration` ms (1,300 when missing or not positive); with reduced motion it jumps there.
   */
  cameraEaseTo(lat: number, lon: number, duration?: number): void;
}

export interface ServerGlobeProps {
  vantors?: readonly DirectoryEntry[];
  nodes?: readonly DirectoryNode[];
  /** A directory entry id. */
  highlightId?: string | null;
  /** Height in CSS pixels; the globe shrinks to its container's width when that is smaller. */
  height: number;
  spin?: boolean;
  /** Makes markers clickable; called with the clicked server's directory entry id. */
  onSelectVantor?: (id: string) => void;
  ref?: Ref<ServerGlobeHandle>;
  className?: string;
}

const NO_VANTORS: readonly DirectoryEntry[] = [];
const NO_NODES: readonly DirectoryNode[] = [];
const REDUCED_MOTION = "(prefers-reduced-motion: reduce)";

const canvasSurface: SurfaceFactory = (width, height) => {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return { image: canvas, ctx: canvas.getContext("2d")! };
};

/** The canvas, with the node labels its last frame drew (its CSS pixels), for whoever checks them. */
export type GlobeCanvas = HTMLCanvasElement & { drawnLabels?: readonly (LabelBox & { text: string })[] };

/** The nearest box around `element` that cuts what overflows it: the panel the globe sits in. */
function clippingBox(element: HTMLElement): HTMLElement | null {
  for (let at = element.parentElement; at !== null && at !== document.body; at = at.parentElement) {
    const style = getComputedStyle(at);
    if (style.overflowX !== "visible" || style.overflowY !== "visible") return at;
  }
  return null;
}

/** The part of the canvas that its panel shows (inside the panel's borders), in the canvas's CSS pixels. */
function shownArea(canvas: HTMLCanvasElement, panel: HTMLElement | null): LabelArea | null {
  if (panel === null) return null;
  const at = canvas.getBoundingClientRect();
  const box = panel.getBoundingClientRect();
  const left = box.left + panel.clientLeft - at.left;
  const top = box.top + panel.clientTop - at.top;
  return { left, top, right: left + panel.clientWidth, bottom: top + panel.clientHeight };
}

function sameHover(a: HoverTarget, b: HoverTarget): boolean {
  if (a === null || b === null) return a === b;
  if (a.kind === "node" && b.kind === "node") return a.code === b.code;
  if (a.kind === "vantor" && b.kind === "vantor") return a.id === b.id;
  return false;
}

/** Follows "(prefers-reduced-motion: reduce)" live, without re-rendering: the loop reads it. */
function useReducedMotionRef() {
  const reduced = useRef(false);
  useEffect(() => {
    const query = window.matchMedia?.(REDUCED_MOTION);
    if (!query) return;
    reduced.current = query.matches;
    const follow = (event: MediaQueryListEvent) => {
      reduced.current = event.matches;
    };
    query.addEventListener("change", follow);
    return () => query.removeEventListener("change", follow);
  }, []);
  return reduced;
}

/** The box's height S: the smaller of `height` and the container's width, followed live. */
function useGlobeSize(box: RefObject<HTMLDivElement | null>, height: number): number {
  const [width, setWidth] = useState<number | null>(null);
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    setWidth(element.getBoundingClientRect().width);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      if (entry) setWidth(entry.contentRect.width);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [box]);
  return Math.max(0, Math.floor(Math.min(height, width ?? height)));
}

export function ServerGlobe({
  vantors = NO_VANTORS,
  nodes = NO_NODES,
  highlightId = null,
  height,
  spin = true,
  onSelectVantor,
  ref,
  className,
}: ServerGlobeProps) {
  const boxRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const camera = useRef(createGlobeCamera()).current;
  const press = useRef(new PressTracker()).current;
  const reducedMotion = useReducedMotionRef();
  const size = useGlobeSize(boxRef, height);
  const side = canvasSide(size);
  const [ratio] = useState(() => (typeof window === "undefined" ? 1 : window.devicePixelRatio || 1));
  const [hover, setHover] = useState<HoverTarget>(null);

  // Every frame and every pointer event reads the newest inputs.
  const inputs = useRef({ vantors, nodes, highlightId, spin, onSelectVantor });
  inputs.current = { vantors, nodes, highlightId, spin, onSelectVantor };

  useImperativeHandle(
    ref,
    () => ({
      cameraEaseTo(lat, lon, duration) {
        easeCameraTo(camera, lat, lon, duration, performance.now(), reducedMotion.current);
      },
    }),
    [camera, reducedMotion],
  );

  useEffect(() => {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx || size <= 0) return;
    const renderer = new GlobeRenderer(ctx, size, canvasSurface, ratio);
    (canvas as GlobeCanvas).drawnLabels = renderer.drawnLabels;
    // The labels stay inside the panel: followed as the panel or the window changes size.
    const panel = clippingBox(canvas);
    const followPanel = () => renderer.setLabelArea(shownArea(canvas, panel));
    followPanel();
    let panelObserver: ResizeObserver | null = null;
    if (typeof ResizeObserver !== "undefined") {
      panelObserver = new ResizeObserver(followPanel);
      if (panel) panelObserver.observe(panel);
      if (boxRef.current) panelObserver.observe(boxRef.current);
    }
    window.addEventListener("resize", followPanel);
    let drawnAt = 0;
    let frameAt = 0;
    const loop = new GlobeLoop(camera, (t) => {
      const current = inputs.current;
      const restarted = camera.lastFrame === 0;
      const interval = t - frameAt;
      frameAt = t;
      advanceCamera(camera, t, { spin: current.spin, reducedMotion: reducedMotion.current });
      // A coasting globe skips a frame when the next one still comes soon enough.
      const longest = coastingInterval(camera, renderer.radius, ratio, current.highlightId !== null || camera.hoverVantor !== null);
      if (!restarted && t - drawnAt + interval <= longest) return;
      drawnAt = t;
      renderer.draw({
        t,
        now: Date.now(),
        view: camera,
        vantors: current.vantors,
        nodes: current.nodes,
        highlightId: current.highlightId,
        hoverVantor: camera.hoverVantor,
        reducedMotion: reducedMotion.current,
      });
    });

    const box = boxRef.current;
    let observer: IntersectionObserver | null = null;
    if (box && typeof IntersectionObserver !== "undefined") {
      observer = new IntersectionObserver(
        (entries) => {
          const entry = entries[entries.length - 1];
          if (entry) loop.setOnScreen(entry.isIntersecting);
        },
        { threshold: 0 },
      );
      observer.observe(box);
    }
    const followPage = () => loop.setPageShown(document.visibilityState !== "hidden");
    document.addEventListener("visibilitychange", followPage);
    followPage();
    loop.start();
    return () => {
      loop.stop();
      observer?.disconnect();
      panelObserver?.disconnect();
      window.removeEventListener("resize", followPanel);
      document.removeEventListener("visibilitychange", followPage);
    };
  }, [camera, size, ratio, reducedMotion]);

  const geometry = (): HitGeometry => ({ view: camera, cx: side / 2, cy: side / 2, size });
  const pointAt = (event: PointerEvent<HTMLCanvasElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    return { x: event.clientX - rect.left, y: event.clientY - rect.top };
  };
  const showCursor = (canvas: HTMLCanvasElement) => {
    const selectable = camera.hoverVantor !== null && inputs.current.onSelectVantor !== undefined;
    canvas.style.cursor = camera.dragging ? "grabbing" : selectable ? "pointer" : "grab";
  };
  const showHover = (target: HoverTarget) => {
    camera.hoverVantor = target?.kind === "vantor" ? target.id : null;
    camera.hoverNode = target?.kind === "node" ? target.code : null;
    setHover((shown) => (sameHover(shown, target) ? shown : target));
  };

  const onPointerDown = (event: PointerEvent<HTMLCanvasElement>) => {
    const { x, y } = pointAt(event);
    startDrag(camera, x, y);
    press.down(x, y);
    event.currentTarget.setPointerCapture?.(event.pointerId);
    showCursor(event.currentTarget);
  };

  const onPointerMove = (event: PointerEvent<HTMLCanvasElement>) => {
    const { x, y } = pointAt(event);
    if (camera.dragging) {
      press.move(x, y);
      dragTo(camera, x, y);
      return;
    }
    const target = hoverTarget(inputs.current.vantors, inputs.current.nodes, x, y, geometry());
    const current: HoverTarget =
      camera.hoverNode !== null
        ? { kind: "node", code: camera.hoverNode }
        : camera.hoverVantor !== null
          ? { kind: "vantor", id: camera.hoverVantor }
          : null;
    if (sameHover(current, target)) return;
    showHover(target);
    showCursor(event.currentTarget);
  };

  const finishPress = (event: PointerEvent<HTMLCanvasElement>, released: boolean) => {
    if (!camera.dragging) return;
    const { x, y } = pointAt(event);
    press.move(x, y);
    endDrag(camera);
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId);
    showCursor(event.currentTarget);
    const select = inputs.current.onSelectVantor;
    // A cancelled press (the browser took the pointer over) is never a click.
    if (!released || !select || !press.isClick()) return;
    const entry = hitVantor(inputs.current.vantors, x, y, geometry(), CLICK_HIT_PX);
    if (entry) select(entry.id);
  };

  const onPointerLeave = (event: PointerEvent<HTMLCanvasElement>) => {
    showHover(null);
    showCursor(event.currentTarget);
  };

  const hoveredVantor = hover?.kind === "vantor" ? vantors.find((entry) => entry.id === hover.id) : undefined;
  const hoveredNode = hover?.kind === "node" ? nodes.find((node) => node.code === hover.code) : undefined;

  return (
    <div ref={boxRef} className={cn("globe", className)} style={{ height: size }}>
      {size > 0 ? (
        <canvas
          ref={canvasRef}
          className="globe-canvas"
          width={Math.round(side * ratio)}
          height={Math.round(side * ratio)}
          style={{ width: side, height: side, top: (size - side) / 2, marginLeft: -side / 2 }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={(event) => finishPress(event, true)}
          onPointerCancel={(event) => finishPress(event, false)}
          onPointerLeave={onPointerLeave}
        />
      ) : null}
      {hoveredVantor ? <VantorHoverCard entry={hoveredVantor} /> : null}
      {hoveredNode ? <NodeHoverCard node={hoveredNode} /> : null}
    </div>
  );
}
