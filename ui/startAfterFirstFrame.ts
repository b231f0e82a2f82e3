import type { Plugin } from "vite";

// The page's module is some 650 KB. Started from a plain module tag, WebKit parses and runs it
// before the first frame, so the splash that index.html already draws waits for it. The built page
// starts the module from a small inline script instead: a frame callback runs just before the first
// paint, a task queued from it runs after that paint. A page that draws no frame (hidden at load)
// starts it after a short wait instead, so the page always comes up.
export const NO_FRAME_WAIT_MS = 250;

const MODULE_TAG = /<script type="module" crossorigin src="([^"]+)"><\/script>[ \t]*\n?/g;

export function moduleLoader(src: string): string {
  return (
    `(()=>{let started=false;const start=()=>{if(started)return;started=true;` +
    `const s=document.createElement("script");s.type="module";s.crossOrigin="";s.src=${JSON.stringify(src)};` +
    `document.body.append(s)};requestAnimationFrame(()=>setTimeout(start));setTimeout(start,${NO_FRAME_WAIT_MS})})()`
  );
}

// Swaps the built page's one module tag for the loader at the end of the body. Anything else than
// exactly one tag means the bundler wrote its page differently; shipping it would start nothing.
export function startModuleAfterFirstFrame(html: string): string {
  const sources = [...html.matchAll(MODULE_TAG)].map((match) => match[1]!);
  if (sources.length !== 1) throw new Error(`expected one module script in the built page, found ${sources.length}`);
  const body = html.lastIndexOf("</body>");
  if (body < 0) throw new Error("the built page has no </body>");
  const withoutTag = html.slice(0, body).replace(MODULE_TAG, "");
  return `${withoutTag}  <script>${moduleLoader(sources[0]!)}</script>\n  ${html.slice(body)}`;
}

export function startAfterFirstFrame(): Plugin {
  return {
    name: "vantor-start-after-first-frame",
    apply: "build",
    transformIndexHtml: { order: "post", handler: startModuleAfterFirstFrame },
  };
}
