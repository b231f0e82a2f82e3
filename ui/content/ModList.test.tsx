// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import type { ModEntry } from "../shell/modEntry";
import { modEntry } from "../shell/testing/modEntries";
import type { ModCompatibility, ModCompatibilityStatus } from "./compatibility";
import { ModList, type ModListProps } from "./ModList";
import { compatibility, compatibleBuild } from "./testing/modFixtures";

afterEach(cleanup);

const sodium = modEntry("sodium", { title: "Sodium", versionNumber: "0.5.0" });
const newer = compatibleBuild({ ...sodium, versionId: "V-new", versionNumber: "0.5.8" });
const beta = compatibleBuild({ ...sodium, versionId: "V-beta", versionNumber: "" }, "beta");

function show(props: Partial<ModListProps> & { mods?: ModEntry[] }) {
  return render(<ModList mods={[sodium]} {...props} />);
}

function row() {
  return screen.getByRole("list", { name: "Mods in this loadout" }).querySelector("li")!;
}

function optionTexts(select: HTMLElement) {
  return within(select)
    .getAllByRole("option")
    .map((option) => [(option as HTMLOptionElement).value, option.textContent]);
}

describe("ModList rows by compatibility status", () => {
  it.each<[ModCompatibilityStatus, Partial<ModCompatibility>, string, string | null, boolean]>([
    ["current", { versions: [compatibleBuild(sodium)] }, "Compatible", null, false],
    ["loadout", { versions: [newer, compatibleBuild(sodium)] }, "Loadout", null, false],
    ["updated", { selected: newer.entry, versions: [newer, compatibleBuild(sodium)] }, "Update ready", "Will use 0.5.8", false],
    [
      "repaired",
      { selected: newer.entry, versions: [newer], detail: "Replaced 0.5.0 with a Minecraft 1.20.1 build." },
      "Compatible build",
      "Replaced 0.5.0 with a Minecraft 1.20.1 build.",
      false,
    ],
    ["pinned", { selected: newer.entry, versions: [newer, compatibleBuild(sodium)] }, "Pinned", "Will use 0.5.8", false],
    [
      "incompatible",
      { detail: "No fabric build supports Minecraft 1.21." },
      "Needs attention",
      "No fabric build supports Minecraft 1.21.",
      true,
    ],
    [
      "unchecked",
      { detail: "curseforge version checks are unavailable in this launcher build." },
      "Not checked",
      "curseforge version checks are unavailable in this launcher build.",
      false,
    ],
  ])("%s reads %j", (status, fields, label, line, bad) => {
    const result = compatibility(sodium, status, fields);
    show({ compatibility: new Map([["P-sodium", result]]), onVersionChange: vi.fn() });
    const status_ = row().querySelector(".modrow-status")!;
    expect(status_.textContent).toBe(label);
    expect(status_.classList).toContain(`is-${status}`);
    const compat = row().querySelector(".modrow-compat");
    expect(compat?.textContent ?? null).toBe(line);
    expect(compat?.classList.contains("bad") ?? false).toBe(bad);
  });

  it("offers automatic, the loadout's build and every usable build, and reports the choice", () => {
    const onVersionChange = vi.fn();
    const result = compatibility(sodium, "updated", { selected: newer.entry, versions: [newer, beta] });
    show({
      compatibility: new Map([["P-sodium", result]]),
      versionOverrides: { "P-sodium": "V-beta" },
      versionPolicy: "latest",
      onVersionChange,
    });
    const menu = screen.getByRole("combobox", { name: "Version for Sodium" }) as HTMLSelectElement;
    expect(optionTexts(menu)).toEqual([
      ["", "Automatic · latest"],
      ["loadout", "Loadout · 0.5.0"],
      ["V-new", "0.5.8"],
      ["V-beta", "V-beta · beta"],
    ]);
    expect(menu.value).toBe("V-beta");
    for (const value of ["loadout", "V-new", ""]) fireEvent.change(menu, { target: { value } });
    expect(onVersionChange.mock.calls).toEqual([
      ["P-sodium", "loadout"],
      ["P-sodium", "V-new"],
      ["P-sodium", null],
    ]);
  });

  it.each([
    [undefined, "Automatic · compatible"],
    ["loadout", "Automatic · loadout"],
  ] as const)("words the automatic choice for the policy %s", (policy, text) => {
    const result = compatibility(sodium, "current", { versions: [compatibleBuild(sodium)] });
    show({ compatibility: new Map([["P-sodium", result]]), versionPolicy: policy, onVersionChange: vi.fn() });
    expect(screen.getByRole("option", { name: text })).toBeTruthy();
  });

  it("without usable builds says so and still offers the loadout's build", () => {
    const result = compatibility(sodium, "incompatible", { detail: "No fabric build supports Minecraft 1.21." });
    show({ compatibility: new Map([["P-sodium", result]]), onVersionChange: vi.fn() });
    expect(optionTexts(screen.getByRole("combobox"))).toEqual([
      ["", "No compatible versions"],
      ["loadout", "Loadout · 0.5.0"],
    ]);
  });

  it("keeps a pinned build the catalogue no longer lists in the menu, so automatic can be chosen again", () => {
    const onVersionChange = vi.fn();
    const result = compatibility(sodium, "incompatible", { versions: [newer] });
    show({ compatibility: new Map([["P-sodium", result]]), versionOverrides: { "P-sodium": "V-gone" }, onVersionChange });
    const menu = screen.getByRole("combobox") as HTMLSelectElement;
    expect(menu.value).toBe("V-gone");
    fireEvent.change(menu, { target: { value: "" } });
    expect(onVersionChange).toHaveBeenCalledWith("P-sodium", null);
  });

  it("shows no menu without a result or without a change handler, and no status line without a result", () => {
    show({ onVersionChange: vi.fn() });
    expect(screen.queryByRole("combobox")).toBeNull();
    expect(row().querySelector(".modrow-compat")).toBeNull();
    cleanup();
    show({ compatibility: new Map([["P-sodium", compatibility(sodium, "current")]]) });
    expect(screen.queryByRole("combobox")).toBeNull();
  });
});

