import type { HTMLAttributes, ReactNode } from "react";
import { cn } from "./cn";

export interface MonoLabelProps extends HTMLAttributes<HTMLSpanElement> {
  text?: ReactNode;
}

/** A small upper-case caption in the pixel face. */
export function MonoLabel({ text, children, className, ...rest }: MonoLabelProps) {
  return (
    <span
      data-slot="mono"
      className={cn("font-pixel text-2xs uppercase leading-none tracking-[0.08em] text-fg-faint", className)}
      {...rest}
    >
      {text ?? children}
    </span>
  );
}
