// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Button } from "./Button";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "./Dialog";
import { PasswordInput } from "./PasswordInput";
import { Separator } from "./Separator";

afterEach(cleanup);

describe("general-purpose kit components", () => {
  it("Button: type button unless given, primary and md by default, caller's classes win", () => {
    render(
      <>
        <Button className="h-12">Plain</Button>
        <Button type="submit" variant="link">
          Submit
        </Button>
      </>,
    );
    const plain = screen.getByRole("button", { name: "Plain" });
    expect(plain.getAttribute("type")).toBe("button");
    expect(plain.className).toContain("bg-(image:--grad-primary)");
    expect(plain.className).toContain("h-12");
    expect(plain.className).not.toContain("h-9");
    expect(screen.getByRole("button", { name: "Submit" }).getAttribute("type")).toBe("submit");
  });

  it("PasswordInput toggles between hidden and shown text", () => {
    const { container } = render(<PasswordInput defaultValue="hunter2" />);
    const input = container.querySelector("input")!;
    expect(input.type).toBe("password");
    fireEvent.click(screen.getByRole("button", { name: "Show password" }));
    expect(input.type).toBe("text");
    fireEvent.click(screen.getByRole("button", { name: "Hide password" }));
    expect(input.type).toBe("password");
  });

  it("DialogContent carries its closing cross labelled Close, unless turned off", () => {
    const { rerender } = render(
      <Dialog open>
        <DialogContent>
          <DialogTitle>Title</DialogTitle>
          <DialogDescription>Text</DialogDescription>
        </DialogContent>
      </Dialog>,
    );
    expect(screen.getByRole("dialog").textContent).toContain("Title");
    expect(screen.getByRole("button", { name: "Close" })).toBeTruthy();
    rerender(
      <Dialog open>
        <DialogContent showCloseButton={false}>
          <DialogTitle>Title</DialogTitle>
          <DialogDescription>Text</DialogDescription>
        </DialogContent>
      </Dialog>,
    );
    expect(screen.queryByRole("button", { name: "Close" })).toBeNull();
  });

  it("Separator is horizontal by default and vertical on request", () => {
    const { container } = render(
      <>
        <Separator />
        <Separator orientation="vertical" />
      </>,
    );
    const [horizontal, vertical] = container.querySelectorAll('[data-slot="separator"]');
    expect(horizontal!.className).toContain("h-px");
    expect(vertical!.className).toContain("w-px");
  });
});
