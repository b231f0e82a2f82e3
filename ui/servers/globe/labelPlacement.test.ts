import { LABEL_INSET, placeLabels, satelliteBox, type LabelArea, type LabelBox, type LabelRequest, type LabelSpot } from "./labelPlacement";

const AREA: LabelArea = { left: 0, top: 0, right: 400, bottom: 300 };
const label = (text: string, x: number, y: number, width = 110): LabelRequest => ({ text, x, y, e: 7, width, height: 17, baseline: 12 });

const overlap = (a: LabelBox, b: LabelBox) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
const within = (box: LabelBox, area: LabelArea) =>
  box.x >= area.left + LABEL_INSET && box.y >= area.top + LABEL_INSET && box.x + box.width <= area.right - LABEL_INSET && box.y + box.height <= area.bottom - LABEL_INSET;

describe("placeLabels", () => {
  it.each<{ name: string; requests: LabelRequest[]; area?: LabelArea; shown: number }>([
    { name: "one label in open space", requests: [label("A", 200, 150)], shown: 1 },
    // Toronto and Frankfurt as a narrow browse globe shows them: 69 px apart, 15 px in height.
    { name: "two nodes close together", requests: [label("TORONTO", 150, 120), label("FRANKFURT", 219, 105)], shown: 2 },
    { name: "three nodes in a row", requests: [label("A", 150, 120), label("B", 190, 120), label("C", 230, 120)], shown: 3 },
    { name: "a node at the panel's right edge", requests: [label("EDGE", 390, 150)], shown: 1 },
    { name: "a node at the panel's top edge", requests: [label("TOP", 200, 20)], shown: 1 },
    { name: "a panel that starts inside the canvas", requests: [label("CUT", 60, 150)], area: { left: 80, top: 0, right: 400, bottom: 300 }, shown: 1 },
    // The second node sits where the first one's label would go below it, and the other way round.
    { name: "a node under another's label", requests: [label("UPPER", 200, 100), label("LOWER", 200, 130)], shown: 2 },
    // Wider than the panel: nowhere to go.
    { name: "a label wider than the panel", requests: [label("WIDE", 200, 150, 500)], shown: 0 },
  ])("$name: apart, inside the panel, near their node", ({ requests, area = AREA, shown }) => {
    const boxes = placeLabels(requests, area, new Map());
    const drawn = boxes.filter((box): box is LabelBox => box !== null);
    expect(drawn).toHaveLength(shown);
    for (const box of drawn) expect(within(box, area)).toBe(true);
    drawn.forEach((a, i) => drawn.slice(i + 1).forEach((b) => expect(overlap(a, b)).toBe(false)));
    // Nor over another node.
    boxes.forEach((box, i) => {
      requests.forEach((other, j) => {
        if (box && i !== j) expect(overlap(box, satelliteBox(other))).toBe(false);
      });
    });
    boxes.forEach((box, i) => {
      if (!box) return;
      // Within a label's width and a few lines of its node.
      expect(Math.abs(box.x + box.width / 2 - requests[i]!.x)).toBeLessThanOrEqual(box.width + 20);
      expect(Math.abs(box.y + box.height / 2 - requests[i]!.y)).toBeLessThanOrEqual(40);
    });
  });

  it("puts a label centred above its node where there is room, the way it always stood", () => {
    const [box] = placeLabels([label("A", 200, 150)], AREA, new Map());
    // The baseline 8 px above the tip, 1.35 E above the node.
    expect(box).toEqual({ x: 145, y: 150 - 1.35 * 7 - 8 - 12, width: 110, height: 17 });
  });

  it("the nearest node, given first, keeps the place above; a label keeps its last place while it fits", () => {
    const spots = new Map<string, LabelSpot>();
    const [near, far] = placeLabels([label("NEAR", 150, 120), label("FAR", 190, 135)], AREA, spots);
    expect(near!.y).toBeLessThan(120);
    expect(spots.get("NEAR")).toBe("above");
    expect(spots.get("FAR")).not.toBe("above");
    // The near node has gone: the far one's label stays where it was rather than jumping.
    const [alone] = placeLabels([label("FAR", 190, 135)], AREA, spots);
    expect(alone).toEqual(far);
  });
});
