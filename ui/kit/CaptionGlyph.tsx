export type CaptionKind = "min" | "max" | "close";

/** The 10 × 10 line glyph of a window button. */
export function CaptionGlyph({ kind }: { kind: CaptionKind }) {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      viewBox="0 0 10 10"
      width={10}
      height={10}
      fill="none"
      stroke="currentColor"
      strokeWidth={1}
      aria-hidden
      focusable="false"
    >
      {kind === "min" ? <path d="M0 5H10" /> : null}
      {kind === "max" ? <rect x={0.5} y={0.5} width={9} height={9} /> : null}
      {kind === "close" ? <path d="M0.5 0.5L9.5 9.5M9.5 0.5L0.5 9.5" /> : null}
    </svg>
  );
}
