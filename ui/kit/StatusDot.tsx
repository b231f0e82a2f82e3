import { cva, type VariantProps } from "class-variance-authority";
import type { HTMLAttributes } from "react";
import { cn } from "./cn";

const halo =
  "shadow-[0_0_0_1px_color-mix(in_oklab,var(--dot)_40%,transparent),0_0_0_4px_color-mix(in_oklab,var(--dot)_22%,transparent)]";

const statusDot = cva("relative inline-block shrink-0 rounded-full", {
  variants: {
    tone: {
      online: "[--dot:var(--color-success)]",
      offline: "[--dot:var(--color-destructive)]",
      warning: "[--dot:var(--color-warning)]",
      neutral: "[--dot:var(--color-fg-faint)]",
    },
    size: { xs: "size-1.5", sm: "size-2", md: "size-2.5" },
  },
  defaultVariants: { tone: "neutral", size: "sm" },
});

export interface StatusDotProps extends HTMLAttributes<HTMLSpanElement>, VariantProps<typeof statusDot> {
  pulse?: boolean;
}

/** A small round status light with a soft halo; `pulse` adds a blinking glow under it. */
export function StatusDot({ tone = "neutral", size = "sm", pulse = false, className, ...rest }: StatusDotProps) {
  return (
    <span data-slot="status-dot" className={cn(statusDot({ tone, size }), className)} {...rest}>
      {pulse ? (
        <span
          aria-hidden
          className="absolute inset-0 rounded-full bg-[color-mix(in_oklab,var(--dot)_70%,transparent)] animate-pixel-pulse"
        />
      ) : null}
      <span aria-hidden className={cn("absolute inset-0 rounded-full bg-(--dot)", tone !== "neutral" && halo)} />
    </span>
  );
}
