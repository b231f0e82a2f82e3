// The screens' view of the compatibility check: a new check whenever the pack, the policy or
// the content of the overrides changes; the answer of a superseded check is dropped.

import { useEffect, useState } from "react";
import type { ModEntry } from "../shell/modEntry";
import type { ModUpdatePolicy } from "../shell/settingsStore";
import {
  checkCompatibility,
  type CompatibilityReport,
  type ModVersionOverrides,
  type ProviderLookup,
} from "./compatibility";

export interface CompatibilityPack {
  mods: readonly ModEntry[];
  loader: string;
  mcVersion: string;
}

export interface UseCompatibilityArgs {
  pack: CompatibilityPack | null | undefined;
  policy: ModUpdatePolicy;
  overrides?: ModVersionOverrides | null | undefined;
}

export type CompatibilityState =
  | { status: "idle" }
  | { status: "loading" }
  | { status: "ready"; report: CompatibilityReport };

const IDLE: CompatibilityState = { status: "idle" };
const LOADING: CompatibilityState = { status: "loading" };

interface Answer {
  pack: CompatibilityPack;
  policy: ModUpdatePolicy;
  overridesText: string;
  state: CompatibilityState;
}

function isCheckable(pack: CompatibilityPack | null | undefined): pack is CompatibilityPack {
  return Boolean(pack && pack.mods.length > 0 && pack.loader !== "vanilla");
}

/** `providers` defaults to the page's registry; a caller that passes one keeps it stable. */
export function useCompatibility(
  { pack, policy, overrides }: UseCompatibilityArgs,
  providers?: ProviderLookup,
): CompatibilityState {
  // Overrides count by content: an equal map built anew starts no new check.
  const overridesText = JSON.stringify(overrides ?? {});
  const [answer, setAnswer] = useState<Answer | null>(null);

  useEffect(() => {
    if (!isCheckable(pack)) return undefined;
    let current = true;
    const parsed = JSON.parse(overridesText) as ModVersionOverrides;
    void checkCompatibility(
      { mods: pack.mods, loader: pack.loader, mcVersion: pack.mcVersion, policy, overrides: parsed },
      providers,
    ).then(
      (report) => {
        if (current) setAnswer({ pack, policy, overridesText, state: { status: "ready", report } });
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [pack, policy, overridesText, providers]);

  if (!isCheckable(pack)) return IDLE;
  // Until the answer for exactly these inputs arrives, the check is loading.
  if (answer && answer.pack === pack && answer.policy === policy && answer.overridesText === overridesText) {
    return answer.state;
  }
  return LOADING;
}
