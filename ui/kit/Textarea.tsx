import type { TextareaHTMLAttributes } from "react";
import { cn } from "./cn";

export function Textarea({ className, ...rest }: TextareaHTMLAttributes<HTMLTextAreaElement>) {
  return (
    <textarea
      data-slot="textarea"
      className={cn(
        "flex min-h-16 w-full rounded border border-border-strong bg-muted px-3 py-2 text-sm text-foreground shadow-field outline-none placeholder:text-fg-faint focus-visible:border-primary/60 disabled:opacity-45",
        className,
      )}
      {...rest}
    />
  );
}
