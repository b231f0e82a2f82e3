import type { InputHTMLAttributes } from "react";
import { cn } from "./cn";

export const inputClasses =
  "flex h-9 w-full min-w-0 rounded border border-border-strong bg-muted px-3 text-sm text-foreground shadow-field outline-none transition-colors placeholder:text-fg-faint focus-visible:border-primary/60 disabled:pointer-events-none disabled:opacity-45";

export function Input({ className, type = "text", ...rest }: InputHTMLAttributes<HTMLInputElement>) {
  return <input data-slot="input" type={type} className={cn(inputClasses, className)} {...rest} />;
}
