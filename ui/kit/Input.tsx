import type { InputHTMLAttributes } from "react";
import { cn } from "./cn";

/** The field look the text inputs and the select share. */
export const fieldClasses =
  "h-9 w-full rounded border border-border-strong bg-muted text-sm text-foreground shadow-field outline-none focus-visible:border-primary/60 disabled:opacity-45";

export const inputClasses = `flex min-w-0 px-3 transition-colors placeholder:text-fg-faint disabled:pointer-events-none ${fieldClasses}`;

export function Input({ className, type = "text", ...rest }: InputHTMLAttributes<HTMLInputElement>) {
  return <input data-slot="input" type={type} className={cn(inputClasses, className)} {...rest} />;
}
