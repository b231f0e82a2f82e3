// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { Badge } from "./Badge";
import { CaptionGlyph } from "./CaptionGlyph";
import { cn } from "./cn";
import { FlowLayout } from "./FlowLayout";
import { Icons } from "./icons";
import { LogoMark } from "./LogoMark";
import { MonoLabel } from "./MonoLabel";
import { PlayerFace, playerFaceStyle } from "./PlayerFace";
import { StatusDot } from "./StatusDot";

afterEach(cleanup);

describe("LogoMark", () => {
  it.each([
    [undefined, "28", "22.75"],
    [32, "32", "26"],
    [16, "16", "13"],
  ])("size %s is %s × %s", (size, width, height) => {
    const { container } = render(<LogoMark size={size} />);
    const svg = container.querySelector("svg")!;
    expect([svg.getAttribute("width"), svg.getAttribute("height")]).toEqual([width, height]);
    expect(svg.getAttribute("viewBox")).toBe("0 1 16 13");
  });

  it("draws only rows 1 to 13 in the five colours, decorative unless titled", () => {
    const { container, getByRole } = render(
      <>
        <LogoMark />
        <LogoMark title="Vantor" />
      </>,
    );
    const [plain] = container.querySelectorAll("svg");
    expect(plain!.getAttribute("aria-hidden")).toBe("true");
    const cells = [...plain!.querySelectorAll("rect")];
    const rows = cells.map((cell) => Number(cell.getAttribute("y")));
    expect(Math.min(...rows)).toBeGreaterThanOrEqual(1);
    expect(Math.max(...rows)).toBeLessThanOrEqual(13);
    expect(new Set(cells.map((cell) => cell.getAttribute("fill")))).toEqual(
      new Set(["#dff7e6", "#46c97a", "#34a862", "#237846", "#16432a"]),
    );
    expect(getByRole("img", { name: "Vantor" })).toBeTruthy();
  });
});

describe("PlayerFace", () => {
  it("lays the hat's front over the head's front, both at 8× the element", () => {
    const look = playerFaceStyle("https://skins.example/a.png", 20);
    const percent = (n: number) => `${(n / 56) * 100}%`;
    // The first background layer is drawn on top: the hat (40..47 × 8..15), then the head (8..15 × 8..15).
    expect(look.backgroundPosition).toBe(`${percent(40)} ${percent(8)}, ${percent(8)} ${percent(8)}`);
    expect(look.backgroundImage).toBe('url("https://skins.example/a.png"), url("https://skins.example/a.png")');
    expect(look).toMatchObject({ width: 20, height: 20, backgroundSize: "800% 800%, 800% 800%", imageRendering: "pixelated" });
  });

  it("keeps an address with quotes or line breaks inside its url()", () => {
    const quoted = playerFaceStyle('https://a.example/x");background:red;("', 8);
    expect(String(quoted.backgroundImage).split(", ")[0]).toBe('url("https://a.example/x\\");background:red;(\\"")');
    expect(String(playerFaceStyle("a\nb", 8).backgroundImage).split(", ")[0]).toBe('url("a\\a b")');
  });

  it("is labelled by its alt text, and hidden without one", () => {
    const { getByRole, container } = render(
      <>
        <PlayerFace src="https://a.example/s.png" size={8} alt="Ana" />
        <PlayerFace src="https://a.example/s.png" size={8} />
      </>,
    );
    expect(getByRole("img", { name: "Ana" })).toBeTruthy();
    expect(container.querySelectorAll('[aria-hidden="true"]')).toHaveLength(1);
  });
});

describe("small components", () => {
  it("merge the caller's classes over their own", () => {
    expect(cn("text-2xs text-fg-faint", "text-sm")).toBe("text-fg-faint text-sm");
    expect(cn("rounded-block px-2", "rounded-lg")).toBe("px-2 rounded-lg");
    const { container } = render(
      <>
        <Badge tone="gold" className="px-4">
          Gold
        </Badge>
        <MonoLabel text="v1" className="text-fg-secondary" />
        <StatusDot tone="online" pulse size="md" />
      </>,
    );
    const badge = container.querySelector('[data-slot="badge"]')!;
    expect(badge.className).toContain("px-4");
    expect(badge.className).not.toMatch(/(^| )px-2( |$)/);
    expect(badge.className).toContain("text-gold");
    const mono = container.querySelector('[data-slot="mono"]')!;
    expect(mono.className).toContain("text-fg-secondary");
    expect(mono.className).not.toContain("text-fg-faint");
    const dot = container.querySelector('[data-slot="status-dot"]')!;
    expect(dot.className).toContain("size-2.5");
    expect(dot.querySelectorAll("span")).toHaveLength(2);
  });

  it("FlowLayout stacks grid, scan lines, aside and the scrolling content", () => {
    const { container } = render(
      <FlowLayout className="extra" aside={<aside />}>
        <p>content</p>
      </FlowLayout>,
    );
    const flow = container.firstElementChild!;
    expect(flow.className).toBe("flow extra");
    expect([...flow.children].map((child) => child.className || child.tagName)).toEqual([
      "gh-grid",
      "gh-scan",
      "ASIDE",
      "flow-scroll",
    ]);
    expect(flow.querySelector(".flow-scroll > p")?.textContent).toBe("content");
  });

  it("CaptionGlyph draws its 10 × 10 line glyphs", () => {
    const { container } = render(
      <>
        <CaptionGlyph kind="min" />
        <CaptionGlyph kind="max" />
        <CaptionGlyph kind="close" />
      </>,
    );
    const shapes = [...container.querySelectorAll("svg")].map((svg) => svg.innerHTML);
    expect(shapes).toEqual([
      '<path d="M0 5H10"></path>',
      '<rect x="0.5" y="0.5" width="9" height="9"></rect>',
      '<path d="M0.5 0.5L9.5 9.5M9.5 0.5L0.5 9.5"></path>',
    ]);
  });
});

describe("Icons", () => {
  const names = Object.keys(Icons) as (keyof typeof Icons)[];

  it("is the set of 30 named icons", () => {
    expect(names).toHaveLength(30);
    expect(names).toEqual(
      expect.arrayContaining(["library", "compass", "download", "settings", "servers", "people", "x", "close", "spinner"]),
    );
  });

  it.each(names)("%s: 24 × 24 in the current colour, attributes passed through", (name) => {
    const Icon = Icons[name];
    const { container, getByRole } = render(
      <>
        <Icon className="extra" size={15} />
        <Icon label="Label" />
      </>,
    );
    const [plain] = container.querySelectorAll("svg");
    expect(plain!.getAttribute("viewBox")).toBe("0 0 24 24");
    expect(plain!.getAttribute("class")).toBe("extra");
    expect(plain!.getAttribute("width")).toBe("15");
    expect(plain!.getAttribute("aria-hidden")).toBe("true");
    const colour = plain!.getAttribute("stroke") ?? plain!.getAttribute("fill");
    expect(colour).toBe("currentColor");
    expect(getByRole("img", { name: "Label" })).toBeTruthy();
  });
});
