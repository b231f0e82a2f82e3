import * as AvatarPrimitive from "@radix-ui/react-avatar";
import type { ComponentProps } from "react";
import { cn } from "./cn";

export function Avatar({ className, ...rest }: ComponentProps<typeof AvatarPrimitive.Root>) {
  return (
    <AvatarPrimitive.Root
      data-slot="avatar"
      className={cn("relative flex size-8 shrink-0 overflow-hidden rounded-full border border-border-strong", className)}
      {...rest}
    />
  );
}

export function AvatarImage({ className, ...rest }: ComponentProps<typeof AvatarPrimitive.Image>) {
  return <AvatarPrimitive.Image data-slot="avatar-image" className={cn("aspect-square size-full [image-rendering:pixelated]", className)} {...rest} />;
}

export function AvatarFallback({ className, ...rest }: ComponentProps<typeof AvatarPrimitive.Fallback>) {
  return (
    <AvatarPrimitive.Fallback
      data-slot="avatar-fallback"
      className={cn("flex size-full items-center justify-center bg-surface text-xs font-semibold text-fg-secondary", className)}
      {...rest}
    />
  );
}
