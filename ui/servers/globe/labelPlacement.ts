// Where the nodes' labels go: beside their own node, apart from one another, and inside the part
// of the canvas that its panel shows. The canvas reaches past the globe's box on every side and
// the panels around it cut it, so a label set only by its node's place can run off the panel's
// edge, and two nodes that the view puts near each other would have their labels drawn over each
// other.

/** A rectangle in the canvas's CSS pixels. */
export interface LabelBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The part of the canvas a label may cover, in its CSS pixels. */
export interface LabelArea {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface LabelRequest {
  text: string;
  /** The node's centre on the canvas. */
  x: number;
  y: number;
  /** The node's size E: its satellite's panels reach 2.1 E either side, its tip 1.35 E above. */
  e: number;
  /** The label sprite's size. */
  width: number;
  height: number;
  /** The text's baseline in the sprite. */
  baseline: number;
}

export type LabelSpot = "above" | "below" | "right" | "left" | "higher" | "lower";
const SPOTS: readonly LabelSpot[] = ["above", "below", "right", "left", "higher", "lower"];
/** Room kept between two labels. */
const GAP = 2;
/** How far a label stays from the panel's edge, clear of its rounded corners. */
export const LABEL_INSET = 6;

function boxAt(request: LabelRequest, spot: LabelSpot, area: LabelArea): LabelBox {
  const { x, y, e, width, height, baseline } = request;
  // The sprite has 3 px of room either side of its text, whose glyphs stand about 7 px above the
  // baseline.
  const centred = (top: number): LabelBox => ({
    x: Math.min(Math.max(x - width / 2, area.left), area.right - width),
    y: top,
    width,
    height,
  });
  switch (spot) {
    case "above":
      return centred(y - 1.35 * e - 8 - baseline);
    case "below":
      return centred(y + 0.5 * e + 3 - (baseline - 7));
    // A line further out, for a node among others.
    case "higher":
      return centred(y - 1.35 * e - 8 - baseline - height - GAP);
    case "lower":
      return centred(y + 0.5 * e + 3 - (baseline - 7) + height + GAP);
    case "right":
      return { x: x + 2.1 * e + 1, y: y - (baseline - 3.5), width, height };
    case "left":
      return { x: x - 2.1 * e - 1 - width, y: y - (baseline - 3.5), width, height };
  }
}

/** The box a node's satellite covers: its panels 2.1 E either side, its light 1.35 E above, 0.5 E below. */
export function satelliteBox({ x, y, e }: { x: number; y: number; e: number }): LabelBox {
  return { x: x - 2.1 * e, y: y - 1.35 * e - 1, width: 4.2 * e, height: 1.85 * e + 1 };
}

const inside = (box: LabelBox, area: LabelArea) =>
  box.x >= area.left && box.y >= area.top && box.x + box.width <= area.right && box.y + box.height <= area.bottom;

const apart = (a: LabelBox, b: LabelBox) =>
  a.x + a.width + GAP <= b.x || b.x + b.width + GAP <= a.x || a.y + a.height + GAP <= b.y || b.y + b.height + GAP <= a.y;

/**
 * Places the labels in the order given (the nearest node first, so it keeps the best place): above
 * its node where there is room, else below it, to its right, to its left, or a line further above
 * or below, slid along inside the area when above or below; a label never covers another label nor
 * another node (`satellites`: every node drawn, labelled or not). A label that fits nowhere is left
 * out (its node's card still names it). `previous` holds each text's last place, tried first so
 * that labels do not jump from frame to frame; it is updated.
 */
export function placeLabels(
  requests: readonly LabelRequest[],
  area: LabelArea,
  previous: Map<string, LabelSpot>,
  satellites: readonly LabelBox[] = requests.map(satelliteBox),
): (LabelBox | null)[] {
  const inner: LabelArea = {
    left: area.left + LABEL_INSET,
    top: area.top + LABEL_INSET,
    right: area.right - LABEL_INSET,
    bottom: area.bottom - LABEL_INSET,
  };
  const placed: LabelBox[] = [];
  return requests.map((request) => {
    const own = satelliteBox(request);
    const others = satellites.filter((satellite) => satellite.x !== own.x || satellite.y !== own.y);
    const last = previous.get(request.text);
    const order = last ? [last, ...SPOTS.filter((spot) => spot !== last)] : SPOTS;
    for (const spot of order) {
      const box = boxAt(request, spot, inner);
      if (!inside(box, inner) || !placed.every((other) => apart(box, other)) || !others.every((other) => apart(box, other))) continue;
      placed.push(box);
      previous.set(request.text, spot);
      return box;
    }
    previous.delete(request.text);
    return null;
  });
}
