import type { PointerEvent } from "react";
import { type ResizeDirection, startResizeDraggingWindow } from "../shell/windowControls";

const edges: { code: string; direction: ResizeDirection }[] = [
  { code: "n", direction: "North" },
  { code: "s", direction: "South" },
  { code: "e", direction: "East" },
  { code: "w", direction: "West" },
  { code: "ne", direction: "NorthEast" },
  { code: "nw", direction: "NorthWest" },
  { code: "se", direction: "SouthEast" },
  { code: "sw", direction: "SouthWest" },
];

function startResize(event: PointerEvent<HTMLDivElement>, direction: ResizeDirection): void {
  if (event.button !== 0) return;
  event.preventDefault();
  startResizeDraggingWindow(direction).catch((error: unknown) => {
    console.warn("[vantor-launcher] window resize failed", error);
  });
}

/** The frameless window's invisible resize strips and corners. */
export function ResizeEdges() {
  return (
    <>
      {edges.map(({ code, direction }) => (
        <div
          key={code}
          className={`rz rz-${code}`}
          aria-hidden
          data-resize={direction}
          onPointerDown={(event) => startResize(event, direction)}
        />
      ))}
    </>
  );
}