describe("ModList rows", () => {
  const optional = modEntry("zoomify", { title: "Zoomify", required: false });

  it("gives optional mods a switch that reports the new state, and dims the switched-off ones", () => {
    const onToggle = vi.fn();
    show({ mods: [sodium, optional], disabledKeys: new Set(["P-zoomify"]), onToggle });
    expect(screen.queryByRole("switch", { name: "Install Sodium" })).toBeNull();
    const toggle = screen.getByRole("switch", { name: "Install Zoomify" }) as HTMLInputElement;
    expect(toggle.checked).toBe(false);
    expect(toggle.closest("label")!.title).toBe("Skipped");
    expect(toggle.closest("li")!.classList).toContain("is-off");
    fireEvent.click(toggle);
    expect(onToggle).toHaveBeenCalledWith("P-zoomify", true);
    expect(screen.queryByText("Optional")).toBeNull();
  });

  it("tags optional mods when there is no switch", () => {
    show({ mods: [sodium, optional] });
    const [first, second] = screen.getAllByRole("listitem");
    expect(within(first!).queryByText("Optional")).toBeNull();
    expect(within(second!).getByText("Optional")).toBeTruthy();
    expect(second!.classList).not.toContain("is-off");
  });

  it("shows the size, the reason and a remove button that names the mod", () => {
    const onRemove = vi.fn();
    const library = modEntry("cloth-config", {
      provider: "curseforge",
      projectId: "",
      title: "Cloth Config",
      fileSizeBytes: 3.4 * 1_048_576,
      reason: "Required by Sodium",
    });
    show({ mods: [sodium, library], onRemove });
    const libraryRow = screen.getAllByRole("listitem")[1]!;
    expect(libraryRow.querySelector(".modrow-size")!.textContent).toBe("3.4 MB");
    expect(libraryRow.querySelector(".modrow-reason")!.getAttribute("title")).toBe("Required by Sodium");
    fireEvent.click(screen.getByRole("button", { name: "Remove Cloth Config" }));
    expect(onRemove).toHaveBeenCalledWith("curseforge:cloth-config");
  });

  it.each([
    ["the mod that pulled it in is listed", [sodium], "Required by Sodium"],
    ["that mod has left the list", [], null],
    ["a reason of another kind stays", [], "Pinned by the server"],
  ])("a reason line when %s", (_case, others, shown) => {
    const reason = shown ?? "Required by Sodium";
    const api = modEntry("fabric-api", { title: "Fabric API", reason });
    show({ mods: [...others, api] });
    const apiRow = screen.getAllByRole("listitem").at(-1)!;
    expect(apiRow.querySelector(".modrow-reason")?.textContent ?? null).toBe(shown);
  });

  it("falls back to the package glyph when the icon is missing or fails", () => {
    show({ mods: [{ ...sodium, iconUrl: "https://cdn.modrinth.com/icon.png" }, optional] });
    const image = screen.getByRole("img", { name: "Sodium icon" });
    expect(image.getAttribute("loading")).toBe("lazy");
    fireEvent.error(image);
    expect(screen.queryByRole("img")).toBeNull();
    expect(document.querySelectorAll(".modrow-ico.is-fallback [data-icon='package']")).toHaveLength(2);
  });
});
