import type { HTMLAttributes } from "react";
import { cn } from "./cn";

type DivProps = HTMLAttributes<HTMLDivElement>;

export function Card({ className, ...rest }: DivProps) {
  return (
    <div
      data-slot="card"
      className={cn("flex flex-col gap-4 rounded-lg border border-border-strong bg-card py-5 text-card-foreground shadow-bevel", className)}
      {...rest}
    />
  );
}

export function CardHeader({ className, ...rest }: DivProps) {
  return (
    <div
      data-slot="card-header"
      className={cn("grid auto-rows-min grid-rows-[auto_auto] items-start gap-1 px-5 has-[[data-slot=card-action]]:grid-cols-[1fr_auto]", className)}
      {...rest}
    />
  );
}

export function CardAction({ className, ...rest }: DivProps) {
  return <div data-slot="card-action" className={cn("col-start-2 row-span-2 row-start-1 self-start justify-self-end", className)} {...rest} />;
}

export function CardTitle({ className, ...rest }: DivProps) {
  return <div data-slot="card-title" className={cn("font-display text-base font-semibold leading-tight", className)} {...rest} />;
}

export function CardDescription({ className, ...rest }: DivProps) {
  return <div data-slot="card-description" className={cn("text-sm text-fg-muted", className)} {...rest} />;
}

export function CardContent({ className, ...rest }: DivProps) {
  return <div data-slot="card-content" className={cn("px-5", className)} {...rest} />;
}

export function CardFooter({ className, ...rest }: DivProps) {
  return <div data-slot="card-footer" className={cn("flex items-center gap-2 px-5", className)} {...rest} />;
}
