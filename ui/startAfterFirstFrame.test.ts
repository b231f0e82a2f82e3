// @vitest-environment jsdom
import { moduleLoader, NO_FRAME_WAIT_MS, startModuleAfterFirstFrame } from "./startAfterFirstFrame";

const BUILT = `<!doctype html>
<html lang="en">
  <head>
    <title>Vantor Launcher</title>
    <script type="module" crossorigin src="/assets/index-Ab12.js"></script>
    <link rel="stylesheet" crossorigin href="/assets/index-Cd34.css">
  </head>
  <body>
    <div id="root"><div class="lw-win"></div></div>
  </body>
</html>
`;

describe("the built page's module start", () => {
  it("moves the module tag into a loader after the splash, keeping everything else", () => {
    const page = new DOMParser().parseFromString(startModuleAfterFirstFrame(BUILT), "text/html");
    expect(page.querySelectorAll("script[src]")).toHaveLength(0);
    const scripts = page.querySelectorAll("script");
    expect(scripts).toHaveLength(1);
    expect(scripts[0]!.textContent).toBe(moduleLoader("/assets/index-Ab12.js"));
    // The loader runs after the splash's markup is parsed, so that its start finds a body.
    expect(scripts[0]!.previousElementSibling?.id).toBe("root");
    expect(page.querySelector('link[rel="stylesheet"]')?.getAttribute("href")).toBe("/assets/index-Cd34.css");
    expect(page.getElementById("root")?.innerHTML).toBe('<div class="lw-win"></div>');
  });

  it.each([
    ["no module tag", BUILT.replace(/<script[^\n]*\n/, "")],
    ["two module tags", BUILT.replace("</head>", '<script type="module" crossorigin src="/assets/other.js"></script>\n</head>')],
  ])("refuses a built page with %s", (_, html) => {
    expect(() => startModuleAfterFirstFrame(html)).toThrow(/one module script/);
  });
});

describe("the loader", () => {
  let frames: FrameRequestCallback[];

  beforeEach(() => {
    vi.useFakeTimers();
    frames = [];
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
    document.body.innerHTML = "";
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  const run = () => new Function(moduleLoader("/assets/index-Ab12.js"))();
  const started = () => [...document.querySelectorAll("script")].map((s) => [s.type, s.crossOrigin, s.getAttribute("src")]);

  it("starts the module once, after the first frame's paint, not in the frame callback", () => {
    run();
    expect(started()).toEqual([]);
    frames.shift()!(0);
    expect(started()).toEqual([]);
    vi.advanceTimersByTime(0);
    expect(started()).toEqual([["module", "", "/assets/index-Ab12.js"]]);
    vi.advanceTimersByTime(NO_FRAME_WAIT_MS);
    expect(started()).toHaveLength(1);
  });

  it("starts the module on a page that draws no frame, once", () => {
    run();
    vi.advanceTimersByTime(NO_FRAME_WAIT_MS);
    expect(started()).toEqual([["module", "", "/assets/index-Ab12.js"]]);
    frames.shift()!(0);
    vi.runAllTimers();
    expect(started()).toHaveLength(1);
  });
});
