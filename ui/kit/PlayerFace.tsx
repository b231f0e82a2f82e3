import type { CSSProperties, HTMLAttributes } from "react";
import { cn } from "./cn";

/** A CSS string literal for any text, so an address can never break out of url(). */
function cssString(text: string): string {
  return `"${text.replace(/[\\"]/g, "\\$&").replace(/[\n\r\f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `)}"`;
}

export interface PlayerFaceProps extends Omit<HTMLAttributes<HTMLSpanElement>, "children"> {
  /** Address of a 64 × 64 skin image. */
  src: string;
  /** Width and height in px. */
  size: number;
  /** Accessible name; empty hides the face from assistive technology. */
  alt?: string;
}

// Both layers are the whole skin at 8× the element, positioned on a front face: the hat (pixels
// 40–47 × 8–15) above the head (8–15 × 8–15), so the hat's transparent pixels show the face.
const HAT_POSITION = `${(40 / 56) * 100}% ${(8 / 56) * 100}%`;
const HEAD_POSITION = `${(8 / 56) * 100}% ${(8 / 56) * 100}%`;

/** The inline look of a face: the two layers of one skin image. */
export function playerFaceStyle(src: string, size: number): CSSProperties {
  const image = `url(${cssString(src)})`;
  return {
    display: "inline-block",
    width: size,
    height: size,
    backgroundImage: `${image}, ${image}`,
    backgroundSize: "800% 800%, 800% 800%",
    backgroundPosition: `${HAT_POSITION}, ${HEAD_POSITION}`,
    backgroundRepeat: "no-repeat, no-repeat",
    imageRendering: "pixelated",
  };
}

/** The front of a player's head from a skin image. */
export function PlayerFace({ src, size, alt = "", className, style, ...rest }: PlayerFaceProps) {
  return (
    <span
      role="img"
      {...(alt ? { "aria-label": alt } : { "aria-hidden": true })}
      className={cn(className)}
      style={{ ...playerFaceStyle(src, size), ...style }}
      {...rest}
    />
  );
}
