import { ChevronDownIcon } from "lucide-react";
import type { SelectHTMLAttributes } from "react";
import { cn } from "./cn";
import { fieldClasses } from "./Input";

/** The platform's own select, in the kit's field look with a chevron. */
export function NativeSelect({ className, ...rest }: SelectHTMLAttributes<HTMLSelectElement>) {
  return (
    <div data-slot="native-select" className="relative inline-flex">
      <select
        className={cn(fieldClasses, "appearance-none pr-8 pl-3", className)}
        {...rest}
      />
      <ChevronDownIcon aria-hidden className="pointer-events-none absolute top-1/2 right-2.5 size-4 -translate-y-1/2 text-fg-faint" />
    </div>
  );
}
