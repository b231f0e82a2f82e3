import { cva, type VariantProps } from "class-variance-authority";
import type { HTMLAttributes } from "react";
import { cn } from "./cn";

const badge = cva(
  "inline-flex items-center gap-1 rounded-block border px-2 py-0.5 text-2xs font-semibold leading-none whitespace-nowrap shadow-bevel transition-colors [&_svg]:size-3 [&_svg]:shrink-0",
  {
    variants: {
      tone: {
        neutral: "border-border-strong bg-secondary/50 text-fg-secondary",
        primary: "border-primary/55 bg-primary/15 text-accent-foreground",
        success: "border-success/55 bg-success/15 text-accent-foreground",
        warning: "border-warning/55 bg-warning/15 text-warning",
        danger: "border-destructive/55 bg-destructive/15 text-destructive",
        muted: "border-border bg-muted/40 text-fg-faint shadow-none",
        outline: "border-border-strong bg-transparent text-fg-secondary shadow-none",
        gold: "border-gold/55 bg-gold/15 text-gold",
        diamond: "border-diamond/55 bg-diamond/15 text-diamond",
        redstone: "border-redstone/55 bg-redstone/15 text-redstone",
        xp: "border-xp/55 bg-xp/15 text-xp",
      },
      size: {
        sm: "h-5 px-1.5 text-[0.625rem]",
        md: "h-6 px-2",
      },
    },
    defaultVariants: { tone: "neutral", size: "md" },
  },
);

export type BadgeTone = NonNullable<VariantProps<typeof badge>["tone"]>;

export interface BadgeProps extends HTMLAttributes<HTMLSpanElement>, VariantProps<typeof badge> {}

export function Badge({ tone, size, className, ...rest }: BadgeProps) {
  return <span data-slot="badge" className={cn(badge({ tone, size }), className)} {...rest} />;
}
