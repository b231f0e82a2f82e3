import { cva, type VariantProps } from "class-variance-authority";
import type { ButtonHTMLAttributes } from "react";
import { cn } from "./cn";

export const buttonVariants = cva(
  "inline-flex shrink-0 items-center justify-center gap-2 whitespace-nowrap rounded font-semibold transition-[filter,background-color,color] duration-150 ease-standard disabled:pointer-events-none disabled:opacity-45 [&_svg]:size-4 [&_svg]:shrink-0",
  {
    variants: {
      variant: {
        primary: "bg-(image:--grad-primary) text-primary-foreground shadow-bevel hover:brightness-105 active:brightness-95",
        secondary: "border border-border-strong bg-secondary text-foreground shadow-bevel hover:bg-secondary/80",
        ghost: "text-fg-secondary hover:bg-secondary hover:text-foreground",
        outline: "border border-border-strong bg-transparent text-fg-secondary hover:bg-secondary/50 hover:text-foreground",
        destructive: "bg-destructive text-destructive-foreground shadow-bevel hover:brightness-105 active:brightness-95",
        link: "h-auto px-0 text-primary underline-offset-4 hover:underline",
      },
      size: {
        sm: "h-8 px-3 text-xs",
        md: "h-9 px-4 text-sm",
        lg: "h-10 px-5 text-base",
        icon: "size-9",
        "icon-sm": "size-8",
      },
    },
    defaultVariants: { variant: "primary", size: "md" },
  },
);

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement>, VariantProps<typeof buttonVariants> {}

export function Button({ variant, size, className, type = "button", ...rest }: ButtonProps) {
  return <button data-slot="button" type={type} className={cn(buttonVariants({ variant, size }), className)} {...rest} />;
}
