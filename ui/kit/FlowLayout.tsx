import type { ReactNode } from "react";
import { cn } from "./cn";

export interface FlowLayoutProps {
  className?: string;
  /** Drawn over the backdrop, beside the scrolling content. */
  aside?: ReactNode;
  children?: ReactNode;
}

/** The backdrop of the full-window screens: dot grid, scan lines, then the scrolling content. */
export function FlowLayout({ className = "", aside, children }: FlowLayoutProps) {
  return (
    <div className={cn("flow", className)}>
      <div className="gh-grid" />
      <div className="gh-scan" />
      {aside}
      <div className="flow-scroll">{children}</div>
    </div>
  );
}
