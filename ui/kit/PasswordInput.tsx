import { EyeIcon, EyeOffIcon } from "lucide-react";
import { useState, type InputHTMLAttributes } from "react";
import { cn } from "./cn";
import { inputClasses } from "./Input";

/** A password field with a toggle that shows or hides what was typed. */
export function PasswordInput({ className, ...rest }: Omit<InputHTMLAttributes<HTMLInputElement>, "type">) {
  const [visible, setVisible] = useState(false);
  return (
    <div data-slot="password-input" className="relative">
      <input type={visible ? "text" : "password"} className={cn(inputClasses, "pr-9", className)} {...rest} />
      <button
        type="button"
        aria-label={visible ? "Hide password" : "Show password"}
        onClick={() => setVisible((shown) => !shown)}
        className="absolute inset-y-0 right-0 flex w-9 items-center justify-center text-fg-faint hover:text-foreground [&_svg]:size-4"
      >
        {visible ? <EyeOffIcon aria-hidden /> : <EyeIcon aria-hidden />}
      </button>
    </div>
  );
}
