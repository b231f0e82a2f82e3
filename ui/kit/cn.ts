// Class merging for the kit: later classes win where two utilities conflict, so a caller's
// classes override a component's own. The theme's own scale names are taught to the merger.

import { type ClassValue, clsx } from "clsx";
import { extendTailwindMerge } from "tailwind-merge";

const merge = extendTailwindMerge({
  extend: {
    theme: {
      text: ["2xs"],
      radius: ["block"],
      shadow: ["bevel", "field"],
      font: ["display", "mono", "pixel", "sans"],
      ease: ["standard", "emphasized", "spring", "pixel"],
    },
  },
});

export function cn(...inputs: ClassValue[]): string {
  return merge(clsx(inputs));
}
